// The Camera Link simulator's control lines: DAX_CFG runs and holds its timing generator, and
// on the PCI board the PLL control register is the serial load port of the clock synthesizer,
// which shifts in its data line on each rising clock edge and latches the last 14 bits when the
// load line rises. A change to either lets waiting output transfers look again whether a frame
// can go out. DAX_STAT shows the interface's overrun line on every camera board.

#include "channel_runtime.h"
#include "register_hooks.h"
#include "register_map.h"
#include "timing_generator.h"

namespace qorsim {
namespace {

constexpr uint32_t kPllLoad = 0x01;
constexpr uint32_t kPllData = 0x40;
constexpr uint32_t kPllClock = 0x80;
constexpr uint32_t kPllWordMask = 0x3FFF;

bool rises(uint32_t before, uint32_t after, uint32_t line) {
    return (after & line) && !(before & line);
}

void generator_lines_done(ChannelContext &ctx) {
    if (is_cl_simulator(ctx.unit.description().devid)) generator_changed(ctx.unit.name());
}

} // namespace

bool drives_pll_loader(const ChannelContext &ctx) {
    return ctx.unit.description().devid == kPciSimulatorId;
}

void pll_lines_written(ChannelContext &ctx, uint32_t value) {
    PllLoaderState &p = ctx.state.pll;
    if (rises(p.lines, value, kPllClock))
        p.shift = (p.shift << 1 | ((value & kPllData) ? 1 : 0)) & kPllWordMask;
    if (rises(p.lines, value, kPllLoad)) p.word = p.shift;
    p.lines = value;
}

void pll_lines_done(ChannelContext &ctx) { generator_lines_done(ctx); }

// DAX_STAT's overrun bit also shows the interface FIFO's overrun line, set when the FIFO
// overflowed since the interface was last reset. The rest of the register stays storage: the
// host selects the revision register by writing all ones there.
uint32_t interface_status_read(ChannelContext &ctx, uint32_t stored) {
    return stored | (ctx.runtime.interface_overrun ? qor::regs::kDaxStatOverrun : 0);
}

void add_simulator_hooks(RegisterHooks &hooks) {
    hooks.add({DAX_CFG, nullptr, nullptr, generator_lines_done});
    hooks.add({qor::regs::kDaxStat, nullptr, interface_status_read});
}

} // namespace qorsim
