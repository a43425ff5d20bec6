// The byte protocol of the SPI link between the host and the timecode microcontroller, which the
// library and the virtual microcontroller both speak: framing, escapes, answers and the packet
// commands. A packet is 0x82, then command, length, data and two check bytes, each escaped.
#pragma once

#include <cstdint>

namespace qor::timecode {

constexpr uint8_t kPacketStart = 0x82;
// 0x00 never appears on the link: it goes as "\z", and the escape byte itself as "\\".
constexpr uint8_t kEscape = 0x5C;
constexpr uint8_t kEscapedZero = 'z';
// Single bytes outside a packet: start the flash loader, ask the firmware's version.
constexpr uint8_t kAttention = 0x80;
constexpr uint8_t kVersionQuery = 0x81;
// The answers to a packet.
constexpr uint8_t kAck = 0x90;
constexpr uint8_t kNak = 0xA0;
// The longest data a packet carries.
constexpr uint32_t kMaxData = 60;

// Commands of the packets.
constexpr uint8_t kTimecodeEnable = 1;
constexpr uint8_t kClock = 2;
constexpr uint8_t kTimeSeconds = 3;
constexpr uint8_t kRawMode = 4;
constexpr uint8_t kTimeFields = 5;
constexpr uint8_t kSecondsOffset = 6;
constexpr uint8_t kYearOn = 9;
constexpr uint8_t kYearOff = 10;

constexpr bool is_time_packet(uint8_t command) {
    return command == kTimeSeconds || command == kTimeFields;
}

} // namespace qor::timecode
