// The interface FPGA's configuration port. The host hands the driver a whole configuration
// stream in one request; the FPGA takes it or refuses it (a stream for another part, or a
// damaged one), and the driver answers with the FPGA's verdict rather than failing the
// command. Which streams the FPGA takes is the description's policy. What it took stays in
// the unit's state, as a configured FPGA keeps its design until power-off, and a design may
// make the board report another device id from then on.

#include <algorithm>
#include <vector>

#include "qorsim.h"
#include "request.h"

namespace qorsim {
namespace {

using qor::abi::FpgaLoadParam;
using qor::abi::kStatusInvalid;

bool accepts(const FpgaPortDescription &port, uint32_t earlier_attempts,
             const std::vector<uint8_t> &stream) {
    using Policy = FpgaPortDescription::Policy;
    switch (port.policy) {
    case Policy::AcceptAll:
        return true;
    case Policy::RefuseAll:
        return false;
    case Policy::RefuseFirst:
        return earlier_attempts >= port.refuse_first;
    case Policy::Signature:
        return std::search(stream.begin(), stream.end(), port.signature.begin(),
                           port.signature.end()) != stream.end();
    }
    return false;
}

int set_load_mode(ChannelContext &ctx, Request &req) {
    uint32_t mode = 0;
    if (!req.read(mode)) return kStatusInvalid;
    UnitState::Lock lock(&ctx.state.header.lock);
    ctx.state.fpga.load_mode = mode;
    return 0;
}

int load_fpga(ChannelContext &ctx, Request &req) {
    FpgaLoadParam p;
    if (!req.read(p) || p.address == 0 || p.count == 0) return kStatusInvalid;
    const auto *bytes = reinterpret_cast<const uint8_t *>(p.address);
    std::vector<uint8_t> stream(bytes, bytes + p.count);
    const FpgaPortDescription &port = ctx.unit.description().fpga;
    {
        UnitState::Lock lock(&ctx.state.header.lock);
        FpgaPortState &f = ctx.state.fpga;
        bool taken = accepts(port, f.attempts++, stream);
        if (taken) {
            ++f.loads;
            f.length = p.count;
            f.mode = p.mode_status;
            f.hash = fpga_stream_hash(stream.data(), stream.size());
            f.device_id = port.personality;
        }
        p.mode_status = taken ? 0 : qor::abi::kFpgaRefused;
    }
    return req.write(p) ? 0 : kStatusInvalid;
}

} // namespace

uint64_t fpga_stream_hash(const uint8_t *bytes, size_t count) {
    uint64_t h = 0xcbf29ce484222325ull; // FNV-1a, 64 bits
    for (size_t i = 0; i < count; ++i)
        h = (h ^ bytes[i]) * 0x100000001b3ull;
    return h;
}

std::optional<FpgaLoadRecord> fpga_port(const std::string &board) {
    std::shared_ptr<Unit> unit = find_named_board(board);
    std::string error;
    UnitState *state = unit ? unit->state(&error) : nullptr;
    if (!state) return std::nullopt;
    UnitState::Lock lock(&state->data().header.lock);
    const FpgaPortState &f = state->data().fpga;
    return FpgaLoadRecord{.load_mode = f.load_mode,
                          .attempts = f.attempts,
                          .loads = f.loads,
                          .length = f.length,
                          .mode = f.mode,
                          .hash = f.hash,
                          .device_id = f.device_id ? f.device_id : unit->description().devid};
}

void add_fpga_commands(CommandTable &table) {
    table.add(qor::abi::QOR_CMD_SET_LOAD_MODE, set_load_mode);
    table.add(qor::abi::QOR_CMD_LOAD_FPGA, load_fpga);
}

} // namespace qorsim
