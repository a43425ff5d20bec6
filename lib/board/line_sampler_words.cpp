// The fold of the sampler's transition words into the timing summary: one pass, each
// statistic updated in place.

#include <cstdio>

#include "board/line_sampler_internal.h"

namespace qor::sampler {
namespace {

constexpr uint16_t kLineValid = 1u << 13;
constexpr uint16_t kFrameValid = 1u << 14;

int count(uint16_t w) { return (w & 0xFFF) + 1; }

// Frame times and gaps of a slow camera can pass what a statistic holds; they saturate.
int clamp(int64_t v) { return v > INT32_MAX ? INT32_MAX : static_cast<int>(v); }

} // namespace

WordFolder::WordFolder(ClTimingSummary *summary, int max_frames, bool verbose)
    : s_(summary), max_frames_(max_frames), verbose_(verbose),
      mask_(static_cast<uint32_t>(summary->signal_mask)) {}

bool WordFolder::done() const {
    return static_cast<int64_t>(s_->frame_lines.samples) >= max_frames_;
}

void WordFolder::fold(const uint16_t *words, size_t n) {
    for (size_t k = 0; k < n && !out_of_memory_; ++k) {
        uint16_t w = words[k];
        if ((w & mask_) != watched_) {
            if ((w ^ watched_) & kFrameValid) {
                if (w & kFrameValid) {
                    frame_rose(w);
                } else {
                    frame_fell(w);
                    run_ += count(w);
                    if (done()) return;
                    continue;
                }
            }
            line_started(w);
            previous_ = w;
            watched_ = w & mask_;
            if (in_frame_) run_ = 0;
        }
        run_ += count(w);
        // Every word's stretch adds once: a stretch longer than a word holds continues in
        // words of the same state.
        if (in_frame_) frame_time_ += count(w);
        if (done()) return;
    }
}

void WordFolder::frame_rose(uint16_t w) {
    int lead = (w & kLineValid) ? 0 : count(w);
    if (frame_ > 1) {
        cl_logic_stat_add(&s_->fval_lead, lead);
        if (run_ != 0) {
            cl_logic_stat_add(&s_->frame_gap, clamp(run_));
            kept_gap_ = run_;
        }
    }
    in_frame_ = true;
    gap_ = run_;
}

void WordFolder::frame_fell(uint16_t w) {
    int trail = (watched_ & kLineValid) ? 0 : count(previous_);
    if (frame_ >= 2) {
        cl_logic_stat_add(&s_->fval_trail, trail);
        cl_logic_stat_add(&s_->frame_lines, line_);
        cl_logic_stat_add(&s_->frame_clocks, clamp(frame_time_));
        cl_logic_stat_add(&s_->frame_period, clamp(frame_time_ + kept_gap_));
        int gap_lines = clamp(gap_ / line_clocks_);
        if (!add_frame(s_, ClTimingFrame{gap_lines, last_line_gap_, line_clocks_, line_}))
            out_of_memory_ = true;
        if (verbose_)
            std::printf("%5d: F gap = %6d frame = %d total = %d width = %d height = %6d "
                        "hblank = %d\n",
                        s_->frame_gap.samples, clamp(gap_), clamp(frame_time_),
                        clamp(frame_time_ + gap_), line_clocks_, line_, s_->frame_line_gap.average);
    }
    cl_logic_stat_clear(&s_->frame_line_gap);
    previous_ = w;
    watched_ = w & mask_;
    ++frame_;
    line_ = 0;
    in_frame_ = false;
    frame_time_ = 0;
}

// A watched change with line valid set starts a line, also when line valid was already set
// (another watched signal changed) or rises together with frame valid.
void WordFolder::line_started(uint16_t w) {
    if (!in_frame_ || frame_ <= 1 || !(w & kLineValid)) return;
    line_clocks_ = count(w);
    int blank = count(previous_);
    if (line_ > 0) {
        cl_logic_stat_add(&s_->line_gap, blank);
        cl_logic_stat_add(&s_->frame_line_gap, blank);
        cl_logic_stat_add(&s_->line_period, blank + line_clocks_);
    }
    cl_logic_stat_add(&s_->line_clocks, line_clocks_);
    // Lines beyond the table are counted but have no entry of their own.
    if (line_ < CL_TIMING_MAX_LINES) cl_logic_stat_add(&s_->per_line[line_], line_clocks_);
    ++line_;
    last_line_gap_ = blank;
}

} // namespace qor::sampler
