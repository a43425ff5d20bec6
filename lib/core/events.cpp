// Event registrations and their threads. Each registered type of a handle has one thread that
// blocks in the driver until the event occurs and then calls the callback, once or at every
// occurrence; these are the only threads the library creates.
//
// Stopping a thread: the remover clears the entry's `active` byte and disables the event in
// the driver, which releases the thread's blocked wait (and makes a wait that starts later
// return at once); then it joins the thread before clearing the entry. `active` is written by
// one thread and read by another, so both sides access it atomically; the byte itself stays
// a plain field of the handle's record.
//
// A callback may re-register or remove its own type (re-arming a one-shot event from its
// callback is the usual case). The thread cannot join itself, so the change is handed to the
// event thread, which makes it once the callback has returned: a new registration carries on
// in the same thread with the new callback and mode, a removal ends the thread as a one-shot
// registration ends.

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "core/driver_command.h"
#include "libqor.h"

namespace {

using namespace qor::abi;

constexpr int kFirstType = 1;
constexpr int kLastType = 19;

constexpr const char *kTypeNames[QOR_MAX_EVENT_TYPES] = {
    "qor_none",          "qor_eodma",     "qor_buf",        "qor_stat",        "qor_sormint",
    "qor_vunaattn",      "qor_cnt",       "qor_acquire",    "qor_fex_stat1",   "qor_fex_stat2",
    "qor_fex_stat3",     "qor_fex_stat4", "qor_dax_strobe", "qor_tilk_srq",    "qor_tilk_interval",
    "qor_tilk_modecode", "qor_tilk_done", "qor_dax_fval",   "qor_dax_trigint", "qor_temp_intr"};

bool is_active(QorEventHandler *h) { return std::atomic_ref<unsigned char>(h->active).load() != 0; }

void set_active(QorEventHandler *h, unsigned char on) {
    std::atomic_ref<unsigned char>(h->active).store(on);
}

bool holds_thread(const QorEventHandler &h) { return !pthread_equal(h.thrdid, pthread_t{}); }

// Everything but the thread id, which the thread never writes; `active` goes last, so a thread
// that sees it clear finds the rest of the entry cleared too.
void clear_entry(QorEventHandler *h) {
    h->next = nullptr;
    h->callback = nullptr;
    h->owner = nullptr;
    h->event_type = 0;
    h->data = nullptr;
    h->continuous = 0;
    set_active(h, 0);
}

// A one-shot registration that ended by itself keeps its thread until it is joined here, so
// no finished thread is left unjoined once its type is registered again or removed.
void join_finished(QorEventHandler *h) {
    if (!holds_thread(*h)) return;
    pthread_join(h->thrdid, nullptr);
    h->thrdid = pthread_t{};
}

void *event_thread(void *arg) { return qor_wait_event_thread(static_cast<QorEventHandler *>(arg)); }

// Linux limits thread names to 15 characters.
void name_thread(pthread_t thread, const char *name) {
    char shortened[16] = {};
    std::memcpy(shortened, name, std::min(std::strlen(name), sizeof shortened - 1));
    pthread_setname_np(thread, shortened);
}

bool valid_type(int type, int first) { return type >= first && type <= kLastType; }

// A change of its own registration asked for by a callback, made by the event thread after the
// callback returns. The last request of a callback wins.
struct OwnChange {
    QorEventHandler *entry = nullptr;
    bool remove = false;
    bool replace = false;
    QorEventFunc callback = nullptr;
    void *data = nullptr;
    int continuous = 0;
};

// Set on an event thread while its callback runs.
thread_local OwnChange *running_callback = nullptr;

// The change request of the callback running on this thread for entry h, if any.
OwnChange *own_change(QorEventHandler *h) {
    return running_callback && running_callback->entry == h ? running_callback : nullptr;
}

uint32_t enable_word(int type, int continuous) {
    return static_cast<uint32_t>(type) | (static_cast<uint32_t>(continuous) << 24);
}

OwnChange call_back(QorEventHandler *h) {
    OwnChange change{.entry = h};
    running_callback = &change;
    h->callback(h->data);
    running_callback = nullptr;
    return change;
}

// The registration carries on with what its callback asked for; the driver is armed again,
// since a one-shot wait disarmed it.
void take_over(QorDev *dev, QorEventHandler *h, const OwnChange &change) {
    h->callback = change.callback;
    h->data = change.data;
    h->continuous = static_cast<unsigned char>(change.continuous);
    if (!qor::is_dummy(dev) && is_active(h))
        qor::set_u32(dev, QOR_CMD_ENABLE_EVENT,
                     enable_word(static_cast<int>(h->event_type), change.continuous));
}

// The registration ends by itself: disarmed in the driver, the entry cleared but for the
// thread id, which the next registration or removal of the type joins.
void end_registration(QorDev *dev, QorEventHandler *h, uint32_t type) {
    if (!qor::is_dummy(dev)) qor::set_u32(dev, QOR_CMD_DISABLE_EVENT, type);
    clear_entry(h);
}

} // namespace

extern "C" {

int qor_set_event_func(QorDev *dev, int type, QorEventFunc callback, void *data, int continuous) {
    if (!dev || !callback || !valid_type(type, kFirstType)) return -1;
    QorEventHandler *h = &dev->event_funcs[type];
    if (OwnChange *change = own_change(h)) {
        *change = {.entry = h,
                   .replace = true,
                   .callback = callback,
                   .data = data,
                   .continuous = continuous};
        return 0;
    }
    if (is_active(h))
        qor_remove_event_func(dev, type);
    else
        join_finished(h);
    h->callback = callback;
    h->data = data;
    h->owner = dev;
    h->event_type = static_cast<uint32_t>(type);
    h->continuous = static_cast<unsigned char>(continuous);
    set_active(h, 1);
    if (!qor::is_dummy(dev)) qor::set_u32(dev, QOR_CMD_ENABLE_EVENT, enable_word(type, continuous));
    char name[128];
    std::snprintf(name, sizeof name, "%s%d%d", kTypeNames[type], dev->unit_no, dev->channel_no);
    int err = pthread_create(&h->thrdid, nullptr, event_thread, h);
    if (err != 0) {
        errno = err;
        qor_msg_perror(QOR_MSG_LIB_ERROR, "qor_set_event_func: thr_create");
        qor_msg(QOR_MSG_LIB_WARN, "Unable to create eventthread %s\n", name);
        qor_msg(QOR_MSG_LIB_WARN, "thr_create:  use \"-lthread\" compile option\n");
        std::memset(h, 0, sizeof *h);
        return -1;
    }
    name_thread(h->thrdid, name);
    return 0;
}

int qor_remove_event_func(QorDev *dev, int type) {
    if (!dev || !valid_type(type, 0)) return -1;
    QorEventHandler *h = &dev->event_funcs[type];
    if (OwnChange *change = own_change(h)) {
        *change = {.entry = h, .remove = true};
        return 0;
    }
    if (!is_active(h)) {
        join_finished(h);
        return 0;
    }
    set_active(h, 0);
    if (!qor::is_dummy(dev)) qor::set_u32(dev, QOR_CMD_DISABLE_EVENT, static_cast<uint32_t>(type));
    join_finished(h);
    std::memset(h, 0, sizeof *h);
    return 0;
}

int qor_enable_event(QorDev *dev, int type) {
    qor_msg(QOR_MSG_LIB_DEBUG, "qor_enable_event(type %d)\n", type);
    if (!dev || !valid_type(type, 0)) return -1;
    return qor::set_u32(dev, QOR_CMD_ENABLE_EVENT, static_cast<uint32_t>(type));
}

int qor_wait_event(QorDev *dev, int type) {
    qor_msg(QOR_MSG_LIB_DEBUG, "qor_wait_event(type %d)\n", type);
    if (dev) qor::set_u32(dev, QOR_CMD_WAIT_EVENT, static_cast<uint32_t>(type));
    qor_msg(QOR_MSG_LIB_DEBUG, "qor_wait_event(type %d)\n", type);
    return 0;
}

int qor_reset_event_counter(QorDev *dev, int type) {
    return dev ? qor::set_u32(dev, QOR_CMD_RESET_EVENT_COUNTER, static_cast<uint32_t>(type)) : -1;
}

// Driver failures of the wait are not examined: the thread goes on as if the event occurred.
// On the dummy device nothing blocks, so a continuous callback runs again and again until the
// registration is removed.
void *qor_wait_event_thread(QorEventHandler *h) {
    if (!h) return nullptr;
    QorDev *dev = h->owner;
    uint32_t type = h->event_type;
    while (is_active(h)) {
        bool continuous = h->continuous != 0;
        if (!qor::is_dummy(dev))
            qor::set_u32(dev, continuous ? QOR_CMD_WAIT_EVENT : QOR_CMD_WAIT_EVENT_ONCE, type);
        else if (continuous)
            std::this_thread::yield();
        OwnChange change;
        if (is_active(h) && h->callback) change = call_back(h);
        if (change.replace) {
            take_over(dev, h, change);
        } else if (change.remove || !continuous) {
            end_registration(dev, h, type);
            break;
        }
    }
    return nullptr;
}

} // extern "C"
