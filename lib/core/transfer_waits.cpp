// Waiting for ring buffers. The driver blocks a wait until its done count reaches the target,
// the channel's timeout expires or a user wake-up releases it, and keeps the wait's status:
// 0 and 1 completed, 2 and above did not. Only a completed wait moves donecount, so a wait
// that timed out asks for the same buffers again next time.
//
// A capture thread is usually shut down by another thread tearing the ring down or closing
// the handle while the capture thread is blocked in the driver. The teardown marks the ring
// gone before it lets the driver release anything, so a wait that comes back from the driver
// looks at the ring afresh and answers "no buffer" instead of indexing a ring that is no
// longer there.

#include <algorithm>
#include <atomic>

#include "core/driver_command.h"
#include "core/dummy_counter.h"
#include "core/ring_state.h"
#include "libqor.h"

namespace {

using namespace qor::abi;

// A wait whose command never reached the driver, or whose ring went away meanwhile, did not
// complete.
constexpr uint32_t kWaitNotCompleted = 2;

// Buffer `number` (counting from 1) of the ring; number 0 is the one before buffer 1, in the
// last slot. Null when there is no ring (any more).
unsigned char *buffer_number(QorDev *dev, uint32_t number) {
    uint32_t n = qor::ring_size(dev);
    if (n == 0) return nullptr;
    return qor::slot_address(dev,
                             static_cast<uint32_t>((static_cast<uint64_t>(number) + n - 1) % n));
}

// Blocks in the driver until its done count reaches target, which becomes the count reached;
// false when the command did not reach the driver.
bool wait_until(QorDev *dev, uint32_t &target) {
    return qor::send_command(dev, {.code = QOR_CMD_WAIT_BUFFERS,
                                   .in = &target,
                                   .in_size = sizeof target,
                                   .out = &target,
                                   .out_size = sizeof target}) == 0;
}

// The status of a wait for target: the driver's own, or not completed when the command or the
// status read failed, or when the ring was torn down while the caller was blocked (then
// nothing more is sent: the connection may be closing too).
uint32_t wait_status(QorDev *dev, uint32_t &target) {
    if (qor::is_dummy(dev)) return 0;
    if (!wait_until(dev, target) || qor::ring_size(dev) == 0) return kWaitNotCompleted;
    int st = 0;
    uint32_t status = qor::get_u32(dev, QOR_CMD_GET_WAIT_STATUS, &st);
    return st == 0 ? status : kWaitNotCompleted;
}

} // namespace

extern "C" {

unsigned char *qor_wait_for_buffers(QorDev *dev, int count) {
    if (!dev) return nullptr;
    qor_msg(QOR_MSG_LIB_DEBUG, "qor_wait_for_buffers(%d)\n", count);
    if (qor::ring_size(dev) == 0) {
        qor_msg(QOR_MSG_LIB_DEBUG, "wait for buffers called with 0 buffers\n");
        return nullptr;
    }
    uint32_t target = dev->donecount + static_cast<uint32_t>(count);
    uint32_t status = wait_status(dev, target);
    qor_msg(QOR_MSG_LIB_DEBUG, "qor_wait_for_buffers %d done ret = %d\n", count, status);
    if (status < 2) dev->donecount = target;
    dev->last_wait_ret = static_cast<unsigned char>(status);
    return buffer_number(dev, dev->donecount);
}

// Buffers completed while the application was busy are skipped.
// The slot is chosen before the wait; a ring torn down meanwhile hands out nothing.
unsigned char *qor_wait_for_next_buffer(QorDev *dev) {
    if (!dev || qor::ring_size(dev) == 0) return nullptr;
    uint32_t target = qor::done_count(dev) + 1;
    unsigned char *buffer = buffer_number(dev, target);
    wait_until(dev, target);
    qor_msg(QOR_MSG_LIB_DEBUG, "qor_wait_for_next_buffer %d done\n", target);
    dev->donecount = target;
    return qor::ring_size(dev) ? buffer : nullptr;
}

unsigned char *qor_check_for_buffers(QorDev *dev, uint32_t count) {
    if (!dev) return nullptr;
    if (!qor::is_dummy(dev) && qor::done_count(dev) < dev->donecount + count) return nullptr;
    return qor_wait_for_buffers(dev, static_cast<int>(count));
}

unsigned char *qor_last_buffer(QorDev *dev) {
    if (!dev) return nullptr;
    uint32_t cur = qor::done_count(dev);
    qor_msg(QOR_MSG_LIB_DEBUG, "qor_last_buffer() last %d cur %d\n", dev->donecount, cur);
    int count = cur == dev->donecount ? 1 : static_cast<int>(cur - dev->donecount);
    return qor_wait_for_buffers(dev, count);
}

// The time is that of the buffer returned: buffer number donecount once the wait is over.
unsigned char *qor_wait_buffers_timed(QorDev *dev, int count, uint32_t *time) {
    if (!dev) return nullptr;
    qor_msg(QOR_MSG_LIB_DEBUG, "qor_wait_buffers_timed()\n");
    unsigned char *buffer = qor_wait_for_buffers(dev, count);
    if (!buffer) return nullptr;
    uint32_t stamp[2] = {0, 0};
    qor_get_timestamp(dev, stamp, dev->donecount);
    if (time) {
        time[0] = stamp[0];
        time[1] = stamp[1];
    }
    qor_msg(QOR_MSG_LIB_DEBUG, "buf %d done %s (%x %x)\n", dev->donecount, qor_timestring(stamp),
            stamp[0], stamp[1]);
    return buffer;
}

unsigned char *qor_last_buffer_timed(QorDev *dev, uint32_t *time) {
    if (!dev) return nullptr;
    uint32_t cur = qor::done_count(dev);
    qor_msg(QOR_MSG_LIB_DEBUG, "qor_last_buffer_timed() last %d cur %d\n", dev->donecount, cur);
    int count = cur == dev->donecount ? 1 : static_cast<int>(cur - dev->donecount);
    return qor_wait_buffers_timed(dev, count, time);
}

unsigned char *qor_get_current_dma_buf(QorDev *dev) {
    if (!dev) return nullptr;
    uint32_t count = qor::done_count(dev);
    uint32_t todo = qor::is_dummy(dev) ? qor::dummy_count() : qor::get_u32(dev, QOR_CMD_GET_TODO);
    qor_msg(QOR_MSG_LIB_DEBUG, "qor_get_todo: %d\n", todo);
    if (todo == 0 || todo > count) ++count;
    return buffer_number(dev, count);
}

uint32_t qor_get_wait_status(QorDev *dev) {
    return dev ? qor::get_u32(dev, QOR_CMD_GET_WAIT_STATUS) : 0;
}

uint32_t qor_clear_wait_status(QorDev *dev) {
    return dev ? qor::get_u32(dev, QOR_CMD_CLEAR_WAIT_STATUS) : 0;
}

int qor_user_dma_wakeup(QorDev *dev) {
    return dev ? qor::set_u32(dev, QOR_CMD_USER_DMA_WAKEUP, 1) : -1;
}

uint32_t qor_had_user_dma_wakeup(QorDev *dev) {
    return dev ? qor::get_u32(dev, QOR_CMD_HAD_USER_DMA_WAKEUP) : 0;
}

} // extern "C"
