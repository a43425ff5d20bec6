// The camera configuration record the driver keeps for each channel (commands 31 and 32): a
// 4096-byte block, of which the record uses the first 3824 bytes and the rest is zero. The
// block travels through a buffer of its own and only the record's bytes reach the caller's
// memory, so a caller may pass a plain Dependent as well as a driver-size block.
//
// The dummy device has no driver: it goes through the motions on its backing file with the
// one-shot transfers, which move no data for it, so the caller's block keeps what it held.

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "core/driver_command.h"
#include "dax_dependent.h"
#include "libqor.h"

namespace {

using namespace qor::abi;

int dummy_get(QorDev *dev, void *record) {
    int fd = ::open(dev->qor_devname, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd >= 0) ::close(fd);
    qor_read(dev, record, DAX_DEPENDENT_SIZE);
    return 0;
}

int dummy_set(QorDev *dev, void *record) {
    int fd = dev->fd != 0 ? static_cast<int>(dev->fd)
                          : ::open(dev->qor_devname, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    qor_write(dev, record, DAX_DEPENDENT_SIZE);
    if (fd >= 0) ::close(fd);
    dev->fd = 0;
    return 0;
}

} // namespace

extern "C" {

int qor_get_dependent(QorDev *dev, void *record) {
    if (!dev || !record) return -1;
    if (qor::is_dummy(dev)) return dummy_get(dev, record);
    unsigned char block[kConfigSlotSize];
    if (qor::send_command(
            dev, {.code = QOR_CMD_GET_DEPENDENT, .out = block, .out_size = sizeof block}) != 0)
        return -1;
    std::memcpy(record, block, DAX_DEPENDENT_SIZE);
    return 0;
}

int qor_set_dependent(QorDev *dev, void *record) {
    if (!dev || !record) return -1;
    if (qor::is_dummy(dev)) return dummy_set(dev, record);
    unsigned char block[kConfigSlotSize] = {};
    std::memcpy(block, record, DAX_DEPENDENT_SIZE);
    return qor::send_command(dev,
                             {.code = QOR_CMD_SET_DEPENDENT, .in = block, .in_size = sizeof block});
}

} // extern "C"
