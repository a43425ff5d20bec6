// What the SPI link's files share.
#pragma once

#include <cstdint>

#include "abi/timecode_link.h"
#include "libqor.h"

namespace qor::spi {

using namespace qor::timecode;

// The descriptor reg has on this handle's link.
uint32_t register_at(const QorDev *dev, uint32_t reg);

} // namespace qor::spi
