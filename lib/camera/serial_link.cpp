// The camera's serial link as the driver buffers it: switching the receiver on, writing in
// blocks that fit the driver's transmit space, and storing the record the link's settings
// live in. Camera-layer reports go out at QOR_MSG_CAM_DEBUG.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "abi/register_map.h"
#include "camera/serial_internal.h"
#include "core/driver_command.h"
#include "core/serial_wait.h"

namespace dax::serial {
namespace {

constexpr uint32_t kEnableBits = qor::regs::kSerialEnRx | qor::regs::kSerialEnTx |
                                 qor::regs::kSerialEnRxInt | qor::regs::kSerialEnDevInt;
constexpr int kDefaultBaud = 9600;
// A character on the line is a start bit, eight data bits and a stop bit.
constexpr int kBitsPerChar = 10;
constexpr int kLoggedBytes = 16;

// The process-wide block size of long writes and blocking reads.
int block_size = 1024;

void switch_on(QorDev *dev) {
    qor_reg_or(dev, qor::regs::kSerialDataCntl, kEnableBits);
    qor_set_remote_intr(dev, 1);
    dev->is_serial_enabled = 1;
}

int chars_per_second(const Dependent *dd) {
    int cps = baud_of(dd) / kBitsPerChar;
    return cps > 0 ? cps : 10;
}

// Free bytes in the driver's transmit buffer, or the transport's failure.
int write_space(QorDev *dev) {
    int status = 0;
    uint32_t space = qor::get_u32(dev, qor::abi::QOR_CMD_GET_SERIAL_SPACE, &status);
    return status < 0 ? status : static_cast<int>(std::min<uint32_t>(space, 0x7fffffff));
}

int send_block(QorDev *dev, const char *buf, int size) {
    if (size <= 0) return -1;
    if (dax_debug_level())
        qor_msg(QOR_MSG_CAM_DEBUG, "dax_serial_write_single_block(<%s>, %d)\n",
                hex_bytes(buf, size).c_str(), size);
    Dependent *dd = record(dev);
    if (!dd || !buf) return -1;
    int channel = static_cast<int>(dev->channel_no);
    if (dd->pause_for_serial == 0)
        return qor_send_msg(dev, channel, buf, static_cast<uint32_t>(size));
    int result = 0;
    for (int i = 0; i < size && result == 0; ++i) {
        qor_msleep(dd->pause_for_serial);
        result = qor_send_msg(dev, channel, buf + i, 1);
    }
    return result;
}

// The driver takes at most this much in one send; a larger transmit space is used in steps.
int usable_space(int space) { return std::min<int>(space, qor::abi::kSerialSendMax); }

} // namespace

void ensure_enabled(QorDev *dev) {
    if (!dev->is_serial_enabled) switch_on(dev);
}

int baud_of(const Dependent *dd) {
    return dd->serial_baud == DAX_UNSET ? kDefaultBaud : dd->serial_baud;
}

int block_time_ms(const Dependent *dd) {
    int64_t ms = int64_t{block_size} * 1000 / chars_per_second(dd);
    return static_cast<int>(std::min<int64_t>(ms, INT32_MAX));
}

int wait_logged(QorDev *dev, int timeout_ms, int count, int *status) {
    uint32_t waiting = 0;
    int result = qor::serial_wait(dev, timeout_ms, count, &waiting);
    if (status) *status = result;
    int n = static_cast<int>(waiting);
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_serial_wait(%d, %d) ret %d\n", timeout_ms, count, n);
    return n;
}

int store_record(QorDev *dev) { return qor_set_dependent(dev, dev->dd_p); }

std::string hex_bytes(const char *buf, int n) {
    std::string out;
    for (int i = 0; buf && i < std::min(n, kLoggedBytes); ++i) {
        char one[8];
        std::snprintf(one, sizeof one, "%s%02x", i ? ", " : "", static_cast<unsigned char>(buf[i]));
        out += one;
    }
    return out;
}

} // namespace dax::serial

using namespace dax::serial;

extern "C" {

int dax_serial_read_enable(QorDev *dev) {
    if (dev) switch_on(dev);
    return 0;
}

int dax_serial_read_disable(QorDev *dev) {
    if (!dev) return 0;
    qor_set_remote_intr(dev, 0);
    qor_reg_and(dev, qor::regs::kSerialDataCntl, ~kEnableBits);
    dev->is_serial_enabled = 0;
    return 0;
}

int dax_serial_check_enabled(QorDev *dev) {
    if (dev) ensure_enabled(dev);
    return 0;
}

// Sends what fits in the driver's transmit space at once, then waits a block's line time before
// asking again, instead of polling the driver while the line drains.
int dax_serial_write(QorDev *dev, const char *buf, int size) {
    Dependent *dd = record(dev);
    if (!dd || !buf) return -1;
    ensure_enabled(dev);
    int pause = block_time_ms(dd);
    int avail = write_space(dev);
    if (avail < 0) return avail;
    avail = usable_space(avail);
    if (avail > size) return send_block(dev, buf, size);
    int result = send_block(dev, buf, avail);
    if (result != 0) return result;
    for (int sent = avail; sent < size; sent += avail) {
        do {
            qor_msleep(pause);
            avail = write_space(dev);
            if (avail < 0) return avail;
        } while (avail == 0);
        avail = std::min(usable_space(avail), size - sent);
        result = send_block(dev, buf + sent, avail);
        if (result != 0) return result;
    }
    return 0;
}

int dax_serial_write_available(QorDev *dev) {
    return dev ? static_cast<int>(qor::get_u32(dev, qor::abi::QOR_CMD_GET_SERIAL_SPACE)) : 0;
}

int dax_set_serial_block_size(int size) {
    if (size > 0) block_size = size;
    return block_size;
}

int dax_get_serial_block_size(void) { return block_size; }

int dax_pause_for_serial(QorDev *dev) {
    Dependent *dd = record(dev);
    return dd ? dd->pause_for_serial : 0;
}

void dax_reset_serial(QorDev *dev) {
    if (dev) qor_reset_serial(dev);
}

} // extern "C"
