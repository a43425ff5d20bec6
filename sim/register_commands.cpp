// Register read and write by descriptor, done under the unit's lock so that every process
// sharing the board sees whole values.

#include "sim/register_file.h"
#include "sim/request.h"

namespace qorsim {
namespace {

int reg_write(ChannelContext &ctx, Request &req) {
    qor::abi::RegRequest r;
    if (!req.read(r)) return qor::abi::kStatusInvalid;
    auto where = decode_register(r.address);
    if (!where) return qor::abi::kStatusInvalid;
    UnitState::Lock lock(&ctx.state.header.lock);
    write_register(ctx.state, *where, static_cast<uint32_t>(r.value));
    return 0;
}

int reg_read(ChannelContext &ctx, Request &req) {
    qor::abi::RegRequest r;
    if (!req.read(r)) return qor::abi::kStatusInvalid;
    auto where = decode_register(r.address);
    if (!where) return qor::abi::kStatusInvalid;
    {
        UnitState::Lock lock(&ctx.state.header.lock);
        r.value = read_register(ctx.state, *where);
    }
    return req.write(r) ? 0 : qor::abi::kStatusInvalid;
}

} // namespace

void add_register_commands(CommandTable &table) {
    table.add(qor::abi::QOR_CMD_REG_WRITE, reg_write);
    table.add(qor::abi::QOR_CMD_REG_READ, reg_read);
}

} // namespace qorsim
