// What the driver keeps about the board's identity: the FPGA file names per channel and the
// mezzanine descriptor, which is the board's and so shared by all its channels.

#include <cstring>

#include "request.h"

namespace qorsim {
namespace {

using qor::abi::kBitpathSize;
using qor::abi::kStatusInvalid;

using Slot = char[kBitpathSize];

template <Slot ChannelSlots::*Field> int set_path(ChannelContext &ctx, Request &req) {
    Slot text;
    if (!req.read(text)) return kStatusInvalid;
    text[kBitpathSize - 1] = '\0';
    UnitState::Lock lock(&ctx.state.header.lock);
    std::memcpy(ctx.state.channels[ctx.channel].*Field, text, kBitpathSize);
    return 0;
}

template <Slot ChannelSlots::*Field> int get_path(ChannelContext &ctx, Request &req) {
    Slot text;
    {
        UnitState::Lock lock(&ctx.state.header.lock);
        std::memcpy(text, ctx.state.channels[ctx.channel].*Field, kBitpathSize);
    }
    return req.write(text, kBitpathSize) ? 0 : kStatusInvalid;
}

qor::abi::MezzDescriptor *descriptor_at(const Request &req) {
    qor::abi::MezzIdParam p;
    if (!req.read(p) || p.descriptor_address == 0) return nullptr;
    return reinterpret_cast<qor::abi::MezzDescriptor *>(p.descriptor_address);
}

int set_mezz_id(ChannelContext &ctx, Request &req) {
    qor::abi::MezzDescriptor *d = descriptor_at(req);
    if (!d) return kStatusInvalid;
    UnitState::Lock lock(&ctx.state.header.lock);
    std::memcpy(&ctx.state.mezz, d, sizeof *d);
    ctx.state.mezz_known = 1;
    return 0;
}

// Until a channel has given it the descriptor the driver knows nothing and leaves the
// caller's copy as it is.
int get_mezz_id(ChannelContext &ctx, Request &req) {
    qor::abi::MezzDescriptor *d = descriptor_at(req);
    if (!d) return kStatusInvalid;
    UnitState::Lock lock(&ctx.state.header.lock);
    if (ctx.state.mezz_known) std::memcpy(d, &ctx.state.mezz, sizeof *d);
    return 0;
}

} // namespace

void add_identity_commands(CommandTable &table) {
    using namespace qor::abi;
    table.add(QOR_CMD_SET_BITPATH, set_path<&ChannelSlots::bitpath>);
    table.add(QOR_CMD_GET_BITPATH, get_path<&ChannelSlots::bitpath>);
    table.add(QOR_CMD_SET_MEZZ_BITPATH, set_path<&ChannelSlots::mezz_bitpath>);
    table.add(QOR_CMD_GET_MEZZ_BITPATH, get_path<&ChannelSlots::mezz_bitpath>);
    table.add(QOR_CMD_SET_MEZZ_ID, set_mezz_id);
    table.add(QOR_CMD_GET_MEZZ_ID, get_mezz_id);
}

} // namespace qorsim
