// Starting, stopping and repositioning transfers, the driver's counts, and the timeouts the
// driver applies to them.

#include <cstdio>

#include "core/driver_command.h"
#include "core/dummy_counter.h"
#include "core/ring_state.h"
#include "dax_dependent.h"
#include "libqor.h"

namespace {

using namespace qor::abi;

// The data-path register value of the configuration record bound to the handle.
uint32_t datapath_shadow(const QorDev *dev) { return dev->dd_p ? dev->dd_p->datapath_reg : 0; }

// A count that the driver failed to give is reported under the command's name.
uint32_t reported_count(QorDev *dev, uint32_t code, const char *report) {
    // The status is kept apart from the value because a count of 0 is also a valid answer.
    int status = 0;
    uint32_t value = qor::get_u32(dev, code, &status);
    if (status != 0) qor_msg_perror(QOR_MSG_LIB_ERROR, report);
    return value;
}

} // namespace

extern "C" {

int qor_start_buffers(QorDev *dev, uint32_t count) {
    if (!dev) return -1;
    qor_msg(QOR_MSG_LIB_DEBUG, "qor_start_buffers %d\n", count);
    // Only a dummy handle with a configuration record bound adds to the dummy count, which
    // qor_get_todo reads back; the start command below is sent either way.
    if (qor::is_dummy(dev) && dev->dd_p) qor::add_dummy_count(count);
    qor::set_u32(dev, QOR_CMD_START_BUFFERS, count);
    return 0;
}

// Sends the start command with a count of 0, leaving the dummy count alone. As in
// qor_start_buffers, -1 means a null handle and the command's status is not passed on.
int qor_lockoff(QorDev *dev) {
    if (!dev) return -1;
    qor::set_u32(dev, QOR_CMD_START_BUFFERS, 0);
    return 0;
}

int qor_stop_buffers(QorDev *dev) {
    if (!dev) return -1;
    qor_msg(QOR_MSG_LIB_DEBUG, "qor_stop_buffers\n");
    // The argument tells the two stops apart: 1 here, 0 in qor_cancel_current_dma.
    qor::set_u32(dev, QOR_CMD_STOP_BUFFERS, 1);
    return 0;
}

int qor_cancel_current_dma(QorDev *dev) {
    return dev ? qor::set_u32(dev, QOR_CMD_STOP_BUFFERS, 0) : -1;
}

// Moves the driver's done count and the handle's donecount together, since waits compute their
// target from donecount and compare it with the driver's count. Changing one alone would make the
// next wait too long or too short.
int qor_set_buffer(QorDev *dev, uint32_t bufnum) {
    if (!dev) return -1;
    qor::set_u32(dev, QOR_CMD_SET_DONE_COUNT, bufnum);
    dev->donecount = bufnum;
    // The slot follows from the number: buffer 10 in a ring of 4 gives slot 2. Without a ring
    // nextwbuf keeps its value, which also avoids a division by zero.
    if (uint32_t n = qor::ring_size(dev)) dev->nextwbuf = bufnum % n;
    return 0;
}

// Cancels the current transfer, then renumbers from bufnum. Without a ring only the cancel takes
// place and both counts stay as they were. curdone, read before the cancel, and index serve the
// debug message alone, where -1 stands for no ring.
int qor_reset_ring_buffers(QorDev *dev, uint32_t bufnum) {
    if (!dev) return -1;
    uint32_t curdone = qor::done_count(dev);
    qor_cancel_current_dma(dev);
    int index = -1;
    if (uint32_t n = qor::ring_size(dev)) {
        qor_set_buffer(dev, bufnum);
        index = static_cast<int>(curdone % n);
    }
    qor_msg(QOR_MSG_LIB_DEBUG, "qor_reset_ring_buffers buf %d curdone %d curBufIndex %d\n", bufnum,
            curdone, index);
    return 0;
}

int qor_abort_dma(QorDev *dev) {
    if (!dev) return -1;
    qor_msg(QOR_MSG_LIB_DEBUG, "qor_abort_dma\n");
    // The done count is read before the reset cancels anything. With 7 buffers done, counting
    // resumes from 7, whereas qor_abort_current_dma resumes from 8 and so counts the cancelled
    // buffer as done.
    return qor_reset_ring_buffers(dev, qor::done_count(dev));
}

int qor_abort_current_dma(QorDev *dev) {
    if (!dev) return -1;
    qor_msg(QOR_MSG_LIB_DEBUG, "qor_abort_current_dma\n");
    return qor_reset_ring_buffers(dev, qor::done_count(dev) + 1);
}

int qor_resume(QorDev *dev) {
    if (!dev) return -1;
    qor_msg(QOR_MSG_LIB_DEBUG, "qor_resume\n");
    return qor::set_u32(dev, QOR_CMD_RESUME, 0);
}

int qor_set_continuous(QorDev *dev, int on) {
    if (!dev) return -1;
    // The data-path value goes to the driver before the mode is switched, as 0 when no
    // configuration record is bound. Only the status of the second command is returned.
    qor::set_u32(dev, QOR_CMD_SET_DATAPATH, datapath_shadow(dev));
    return qor::set_u32(dev, QOR_CMD_SET_CONTINUOUS, static_cast<uint32_t>(on));
}

uint32_t qor_done_count(QorDev *dev) {
    if (!dev) return 0;
    // A dummy handle without a configuration record answers 0 here and never reaches the shared
    // count.
    if (qor::is_dummy(dev) && !dev->dd_p) {
        std::printf("DEBUG - dd_p not set for DMY_ID\n");
        return 0;
    }
    return qor::done_count(dev);
}

uint32_t qor_get_todo(QorDev *dev) {
    if (!dev) return 0;
    uint32_t todo = qor::is_dummy(dev) ? qor::dummy_count() : qor::get_u32(dev, QOR_CMD_GET_TODO);
    qor_msg(QOR_MSG_LIB_DEBUG, "qor_get_todo: %d\n", todo);
    return todo;
}

// Without a ring nothing can be lapped.
int qor_ring_buffer_overrun(QorDev *dev) {
    uint32_t n = dev ? qor::ring_size(dev) : 0;
    if (n == 0) return 0;
    // Widened to 64 bits so that the sum below cannot wrap. With donecount 4294967294 and a ring
    // of 4, a 32-bit sum would be 2 and an idle ring would look lapped. In the plain case of
    // donecount 10 and 4 slots, the answer turns to 1 once 14 buffers are done.
    uint64_t done = qor::done_count(dev);
    return done >= static_cast<uint64_t>(dev->donecount) + n ? 1 : 0;
}

uint32_t qor_get_bytecount(QorDev *dev) {
    return dev ? reported_count(dev, QORG_BYTECOUNT, "qor_ioctl(QORG_BYTECOUNT)") : 0;
}

uint32_t qor_get_timeout_count(QorDev *dev) {
    return dev ? reported_count(dev, QORG_TIMECOUNT, "qor_ioctl(QORG_TIMECOUNT)") : 0;
}

uint32_t qor_get_bufbytecount(QorDev *dev, uint32_t *second) {
    if (!dev) return 0;
    // Starts at zero, so a command that fails without writing the block yields 0 for both words;
    // the failure itself shows only in the log.
    WordPair words{0, 0};
    if (qor::send_command(
            dev, {.code = QORG_BUFBYTECOUNT, .out = &words, .out_size = sizeof words}) != 0)
        qor_msg_perror(QOR_MSG_LIB_ERROR, "qor_ioctl(QORG_BUFBYTECOUNT)");
    if (second) *second = words.second;
    return words.first;
}

uint32_t qor_overflow(QorDev *dev) { return dev ? qor::get_u32(dev, QOR_CMD_GET_OVERFLOW) : 0; }

int qor_set_rtimeout(QorDev *dev, int ms) {
    if (!dev) return -1;
    qor_msg(QOR_MSG_LIB_DEBUG, "qor_set_rtimeout(%d)\n", ms);
    // The cast keeps the bit pattern, so -1 travels as 0xFFFFFFFF and qor_get_rtimeout turns it
    // back into -1. The write timeout works the same way.
    return qor::set_u32(dev, QOR_CMD_SET_READ_TIMEOUT, static_cast<uint32_t>(ms));
}

int qor_set_wtimeout(QorDev *dev, int ms) {
    if (!dev) return -1;
    qor_msg(QOR_MSG_LIB_DEBUG, "qor_set_wtimeout(%d)\n", ms);
    return qor::set_u32(dev, QOR_CMD_SET_WRITE_TIMEOUT, static_cast<uint32_t>(ms));
}

int qor_get_rtimeout(QorDev *dev) {
    return dev ? static_cast<int>(qor::get_u32(dev, QOR_CMD_GET_READ_TIMEOUT)) : 0;
}

int qor_get_wtimeout(QorDev *dev) {
    return dev ? static_cast<int>(qor::get_u32(dev, QOR_CMD_GET_WRITE_TIMEOUT)) : 0;
}

uint32_t qor_timeouts(QorDev *dev) { return dev ? qor::get_u32(dev, QOR_CMD_GET_TIMEOUTS) : 0; }

// Returns 0 for any non-null handle, unlike the timeout setters above, which pass on the command's
// status.
int qor_set_timeout_action(QorDev *dev, uint32_t action) {
    if (!dev) return -1;
    qor::set_u32(dev, QOR_CMD_SET_TIMEOUT_ACTION, action);
    return 0;
}

uint32_t qor_get_timeout_goodbits(QorDev *dev) {
    return dev ? qor::get_u32(dev, QOR_CMD_GET_TIMEOUT_GOODBITS) : 0;
}

uint32_t qor_get_goodbits(QorDev *dev) { return dev ? qor::get_u32(dev, QOR_CMD_GET_GOODBITS) : 0; }

int qor_do_timeout(QorDev *dev) { return dev ? qor::set_u32(dev, QOR_CMD_DO_TIMEOUT, 0) : -1; }

int qor_inc_timeout(QorDev *dev) { return dev ? qor::set_u32(dev, QOR_CMD_INC_TIMEOUT, 0) : -1; }

int qor_set_timeout_ok(QorDev *dev, int on) {
    return dev ? qor::set_u32(dev, QOR_CMD_SET_TIMEOUT_OK, static_cast<uint32_t>(on)) : -1;
}

// A null handle gives 0, which a caller cannot tell from a driver answer of 0.
uint32_t qor_get_timeout_ok(QorDev *dev) {
    return dev ? qor::get_u32(dev, QOR_CMD_GET_TIMEOUT_OK) : 0;
}

} // extern "C"
