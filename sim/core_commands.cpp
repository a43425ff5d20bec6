// Commands of the board as a whole: its identity and its driver's version.

#include <cstdio>

#include "request.h"

namespace qorsim {
namespace {

// A loaded FPGA design may make the board report another id: the design decides the model.
int get_device_id(ChannelContext &ctx, Request &req) {
    uint32_t id = ctx.unit.description().devid;
    {
        UnitState::Lock lock(&ctx.state.header.lock);
        if (ctx.state.fpga.device_id) id = ctx.state.fpga.device_id;
    }
    return req.write(id) ? 0 : qor::abi::kStatusInvalid;
}

// Version and build texts, in the driver's 128-character slots.
int reply_text(Request &req, const char *text) {
    char slot[qor::abi::kBitpathSize] = {};
    std::snprintf(slot, sizeof slot, "%s", text);
    return req.write(slot, sizeof slot) ? 0 : qor::abi::kStatusInvalid;
}

int get_driver_version(ChannelContext &, Request &req) {
    return reply_text(req, qor::abi::kDriverVersion);
}

int get_driver_buildid(ChannelContext &, Request &req) {
    return reply_text(req, "qorsim virtual board, built with libdax " QOR_LIBRARY_VERSION);
}

} // namespace

void add_core_commands(CommandTable &table) {
    table.add(qor::abi::QOR_CMD_GET_DEVICE_ID, get_device_id);
    table.add(qor::abi::QOR_CMD_GET_DRIVER_VERSION, get_driver_version);
    table.add(qor::abi::QOR_CMD_GET_DRIVER_BUILDID, get_driver_buildid);
}

} // namespace qorsim
