// The camera interface's serial line as its registers set it: the rate the UART runs at, from
// the newer baud-rate divisor or the two old baud bits of the serial control register.
#pragma once

#include <cstdint>

#include "register_hooks.h"

namespace qorsim {

// The rate, in baud, the board's UART runs at now. Callers hold the unit's lock.
int line_baud(StateData &state, uint32_t devid, bool baud_register_missing);

// The baud-rate register of a board whose design lacks it, and the break lines.
void add_serial_line_hooks(RegisterHooks &hooks);

} // namespace qorsim
