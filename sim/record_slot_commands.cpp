// The camera configuration record the driver keeps for each channel: a 4096-byte slot that
// initialisation stores and every later opener of the channel reads back. It lives with the
// unit's state, so it outlives the process that stored it, as the driver's copy outlives it.

#include <cstring>

#include "request.h"

namespace qorsim {
namespace {

using qor::abi::kConfigSlotSize;
using qor::abi::kStatusInvalid;

struct Block {
    uint8_t bytes[kConfigSlotSize];
};

int set_record(ChannelContext &ctx, Request &req) {
    Block block;
    if (!req.read(block)) return kStatusInvalid;
    UnitState::Lock lock(&ctx.state.header.lock);
    std::memcpy(ctx.state.channels[ctx.channel].config, block.bytes, kConfigSlotSize);
    return 0;
}

int get_record(ChannelContext &ctx, Request &req) {
    Block block;
    {
        UnitState::Lock lock(&ctx.state.header.lock);
        std::memcpy(block.bytes, ctx.state.channels[ctx.channel].config, kConfigSlotSize);
    }
    return req.write(block.bytes, kConfigSlotSize) ? 0 : kStatusInvalid;
}

} // namespace

void add_record_slot_commands(CommandTable &table) {
    table.add(qor::abi::QOR_CMD_SET_DEPENDENT, set_record);
    table.add(qor::abi::QOR_CMD_GET_DEPENDENT, get_record);
}

} // namespace qorsim
