// What the SPI link's files share.
#pragma once

#include <cstdint>

#include "libqor.h"

namespace qor::spi {

// Commands of the microcontroller's packets.
constexpr unsigned char kTimecodeEnable = 1;
constexpr unsigned char kClock = 2;
constexpr unsigned char kTimeSeconds = 3;
constexpr unsigned char kRawMode = 4;
constexpr unsigned char kTimeFields = 5;
constexpr unsigned char kSecondsOffset = 6;
constexpr unsigned char kYearOn = 9;
constexpr unsigned char kYearOff = 10;

constexpr bool is_time_packet(unsigned char command) {
    return command == kTimeSeconds || command == kTimeFields;
}

// The descriptor reg has on this handle's link.
uint32_t register_at(const QorDev *dev, uint32_t reg);

} // namespace qor::spi
