// The register dump's pieces, for the dump and its tests.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "abi/register_labels.h"
#include "libqor.h"

namespace qor {

// The labels of a bit table whose masks share a bit with value, in table order, separated by
// one space.
std::string flags_string(std::span<const regs::BitLabel> bits, uint32_t value);

// One dump line for a register read from the board: its offset column, its label padded to 20
// characters, its value in as many hexadecimal digits as it has nibbles and, when it has a bit
// table, the labels of its set bits.
std::string register_line(const regs::RegisterLabel &r, uint32_t value);

} // namespace qor
