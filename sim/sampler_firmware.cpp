#include "sampler_firmware.h"

#include <cstring>
#include <string_view>

#include "prom_codes.h"
#include "register_map.h"

namespace qorsim {
namespace {

using namespace qor::regs;

constexpr std::string_view kSamplerName = "tracefw";
constexpr size_t kIdBytes = 128;

// The byte at which the PROM keeps the name of the firmware in its default segment: the last
// 128 address units of the segment; the first PROMs of one segment and the SPI PROM keep it
// elsewhere. Nothing for a board without a PROM or information.
std::optional<size_t> firmware_name_at(int code) {
    if (code < 0 || code >= qor::prom::kCodeCount) return std::nullopt;
    const qor::prom::Code &c = qor::prom::kCodes[code];
    if (c.sector_size == 0) return std::nullopt;
    int64_t segment = c.default_segment, units = 0;
    if (code == 9)
        units = segment * c.sector_size;
    else if (code == 1)
        units = int64_t{c.sector_size} * c.sectors_per_segment - kIdBytes;
    else
        units = int64_t{c.sector_size} * (segment + 1) * c.sectors_per_segment - kIdBytes;
    size_t at = static_cast<size_t>(units) * qor::prom::unit_bytes(c.type);
    if (at + kIdBytes > kFlashBytes) return std::nullopt;
    return at;
}

bool prom_holds_sampler(ChannelContext &ctx) {
    auto at = firmware_name_at(ctx.unit.description().flash.code);
    if (!at) return false;
    char name[kIdBytes + 1] = {};
    for (size_t i = 0; i < kIdBytes; ++i)
        name[i] = static_cast<char>(~ctx.state.flash.inverted[*at + i]);
    return std::string_view(name).starts_with(kSamplerName);
}

bool sampler_runs(const ChannelContext &ctx) { return ctx.state.sampler.firmware != 0; }

// The sampling clock is the camera's pixel clock; a channel without a camera has none.
uint32_t clock_byte(ChannelContext &ctx, int byte) {
    uint32_t hz = ctx.runtime.camera ? ctx.runtime.camera->pixel_clock_hz() : 0;
    return ((hz / 100) >> (8 * byte)) & 0xFF;
}

uint32_t clock_low_read(ChannelContext &ctx, uint32_t stored) {
    return sampler_runs(ctx) ? clock_byte(ctx, 0) : stored;
}

uint32_t clock_mid_read(ChannelContext &ctx, uint32_t stored) {
    return sampler_runs(ctx) ? clock_byte(ctx, 1) : stored;
}

uint32_t clock_high_read(ChannelContext &ctx, uint32_t stored) {
    return sampler_runs(ctx) ? clock_byte(ctx, 2) : stored;
}

} // namespace

void reload_pci_firmware(ChannelContext &ctx) {
    bool sampler = ctx.unit.description().family == "dax" && prom_holds_sampler(ctx);
    ctx.state.sampler.firmware = sampler ? 1 : 0;
    ctx.state.sampler.sampling = 0;
}

bool sampler_command(ChannelContext &ctx, uint32_t value) {
    if (!sampler_runs(ctx)) return false;
    if (value & kSamplerCmdReset) {
        ctx.state.sampler.sampling = 0;
    } else if (value & kSamplerCmdStart) {
        ctx.state.sampler.sampling = 1;
        ++ctx.state.sampler.starts;
    }
    return true;
}

void sampler_command_done(ChannelContext &ctx) { ctx.runtime.dma.transfers().poke(); }

void add_line_sampler_hooks(RegisterHooks &hooks) {
    hooks.add({kSamplerClockLow, nullptr, clock_low_read});
    hooks.add({kSamplerClockMid, nullptr, clock_mid_read});
    hooks.add({kSamplerClockHigh, nullptr, clock_high_read});
}

} // namespace qorsim
