// Timing lines of the camera interface that are more than storage: the strobe's brightness
// DAC, a 16-bit shift register on three lines of the LHS control register (each rising clock
// edge while load is held shifts the data line in; the value is latched when load falls), or
// of the mode control register on designs with the one-shot strobe; the strobe's count
// registers and done flag, which only the designs with that strobe have; the start-exposure
// command, which pulses the camera's control line; the frame-valid counter, which counts the
// frames the camera sends (lost ones too) until a write of 1 resets it; and the
// clocks-per-line counter, which runs free on the camera's pixel clock once CL_CFG2 lets it,
// so it changes from read to read only while a plugged-in camera sends a clock.

#include <algorithm>
#include <chrono>

#include "board_set.h"
#include "channel_runtime.h"
#include "register_hooks.h"
#include "register_map.h"
#include "sampler_firmware.h"
#include "virtual_camera.h"

namespace qorsim {

using namespace qor::regs;

void StrobeDac::drive(bool load, bool data, bool clock) {
    if (load && clock && !clock_) shift_ = static_cast<uint16_t>(shift_ << 1 | (data ? 1 : 0));
    if (load_ && !load) latched_ = shift_;
    load_ = load;
    clock_ = clock;
}

namespace {

using Strobe = UnitDescription::Strobe;

constexpr uint32_t kFloatingBus = 0xff;

Strobe strobe(const ChannelContext &ctx) { return ctx.unit.description().strobe; }

void drive_dac(ChannelContext &ctx, uint32_t value) {
    ctx.unit.strobe_dac().drive(value & kLhsDacLoad, value & kLhsDacData, value & kLhsDacClock);
}

void lhs_control_written(ChannelContext &ctx, uint32_t value) {
    if (strobe(ctx) == Strobe::Line) drive_dac(ctx, value);
}

void mode_control_written(ChannelContext &ctx, uint32_t value) {
    if (strobe(ctx) == Strobe::OneShot) drive_dac(ctx, value);
}

// A design without the line strobe has nothing at its count register: reads see the floating
// bus, whatever was written.
uint32_t lhs_count_read(ChannelContext &ctx, uint32_t stored) {
    return strobe(ctx) == Strobe::Line ? stored : kFloatingBus;
}

uint32_t serial_status_read(ChannelContext &ctx, uint32_t stored) {
    switch (strobe(ctx)) {
    case Strobe::OneShot:
        return stored | kSerialStatLhsDone;
    case Strobe::None:
        return stored & ~kSerialStatLhsDone;
    default:
        return stored;
    }
}

// The command bit is a strobe, not a setting: each write that carries it pulses the line once.
// The sampler firmware has commands of its own.
void command_written(ChannelContext &ctx, uint32_t value) {
    if (sampler_command(ctx, value)) return;
    if (value & kDaxCmdResetInterface) ctx.runtime.interface_overrun = false;
    if (value & kDaxCmdStartExpose) ctx.unit.connectors().add_expose_pulse(ctx.channel);
}

// On camera boards the command register reads back the interface's register-set revision
// once the host has selected it by writing all ones to the status register, which it does
// before it programs the registers that revision has.
uint32_t revision_read(ChannelContext &ctx, uint32_t stored) {
    constexpr uint32_t kRevisionSelect = 0xff;
    const UnitDescription &d = ctx.unit.description();
    bool selected = read_register(ctx.state, decode_register(kDaxStat).value()) == kRevisionSelect;
    return d.family == "dax" && selected ? d.interface_revision : stored;
}

// The pulses reach the camera once the unit's lock is let go.
void command_done(ChannelContext &ctx) {
    sampler_command_done(ctx);
    for (uint32_t n = ctx.unit.connectors().take_expose_pulses(ctx.channel); n > 0; --n)
        camera_heard_trigger(ctx.unit.name(), ctx.channel, CameraImageDescription::Trigger::Start);
}

// The counter shares its offset with the PLL control byte of other designs: only a channel
// with a camera's image side counts.
void frame_valid_written(ChannelContext &ctx, uint32_t value) {
    if (drives_pll_loader(ctx)) {
        pll_lines_written(ctx, value);
        return;
    }
    if (ctx.runtime.camera && (value & 1)) ctx.runtime.camera->reset_frame_valid_count();
}

uint32_t frame_valid_read(ChannelContext &ctx, uint32_t stored) {
    return ctx.runtime.camera ? ctx.runtime.camera->frame_valid_count() & 0xffff : stored;
}

bool camera_sends_clock(const ChannelContext &ctx) {
    const auto &images = ctx.unit.description().camera_images;
    bool described =
        std::any_of(images.begin(), images.end(),
                    [&](const CameraImageDescription &c) { return c.channel == ctx.channel; });
    return described && ctx.unit.connectors().plugged(ctx.channel);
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
    hooks.add({kModeCntl, mode_control_written, nullptr});
    hooks.add({kLhsCountHigh, nullptr, lhs_count_read});
    hooks.add({kSerialDataStat, nullptr, serial_status_read});
    hooks.add({kDaxCmd, command_written, revision_read, command_done});
    hooks.add({kFvCounter, frame_valid_written, frame_valid_read, pll_lines_done});
    hooks.add({kClocksPerLine, nullptr, clocks_per_line_read});
}

} // namespace qorsim
