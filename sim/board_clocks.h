// The clocks the board's synthesizers produce, from the state the host programmed into them:
// what a frequency counter on the clock output would read. Callers hold the unit's lock.
#pragma once

#include "unit_state.h"

namespace qorsim {

// The output frequency of the unit's Si570 in Hz, from the registers its oscillator runs from:
// 0 when the board has none, or when those registers put it outside what the chip can run (an
// HS_DIV or N1 the chip has not, or its internal oscillator outside 4.85 to 5.67 GHz).
// On the Camera Link simulator board (device id 155) the Si570 clocks the pixel clock; it sits
// behind the serial device controller at interface offset 0x70, device select 0.
double si570_output_hz(const StateData &state);

// The output clock of the unit's AV9110 and the FPGA dividers after it, in Hz: the reference
// crystal x V x N / M / R from the last word the chip latched, divided by H x 2 x L x X from
// the divider registers. 0 when the board has no AV9110, the chip has latched no valid word,
// or its VCO lies outside the 45 to 250 MHz it locks in.
double av9110_output_hz(const StateData &state);

} // namespace qorsim
