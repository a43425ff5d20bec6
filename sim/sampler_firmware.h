// The line sampler firmware's registers and its selection by the PCI configuration reload;
// sampler_stream.h describes the firmware.
#pragma once

#include <cstdint>

#include "register_hooks.h"

namespace qorsim {

// The reload of the PCI configuration starts the firmware the PROM holds. The unit's lock is
// held.
void reload_pci_firmware(ChannelContext &ctx);
// A write of the command register: true when the sampler firmware took it.
bool sampler_command(ChannelContext &ctx, uint32_t value);
// After such a write, with the unit's lock let go: the channel's transfers look again.
void sampler_command_done(ChannelContext &ctx);
// The sampling clock registers.
void add_line_sampler_hooks(RegisterHooks &hooks);

} // namespace qorsim
