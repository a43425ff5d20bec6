// Commands of the board as a whole: its identity and the channel's transfer counters.

#include "sim/request.h"

namespace qorsim {
namespace {

int get_device_id(ChannelContext &ctx, Request &req) {
    uint32_t id = ctx.unit.spec().devid;
    return req.write(id) ? 0 : qor::abi::kStatusInvalid;
}

// The transfer counters arrive with the DMA engine; until then there is nothing to reset.
int reset_counts(ChannelContext &, Request &) { return 0; }

} // namespace

void add_core_commands(CommandTable &table) {
    table.add(qor::abi::QOR_CMD_GET_DEVICE_ID, get_device_id);
    table.add(qor::abi::QOR_CMD_RESET_COUNTS, reset_counts);
}

} // namespace qorsim
