// The board's register spaces as plain storage addressed by register descriptor: byte offset
// in bits 0-15, space in bits 16-23 (0 base, 1 interface, 3 DMA), width in bytes in bits 24-27;
// class 3 in bits 28-31 is the second memory region with a 28-bit offset, class 1 the indirect
// registers. Values are little-endian, as the bus delivers them.
#pragma once

#include <cstdint>
#include <optional>

#include "unit_state.h"

namespace qorsim {

struct RegisterLocation {
    Space space;
    uint32_t offset;
    uint32_t width; // bytes, 1 to 4
};

// Where a descriptor points, or nothing for a descriptor no board decodes.
std::optional<RegisterLocation> decode_register(uint32_t descriptor);

// Callers hold the unit's lock.
uint32_t read_register(StateData &state, const RegisterLocation &where);
void write_register(StateData &state, const RegisterLocation &where, uint32_t value);

} // namespace qorsim
