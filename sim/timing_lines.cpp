// Timing lines of the camera interface that are more than storage: the strobe's brightness
// DAC, a 16-bit shift register on three lines of the LHS control register (each rising clock
// edge while load is held shifts the data line in; the value is latched when load falls), and
// the clocks-per-line counter, which runs free on the camera's pixel clock once CL_CFG2 lets
// it, so it changes from read to read only while a camera sends a clock.

#include <algorithm>
#include <chrono>

#include "board_set.h"
#include "register_hooks.h"
#include "register_map.h"

namespace qorsim {

using namespace qor::regs;

void StrobeDac::drive(bool load, bool data, bool clock) {
    if (load && clock && !clock_) shift_ = static_cast<uint16_t>(shift_ << 1 | (data ? 1 : 0));
    if (load_ && !load) latched_ = shift_;
    load_ = load;
    clock_ = clock;
}

namespace {

void lhs_control_written(ChannelContext &ctx, uint32_t value) {
    ctx.unit.strobe_dac().drive(value & kLhsDacLoad, value & kLhsDacData, value & kLhsDacClock);
}

bool camera_sends_clock(const ChannelContext &ctx) {
    const auto &images = ctx.unit.description().camera_images;
    return std::any_of(images.begin(), images.end(),
                       [&](const CameraImageDescription &c) { return c.channel == ctx.channel; });
}

// A free-running count of pixel clocks: the board's microseconds stand in for it.
uint32_t clocks_per_line_read(ChannelContext &ctx, uint32_t stored) {
    auto where = decode_register(kClCfg2);
    bool free_running = where && (read_register(ctx.state, *where) & kClCfg2PixelClockFree);
    if (!free_running || !camera_sends_clock(ctx)) return stored;
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<uint32_t>(us.count()) & 0xffff;
}

} // namespace

void add_timing_line_hooks(RegisterHooks &hooks) {
    hooks.add({kLhsControl, lhs_control_written, nullptr});
    hooks.add({kClocksPerLine, nullptr, clocks_per_line_read});
}

} // namespace qorsim
