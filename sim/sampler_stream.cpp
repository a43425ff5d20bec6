#include "sampler_stream.h"

#include <algorithm>
#include <cstring>

#include "register_file.h"
#include "register_map.h"

namespace qorsim {
namespace {

constexpr uint16_t kLineValid = 1u << 13;
constexpr uint16_t kFrameValid = 1u << 14;
constexpr uint64_t kWordClocks = 4096;

} // namespace

// One frame: each line's active and blank clocks under frame valid, then frame valid low for
// the rest of the frame's clocks (at least one clock, or frames would run together). Ignored
// signals read 0, so runs they alone told apart merge.
void TransitionStream::plan(const ClockTiming &timing, uint32_t ignore_bits) {
    if (timing == timing_ && ignore_bits == ignore_ && !runs_.empty()) return;
    timing_ = timing;
    ignore_ = ignore_bits;
    runs_.clear();
    for (uint32_t line = 0; line < timing.lines; ++line) {
        add(kFrameValid | kLineValid, timing.active);
        add(kFrameValid, timing.blank);
    }
    uint64_t framed = uint64_t{timing.lines} * (timing.active + timing.blank);
    add(0, timing.frame_clocks > framed ? timing.frame_clocks - framed : 1);
    at_ = std::min(at_, runs_.size() - 1);
    used_ = 0;
}

void TransitionStream::add(uint16_t signals, uint64_t clocks) {
    if (clocks == 0) return;
    signals &= static_cast<uint16_t>(~((ignore_ & 0xF) << 12));
    if (!runs_.empty() && runs_.back().signals == signals)
        runs_.back().clocks += clocks;
    else
        runs_.push_back({signals, clocks});
}

void TransitionStream::restart() {
    at_ = runs_.size() / 2;
    used_ = 0;
    clocks_ = 0;
}

uint16_t TransitionStream::next() {
    const Run &run = runs_[at_];
    uint64_t n = std::min(kWordClocks, run.clocks - used_);
    used_ += n;
    clocks_ += n;
    uint16_t word = static_cast<uint16_t>(run.signals | (n - 1));
    if (used_ == run.clocks) {
        at_ = (at_ + 1) % runs_.size();
        used_ = 0;
    }
    return word;
}

PersonalitySource::PersonalitySource(StateData &state, DataSource &grabber)
    : state_(state), grabber_(grabber), camera_(dynamic_cast<VirtualCamera *>(&grabber)) {}

bool PersonalitySource::sampler_running() const {
    UnitState::Lock lock(&state_.header.lock);
    return state_.sampler.firmware && state_.sampler.sampling;
}

size_t PersonalitySource::frame_bytes(size_t buffer_bytes) {
    sampling_ = sampler_running();
    transfer_bytes_ = buffer_bytes;
    return sampling_ ? buffer_bytes : grabber_.frame_bytes(buffer_bytes);
}

bool PersonalitySource::frame_ready() const {
    if (!sampling_) return grabber_.frame_ready();
    return camera_ && camera_->pixel_clock_hz() != 0 && sampler_running();
}

uint32_t PersonalitySource::frame_interval_us() const {
    return sampling_ ? interval_us_ : grabber_.frame_interval_us();
}

uint32_t PersonalitySource::line_width(size_t frame_bytes) const {
    if (!sampling_) return grabber_.line_width(frame_bytes);
    return static_cast<uint32_t>(std::min<size_t>(frame_bytes, UINT32_MAX));
}

void PersonalitySource::sample_block(size_t words) {
    std::optional<ClockTiming> timing = camera_->clock_timing();
    uint32_t ignore = 0, starts = 0;
    {
        UnitState::Lock lock(&state_.header.lock);
        ignore = read_register(state_, decode_register(qor::regs::kSamplerIgnore).value());
        starts = state_.sampler.starts;
    }
    block_.assign(words, 0);
    if (!timing) return;
    stream_.plan(*timing, ignore);
    if (starts != starts_seen_) {
        stream_.restart();
        starts_seen_ = starts;
    }
    uint64_t before = stream_.clocks();
    for (uint16_t &w : block_)
        w = stream_.next();
    // The words took as long to sample as the clocks they cover: the next block comes that
    // much later.
    uint64_t us = (stream_.clocks() - before) * 1000000 / timing->pixel_clock_hz;
    interval_us_ = static_cast<uint32_t>(std::min<uint64_t>(us, UINT32_MAX));
}

// Words lie in the buffer in host order; the engine moves a transfer in order, in pieces.
void PersonalitySource::fill(uint32_t number, size_t offset, uint8_t *dst, size_t size) {
    if (!sampling_) return grabber_.fill(number, offset, dst, size);
    if (offset == 0) sample_block((transfer_bytes_ + 1) / 2);
    size_t bytes = block_.size() * 2;
    if (offset >= bytes) return;
    std::memcpy(dst, reinterpret_cast<const uint8_t *>(block_.data()) + offset,
                std::min(size, bytes - offset));
}

} // namespace qorsim
