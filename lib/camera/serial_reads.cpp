// Waiting for and reading the camera's replies, and the exchanges built on them: one command
// with its reply under a temporary wait character, and a query whose reply is split in lines.

#include <algorithm>
#include <cstring>

#include "camera/serial_internal.h"
#include "core/driver_command.h"

using namespace dax::serial;

namespace {

constexpr int kReplyMax = 2048;
constexpr int kDrainMax = 1024;
constexpr int kQueryFirstWant = 64;
constexpr int kQueryNextWait = 500; // ms: the pause that ends a query's reply
// The callers of queries pass 64 buffers of 64 bytes.
constexpr int kQueryLines = 64;
constexpr int kQueryLineMax = 63;
constexpr unsigned kWaitOff = 0x100;

int set_waitchar_logged(QorDev *dev, int enable, unsigned ch) {
    qor::abi::RegRequest r{.value = ch & 0xff, .address = enable ? 1u : 0u, .extra = 0};
    int status = qor::send_command(
        dev, {.code = qor::abi::QOR_CMD_SET_WAITCHAR, .in = &r, .in_size = sizeof r});
    if (Dependent *dd = record(dev)) dd->serial_waitc = (ch & 0xff) | (enable ? 0 : kWaitOff);
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_set_waitchar(%d, %02x) returns %d\n", enable, ch & 0xff,
            status);
    return status;
}

// Splits a reply at CR and LF into non-empty lines, each cut to what a line buffer holds.
int split_lines(const char *reply, int n, char **lines) {
    int count = 0;
    for (int i = 0; i < n && count < kQueryLines;) {
        int end = i;
        while (end < n && reply[end] != '\r' && reply[end] != '\n')
            ++end;
        if (end > i) {
            int len = std::min(end - i, kQueryLineMax);
            std::memcpy(lines[count], reply + i, static_cast<size_t>(len));
            lines[count++][len] = '\0';
        }
        i = end + 1;
    }
    return count;
}

} // namespace

extern "C" {

int dax_serial_wait(QorDev *dev, int timeout_ms, int count) {
    Dependent *dd = record(dev);
    if (!dd) return 0;
    ensure_enabled(dev);
    return wait_logged(dev, timeout_ms ? timeout_ms : dd->serial_timeout, count);
}

int dax_serial_wait_next(QorDev *dev, int timeout_ms, int count) {
    return dax_serial_wait(dev, timeout_ms, count);
}

int dax_serial_get_numbytes(QorDev *dev) {
    if (!dev) return 0;
    int n = static_cast<int>(qor_serial_wait(dev, 0, 0));
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_serial_get_numbytes %d\n", n);
    return n;
}

int dax_serial_read_nullterm(QorDev *dev, char *buf, int size, int nullterm) {
    if (!record(dev)) return 0;
    if (!buf || size <= 0) return -1;
    ensure_enabled(dev);
    int n = qor_get_msg(dev, buf, size);
    if (nullterm && n >= 0) buf[n] = '\0';
    if (dax_debug_level())
        qor_msg(QOR_MSG_CAM_DEBUG, "dax_serial_read(<%s>, %d)\n", hex_bytes(buf, n).c_str(), size);
    return n;
}

int dax_serial_read(QorDev *dev, char *buf, int size) {
    return dax_serial_read_nullterm(dev, buf, size, 1);
}

// Waits as long as the camera takes, a block's line time at a time. A driver that fails (the
// board gone, the connection closed) ends the read with what came so far: waiting on it would
// spin for ever.
int dax_serial_read_blocking(QorDev *dev, char *buf, int size) {
    Dependent *dd = record(dev);
    if (!dd || !buf || size <= 0) return 0;
    ensure_enabled(dev);
    int per_block = block_time_ms(dd);
    int total = 0;
    while (total < size) {
        int want = std::min(size - total, dax_get_serial_block_size());
        int avail = 0;
        int status = 0;
        while ((avail = wait_logged(dev, per_block, want, &status)) == 0)
            if (status < 0) return total;
        int n = dax_serial_read(dev, buf + total, std::min(size - total, avail));
        if (n <= 0) return total;
        total += n;
    }
    return total;
}

int dax_read_response(QorDev *dev, char *buf) {
    Dependent *dd = record(dev);
    if (!dd || !buf) return 0;
    dax_serial_wait(dev, dd->serial_timeout, kReplyMax);
    return dax_serial_read(dev, buf, kReplyMax);
}

int dax_set_waitchar(QorDev *dev, int enable, int ch) {
    if (!dev) return -1;
    return set_waitchar_logged(dev, enable, static_cast<unsigned>(ch));
}

int dax_get_waitchar(QorDev *dev, unsigned char *ch) {
    Dependent *dd = record(dev);
    if (!dd) return 0;
    if (ch) *ch = static_cast<unsigned char>(dd->serial_waitc & 0xff);
    return (dd->serial_waitc & kWaitOff) ? 0 : 1;
}

// Stale input from an earlier exchange (or another process on the channel) is dropped first,
// so that what is read is the reply to this command.
void dax_serial_txrx(QorDev *dev, const char *tx, int txcount, char *rx, int rxcount,
                     int timeout_ms, const unsigned char *waitchar) {
    Dependent *dd = record(dev);
    if (!dd) return;
    uint32_t saved = dd->serial_waitc;
    ensure_enabled(dev);
    char scratch[kDrainMax + 1];
    if (wait_logged(dev, 1, kDrainMax) > 0) dax_serial_read(dev, scratch, kDrainMax);
    if (waitchar && *waitchar) set_waitchar_logged(dev, 1, *waitchar);
    dax_serial_binary_command(dev, tx, txcount);
    int n = dax_serial_wait(dev, timeout_ms, rxcount);
    if (n > 0 && rx && rxcount > 0) dax_serial_read(dev, rx, std::min(n, rxcount));
    set_waitchar_logged(dev, (saved & kWaitOff) ? 0 : 1, saved & 0xff);
}

int dax_query_serial(QorDev *dev, const char *cmd, char **lines) {
    Dependent *dd = record(dev);
    if (!dd || !cmd || !lines) return 0;
    dax_serial_command(dev, cmd);
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_query_serial: writing <%s>\n", cmd);
    dax_serial_wait(dev, dd->serial_timeout, kQueryFirstWant);
    char reply[kReplyMax];
    int got = 0;
    for (;;) {
        int n = got < kReplyMax - 1 ? dax_serial_read(dev, reply + got, kReplyMax - 1 - got) : 0;
        qor_msg(QOR_MSG_CAM_DEBUG, "read returned %d\n", n);
        if (n <= 0) break;
        got += n;
        wait_logged(dev, kQueryNextWait, kQueryFirstWant);
    }
    return got ? split_lines(reply, got, lines) : 0;
}

} // extern "C"
