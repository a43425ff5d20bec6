/*
 * Turns register and clock state into a frame period, and gathers the pieces of each output buffer
 * into a frame that is hashed, logged and handed on. The transfer engine calls frame_bytes()
 * before it moves data, which sets the size at which take() treats a frame as whole. Timing is
 * asked for afresh on each query, so a register write affects the next one. The engine drops its
 * own lock around take(), so the log that emissions() copies has a separate mutex.
 */
#include "timing_generator.h"

#include <algorithm>

#include "board_clocks.h"
#include "board_set.h"
#include "register_file.h"
#include "register_map.h"

namespace qorsim {
namespace {

using namespace qor::regs;

constexpr size_t kLogKept = 4096;
constexpr uint32_t kLineWidth = 1024;

// The synthesizer word: n in bits 0-8, the output divider's code in bits 9-10.
constexpr uint32_t kPllNMask = 0x1FF;
constexpr uint32_t kPllDividerMask = 0x600;
constexpr double kPllStepHz = 0.5e6; // pixel clock for n = 1, d = 1: 1.75 MHz / 3.5

uint32_t reg(StateData &state, uint32_t descriptor) {
    return read_register(state, decode_register(descriptor).value());
}

// XOR before multiply makes this FNV-1a; the caller passes the starting value in h.
uint64_t fnv_step(uint64_t h, const uint8_t *bytes, size_t count) {
    for (size_t i = 0; i < count; ++i)
        h = (h ^ bytes[i]) * 0x100000001b3ull;
    return h;
}

} // namespace

std::optional<double> GeneratorTiming::frame_us() const {
    if (!running || pixel_clock_hz <= 0) return std::nullopt;
    // Widening before the + 1 keeps a counter of 0xFFFFFFFF from wrapping to 0. With both counters
    // at 1023 and a 20 MHz clock, 1048576 clocks last 52428.8 us.
    double clocks = (static_cast<double>(hcntmax) + 1) * (static_cast<double>(vcntmax) + 1);
    return clocks * 1e6 / pixel_clock_hz;
}

// Word 0x250 has n = 0x50 = 80 and divider code 0x200, so d = 4 and the clock is 10 MHz. With n =
// 0 the result is 0, which frame_us() treats as unclocked.
double pll_pixel_clock_hz(uint32_t word) {
    uint32_t n = word & kPllNMask;
    int d = 0;
    switch (word & kPllDividerMask) {
    case 0x600:
        d = 1;
        break;
    case 0x000:
        d = 2;
        break;
    case 0x200:
        d = 4;
        break;
    default:
        d = 8;
        break;
    }
    return n * kPllStepHz / d;
}

GeneratorTiming read_generator_timing(Unit &unit, StateData &state) {
    GeneratorTiming t;
    // One lock spans all the reads, so the counters and the clock belong to the same moment.
    UnitState::Lock lock(&state.header.lock);
    t.running = !(reg(state, DAX_CFG) & 0x08);
    t.hcntmax = reg(state, kClsimHcntMax);
    t.vactv = reg(state, kClsimVactv);
    t.vcntmax = reg(state, kClsimVcntMax);
    t.pixel_clock_hz = unit.description().devid == kPciSimulatorId
                           ? pll_pixel_clock_hz(state.pll.word)
                           : si570_output_hz(state);
    return t;
}

std::optional<GeneratorState> simulator_generator(const std::string &board) {
    std::shared_ptr<Unit> unit = find_named_board(board);
    std::string error;
    UnitState *state = unit ? unit->state(&error) : nullptr;
    if (!state || !is_cl_simulator(unit->description().devid)) return std::nullopt;
    GeneratorTiming t = read_generator_timing(*unit, state->data());
    return GeneratorState{t.running, t.pixel_clock_hz, t.hcntmax,
                          t.vactv,   t.vcntmax,        t.frame_us().value_or(0)};
}

TimingGenerator::TimingGenerator(std::function<GeneratorTiming()> timing, RecordingSink &kept,
                                 Emitted emitted)
    : timing_(std::move(timing)), kept_(kept), emitted_(std::move(emitted)) {}

void TimingGenerator::fill(uint32_t, size_t, uint8_t *dst, size_t size) {
    std::fill(dst, dst + size, uint8_t{0});
}

uint32_t TimingGenerator::line_width(size_t frame_bytes) const {
    // A 600-byte frame is one line of 600, a 4096-byte frame four lines of 1024.
    return frame_bytes < kLineWidth ? static_cast<uint32_t>(frame_bytes) : kLineWidth;
}

size_t TimingGenerator::frame_bytes(size_t buffer_bytes) {
    expected_ = buffer_bytes;
    return buffer_bytes;
}

bool TimingGenerator::frame_ready() const { return timing_().frame_us().has_value(); }

// A frame shorter than a microsecond still takes one: the board thread's clock counts in them.
uint32_t TimingGenerator::frame_interval_us() const {
    auto us = timing_().frame_us();
    // 0 means unpaced to the engine; frame_ready() is what holds a stopped generator's buffer
    // back.
    if (!us) return 0;
    return static_cast<uint32_t>(std::clamp(*us, 1.0, 4.0e9));
}

void TimingGenerator::take(uint32_t number, size_t offset, const uint8_t *data, size_t size) {
    kept_.take(number, offset, data, size);
    // Offset 0 starts a new frame and drops what a cancelled one left behind.
    if (offset == 0) frame_.clear();
    frame_.insert(frame_.end(), data, data + size);
    // The engine sends at most 256 KiB at a time, so a 600 KiB frame gets past here on its third
    // piece.
    if (frame_.size() < expected_) return;
    auto now = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - opened_);
    Emission e{number, static_cast<uint32_t>(frame_.size()), now.count(),
               fnv_step(0xcbf29ce484222325ull, frame_.data(), frame_.size())};
    {
        std::lock_guard lock(mutex_);
        if (log_.size() == kLogKept) log_.erase(log_.begin());
        log_.push_back(e);
    }
    // Called after the mutex is released, so the callback may itself call emissions().
    if (emitted_) emitted_(number, frame_);
}

std::vector<Emission> TimingGenerator::emissions() const {
    std::lock_guard lock(mutex_);
    return log_;
}

} // namespace qorsim
