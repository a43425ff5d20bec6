// The flash PROM a virtual board carries: the chip its description names, the port front end
// that reaches it, and its contents in the unit's persistent state.
#pragma once

#include "description.h"
#include "flash_chips.h"

namespace qorsim {

// How the host reaches the flash, from the board's PROM code and device id.
enum class FlashPortKind { None, Parallel, BootController, BootSpi, Command16 };

struct FlashSetup {
    FlashPortKind port = FlashPortKind::None;
    FlashChipParams chip;
    uint32_t id_bits = 0;
    uint32_t second = 0;
    uint32_t straps = 0;
};

FlashSetup make_flash_setup(const FlashDescription &flash);

// Puts the description's faults, and into a newly made state its image, into the unit's
// flash state; the unit's lock is held.
void power_on_flash(const FlashDescription &flash, const FlashSetup &setup, FlashState &state);

} // namespace qorsim
