// The driver's side of the serial ports: sending, receiving, waiting, resetting, the room
// left to send and the wait character. Commands 29 and 30 name the port; the others work on the
// channel's own.

#include <cstring>

#include "request.h"
#include "serial_port.h"

namespace qorsim {
namespace {

constexpr uint32_t kSendHeader = offsetof(qor::abi::SerialSendParam, data);

int serial_send(ChannelContext &ctx, Request &req) {
    std::string_view in = req.input();
    qor::abi::SerialSendParam head;
    if (in.size() < kSendHeader) return qor::abi::kStatusInvalid;
    std::memcpy(&head, in.data(), kSendHeader);
    if (head.byte_count > qor::abi::kSerialSendMax || in.size() < kSendHeader + head.byte_count)
        return qor::abi::kStatusInvalid;
    SerialPort *port = ctx.unit.serial_port(static_cast<int>(head.serial_channel));
    if (!port) return qor::abi::kStatusInvalid;
    port->transmit(in.substr(kSendHeader, head.byte_count));
    return 0;
}

int serial_receive(ChannelContext &ctx, Request &req) {
    qor::abi::SerialReceiveParam p;
    if (!req.read(p)) return qor::abi::kStatusInvalid;
    SerialPort *port = ctx.unit.serial_port(static_cast<int>(p.serial_channel));
    if (!port) return qor::abi::kStatusInvalid;
    std::string bytes = port->receive(std::min(p.max_bytes, req.out_size()));
    return req.write(bytes.data(), static_cast<uint32_t>(bytes.size())) ? 0
                                                                        : qor::abi::kStatusInvalid;
}

// Register-request layout: `address` = time limit in milliseconds, `value` = bytes wanted;
// back: `value` = bytes waiting.
int serial_wait(ChannelContext &ctx, Request &req) {
    qor::abi::RegRequest r;
    if (!req.read(r)) return qor::abi::kStatusInvalid;
    SerialPort *port = ctx.unit.serial_port(ctx.channel);
    r.value = port->wait(static_cast<size_t>(r.value), std::chrono::milliseconds(r.address));
    return req.write(r) ? 0 : qor::abi::kStatusInvalid;
}

// Register-request layout: `value` = the character, `address` = 1 to end waits on it.
int set_wait_character(ChannelContext &ctx, Request &req) {
    qor::abi::RegRequest r;
    if (!req.read(r)) return qor::abi::kStatusInvalid;
    ctx.unit.serial_port(ctx.channel)
        ->set_wait_character(static_cast<uint8_t>(r.value), r.address != 0);
    return 0;
}

int reset_serial(ChannelContext &ctx, Request &req) {
    uint32_t channel;
    if (!req.read(channel)) return qor::abi::kStatusInvalid;
    SerialPort *port = ctx.unit.serial_port(static_cast<int>(channel));
    if (!port) return qor::abi::kStatusInvalid;
    port->reset();
    return 0;
}

int serial_space(ChannelContext &ctx, Request &req) {
    uint32_t space = static_cast<uint32_t>(ctx.unit.serial_port(ctx.channel)->transmit_space());
    return req.write(space) ? 0 : qor::abi::kStatusInvalid;
}

} // namespace

void add_serial_commands(CommandTable &table) {
    table.add(qor::abi::QOR_CMD_SERIAL_SEND, serial_send);
    table.add(qor::abi::QOR_CMD_SERIAL_RECEIVE, serial_receive);
    table.add(qor::abi::QOR_CMD_SERIAL_WAIT, serial_wait);
    table.add(qor::abi::QOR_CMD_RESET_SERIAL, reset_serial);
    table.add(qor::abi::QOR_CMD_GET_SERIAL_SPACE, serial_space);
    table.add(qor::abi::QOR_CMD_SET_WAITCHAR, set_wait_character);
}

} // namespace qorsim
