// qor_read and qor_write: one buffer moved through a one-buffer ring that lives for the call.

#include <cstring>

#include "core/driver_command.h"
#include "libqor.h"

namespace {

// The bytes that actually moved: all of them, or, when this transfer timed out, the bytes
// moved before the timeout. The driver's timeout count covers the channel's whole life, so
// only a timeout counted during this transfer cuts it short.
int moved_bytes(QorDev *dev, int count, uint32_t timeouts_before) {
    if (qor_timeouts(dev) == timeouts_before) return count;
    uint32_t moved = qor_get_timeout_count(dev);
    if (moved < static_cast<uint32_t>(count)) count = static_cast<int>(moved);
    qor_msg(QOR_MSG_LIB_DEBUG, "qor_read timeout with count %d\n", count);
    return count;
}

int transfer_one(QorDev *dev, int count) {
    uint32_t timeouts_before = qor_timeouts(dev);
    qor_start_buffers(dev, 1);
    qor_wait_for_buffers(dev, 1);
    return moved_bytes(dev, count, timeouts_before);
}

} // namespace

extern "C" {

int qor_read(QorDev *dev, void *buf, int size) {
    if (!dev) return -1;
    if (dev->last_direction != 1) qor_set_direction(dev, 0);
    int count = size & ~1;
    if (qor::is_dummy(dev)) return count;
    if (qor_configure_ring_buffers(dev, count, 1, 0, nullptr) != 0) return -1;
    count = transfer_one(dev, count);
    std::memcpy(buf, dev->ring_buffers[0], static_cast<size_t>(count));
    qor_disable_ring_buffers(dev);
    return count;
}

int qor_write(QorDev *dev, const void *buf, int size) {
    if (!dev) return -1;
    if (dev->last_direction != 2) qor_set_direction(dev, 1);
    int count = size & ~1;
    if (qor::is_dummy(dev)) return count;
    if (qor_configure_ring_buffers(dev, count, 1, 1, nullptr) != 0) return -1;
    std::memcpy(dev->ring_buffers[0], buf, static_cast<size_t>(count));
    count = transfer_one(dev, count);
    qor_disable_ring_buffers(dev);
    return count;
}

} // extern "C"
