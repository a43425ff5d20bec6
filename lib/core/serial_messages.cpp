// Raw messages on the boards' serial lines, and the remote-channel protocol built on them. The
// send and receive commands carry the connection in their tag and go to the driver for every
// handle; the dummy device has no connection and they fail in the transport.

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/driver_command.h"
#include "core/serial_wait.h"

namespace {

// Boards with one serial port per DMA channel; the others have a single port, 0.
constexpr std::array<uint32_t, 9> kSerialPortPerChannel = {22,  52,  76,  144, 145,
                                                           146, 147, 157, 158};

bool has_port_per_channel(uint32_t devid) {
    for (uint32_t id : kSerialPortPerChannel)
        if (id == devid) return true;
    return false;
}

constexpr uint32_t kSendHeader = offsetof(qor::abi::SerialSendParam, data);
constexpr uint32_t kSendFlags = 2;
constexpr int kRemoteReplyWait = 100; // milliseconds
constexpr int kRemoteReplyMax = 5;    // "D nn" and room to spare

int remote_channel(QorDev *dev, uint32_t code, int unit, int channel) {
    qor::abi::RegRequest r{.value = static_cast<uint64_t>(static_cast<int64_t>(channel)),
                           .address = static_cast<uint32_t>(unit),
                           .extra = 0};
    qor::Command cmd{.code = code, .in = &r, .in_size = sizeof r};
    if (code == qor::abi::QOR_CMD_GET_RCI_CHAN) {
        cmd.out = &r;
        cmd.out_size = sizeof r;
    }
    int status = qor::send_command(dev, cmd);
    return code == qor::abi::QOR_CMD_GET_RCI_CHAN ? static_cast<int>(r.value) : status;
}

} // namespace

namespace qor {

// The dummy device answers with the count asked for. A failed command leaves the wanted count
// in the block, which must not be taken for characters waiting: nothing is waiting then.
int serial_wait(QorDev *dev, int msec, int count, uint32_t *waiting) {
    abi::RegRequest r{.value = static_cast<uint64_t>(static_cast<int64_t>(count)),
                      .address = static_cast<uint32_t>(msec),
                      .extra = 0};
    int status = send_command(dev, {.code = abi::QOR_CMD_SERIAL_WAIT,
                                    .in = &r,
                                    .in_size = sizeof r,
                                    .out = &r,
                                    .out_size = sizeof r});
    *waiting = status < 0 ? 0 : static_cast<uint32_t>(r.value);
    qor_msg(QOR_MSG_LIB_DEBUG, "qor_serial_wait(%d, %d) %d\n", msec, count,
            static_cast<int>(*waiting));
    return status;
}

} // namespace qor

extern "C" {

int qor_send_msg(QorDev *dev, int serial_channel, const char *data, uint32_t count) {
    if (count > qor::abi::kSerialSendMax) {
        qor_msg(QOR_MSG_LIB_ERROR, "Error writing %d bytes to serial buffer\n",
                static_cast<int>(count));
        count = qor::abi::kSerialSendMax;
    }
    qor::abi::SerialSendParam p{};
    p.serial_channel = static_cast<uint32_t>(serial_channel);
    p.byte_count = count;
    p.flags = kSendFlags;
    if (count > 0) std::memcpy(p.data, data, count);
    qor_ioctl_nt(dev, qor::abi::QOR_CMD_SERIAL_SEND, &p, static_cast<int>(kSendHeader + count),
                 nullptr, 0, nullptr);
    return 0;
}

int qor_get_msg(QorDev *dev, char *buf, int size) {
    int serial_channel = has_port_per_channel(dev->devid) ? static_cast<int>(dev->channel_no) : 0;
    return qor_get_msg_unit(dev, buf, size, serial_channel);
}

// A negative size would let the driver write without bound; it reads nothing.
int qor_get_msg_unit(QorDev *dev, char *buf, int size, int serial_channel) {
    if (size < 0) return 0;
    qor::abi::SerialReceiveParam p{};
    p.serial_channel = static_cast<uint32_t>(serial_channel);
    p.max_bytes = static_cast<uint32_t>(size);
    int received = 0;
    qor_ioctl_nt(dev, qor::abi::QOR_CMD_SERIAL_RECEIVE, &p, sizeof p, buf, size, &received);
    if (received < size) buf[received] = '\0';
    return received;
}

uint32_t qor_serial_wait(QorDev *dev, int msec, int count) {
    uint32_t waiting = 0;
    qor::serial_wait(dev, msec, count, &waiting);
    return waiting;
}

int qor_get_rci_dma(QorDev *dev, int unit) {
    qor_send_msg(dev, unit, "D", 1);
    qor_serial_wait(dev, kRemoteReplyWait, 0);
    char reply[kRemoteReplyMax + 1] = {};
    qor_get_msg(dev, reply, kRemoteReplyMax);
    return static_cast<int>(std::strtol(reply + 2, nullptr, 10));
}

// The remote unit takes a one-digit channel: the message is cut to its first three characters.
int qor_set_rci_dma(QorDev *dev, int unit, int channel) {
    char message[16];
    std::snprintf(message, sizeof message, "D %d", channel);
    qor_send_msg(dev, unit, message, 3);
    qor_msg(QOR_MSG_LIB_DEBUG, "set rci unit %d chan %d\n", unit, channel);
    remote_channel(dev, qor::abi::QOR_CMD_SET_RCI_CHAN, unit, channel);
    return 0;
}

int qor_set_rci_chan(QorDev *dev, int unit, int channel) {
    qor_msg(QOR_MSG_LIB_DEBUG, "set rci unit %d chan %d\n", unit, channel);
    return remote_channel(dev, qor::abi::QOR_CMD_SET_RCI_CHAN, unit, channel);
}

int qor_get_rci_chan(QorDev *dev, int unit) {
    int channel = remote_channel(dev, qor::abi::QOR_CMD_GET_RCI_CHAN, unit, 0);
    qor_msg(QOR_MSG_LIB_DEBUG, "get rci unit %d chan %d\n", unit, channel);
    return channel;
}

} // extern "C"
