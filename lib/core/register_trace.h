// The register trace: a line on standard output for every access to a register the user chose
// to watch, printed by the register operations after the driver has answered.
#pragma once

#include <cstdint>

#include "libqor.h"

namespace qor {

enum class RegisterAccess { Read, Write, Or, And };

// Prints the access when the trace is on and the descriptor is watched.
void trace_register(const QorDev *dev, RegisterAccess access, uint32_t desc, uint32_t value);

} // namespace qor
