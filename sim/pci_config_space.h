// The board's PCI configuration header: sixteen 32-bit words. At power-on the address
// decoders, bus mastering and the interrupt line are unassigned; the system firmware programs
// them when it enumerates the bus. A configuration reload of the board's bus-interface chip
// returns the header to its power-on values, so whoever reloads it must put the programmed
// words back.
#pragma once

#include <cstdint>

namespace qorsim {

constexpr uint32_t kPciConfigWords = 16;

// The header as the system firmware leaves it after enumeration.
void program_pci_config(uint32_t words[kPciConfigWords], uint32_t devid);
// The header straight after a reload.
void power_on_pci_config(uint32_t words[kPciConfigWords], uint32_t devid);

} // namespace qorsim
