// The driver's trace ring: the records a driver writes as it works, kept with the unit's
// persistent state (a real driver keeps its ring for as long as it is loaded, whichever
// process asks), and copied out whole by driver command 48.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "driver_abi.h"
#include "trace_ring.h"

namespace qorsim {

struct StateData;
struct ChannelContext;

// The ring and what the driver needs to fill it. The driver's own records can be paused (a
// test that injects known records wants no others among them); injected records always land.
struct DriverTraceState {
    qor::abi::TraceSnapshot ring;
    uint32_t sequence; // items written, for their tags
    uint32_t paused;
};

// Appends one item and its operands as one piece, under the unit's lock. Without a tag it is
// the driver's own item, tagged with the channel and its sequence number, and a paused trace
// drops it; an item with a tag (injected by a test) always lands.
void write_trace_item(StateData &state, std::optional<uint32_t> tag, int channel, uint32_t code,
                      std::span<const uint32_t> operands);

// The driver's records of one command: what it was asked, before the board acts, and what
// came of it, after.
void trace_command_start(ChannelContext &ctx, const qor::abi::RequestBlock &block);
void trace_command_end(ChannelContext &ctx, const qor::abi::RequestBlock &block, int status);

// An interrupt the board raised on the channel.
void trace_interrupt(StateData &state, int channel, uint32_t event);

} // namespace qorsim
