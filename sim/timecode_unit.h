// The timecode units of a board: microcontrollers on SPI links that decode the board's IRIG
// time source, answer the host's packets and send it the time, and, on camera boards, latch
// the decoded time for the IRIG time registers and stamp it into each frame's footer. One
// source feeds every unit; each unit applies its own seconds offset and programmable year, the
// same way for its time packets, its registers and the footers.
#pragma once

#include <cstdint>
#include <optional>

#include "description.h"
#include "frame_pattern.h"
#include "register_hooks.h"
#include "unit_state.h"

namespace qorsim {

// The unit whose SPI data register is at interface offset `offset`, if the board has one.
std::optional<int> timecode_slot(const UnitDescription &d, uint32_t offset);

// The timecode state, brought to power-on first when the state file is new. The caller holds
// the unit's lock, as for everything below.
TimecodeState &timecode_state(const UnitDescription &d, StateData &state);

// The source's clock now.
IrigTime read_irig_clock(const IrigSourceState &source);
void set_irig_clock(IrigSourceState &source, const IrigTime &time);

// The time unit `slot` decodes now, with its settings applied.
FooterTime decoded_time(TimecodeState &t, int slot);
// Seconds as the unit gives them: the programmable year in place of the signal's, then the
// offset added.
uint64_t decoded_seconds(const SpiLinkState &u, uint64_t seconds);

// What the footer of a frame starting now on camera channel `channel` carries; nothing on a
// board without timecode units.
std::optional<FooterTime> channel_footer_time(const UnitDescription &d, StateData &state,
                                              int channel);

void add_timecode_hooks(RegisterHooks &hooks);

} // namespace qorsim
