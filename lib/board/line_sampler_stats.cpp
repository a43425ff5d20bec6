// The line sampler's summary record: running statistics, the per-frame records and their
// printing. The layout is the public one applications read directly.

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/line_sampler_internal.h"
#include "libqor.h"

// Keeps the running statistics and frame records of a timing summary and prints single statistics.
// A summary goes through cl_logic_summary_init before samples and frames are added, and
// cl_logic_summary_free releases the records it owns. The assertions stop the build when a checked
// size or offset changes.
static_assert(sizeof(ClTimingStat) == 32);
static_assert(offsetof(ClTimingStat, accum) == 16);
static_assert(offsetof(ClTimingStat, samples) == 24);
static_assert(sizeof(ClTimingFrame) == 16);
static_assert(offsetof(ClTimingFrame, lines) == 12);
static_assert(offsetof(ClTimingSummary, line_clocks) == 32);
static_assert(offsetof(ClTimingSummary, frame_line_gap) == 320);
static_assert(offsetof(ClTimingSummary, per_line) == 352);
// The lines take 32 bytes each from offset 352, so changing CL_TIMING_MAX_LINES shifts clock_hz
// and the fields checked after it.
static_assert(offsetof(ClTimingSummary, clock_hz) == 352 + 32 * CL_TIMING_MAX_LINES);
static_assert(offsetof(ClTimingSummary, numbufs) == offsetof(ClTimingSummary, clock_hz) + 8);
static_assert(offsetof(ClTimingSummary, nframes) == offsetof(ClTimingSummary, numbufs) + 20);
static_assert(offsetof(ClTimingSummary, frames) == offsetof(ClTimingSummary, nframes) + 4);
static_assert(sizeof(ClTimingSummary) == offsetof(ClTimingSummary, frames) + 8);

namespace {

constexpr int kFrameGrowth = 256;
constexpr int kDefaultMask = 0x6000;
constexpr int kDefaultBuffers = 8;
constexpr int kDefaultBufferBytes = 4096;
constexpr double kDefaultClockHz = 20000000.0;

} // namespace

namespace qor::sampler {

bool add_frame(ClTimingSummary *s, const ClTimingFrame &frame) {
    if (s->nframes + 1 > s->frames_capacity) {
        size_t count = static_cast<size_t>(s->frames_capacity) + kFrameGrowth;
        // A capacity of 0 means no block exists yet. The result goes to grown first because a
        // failed realloc leaves the old block valid, and the summary then keeps its records. With
        // 256 stored, the next record grows the array to 512.
        void *grown = s->frames_capacity == 0
                          ? std::calloc(count, sizeof(ClTimingFrame))
                          : std::realloc(s->frames, count * sizeof(ClTimingFrame));
        if (!grown) {
            qor_msg(QOR_MSG_LIB_ERROR, "cl_logic: no memory for %zu frame records\n", count);
            return false;
        }
        s->frames = static_cast<ClTimingFrame *>(grown);
        s->frames_capacity += kFrameGrowth;
    }
    s->frames[s->nframes++] = frame;
    return true;
}

} // namespace qor::sampler

extern "C" {

void cl_logic_summary_init(ClTimingSummary *s, int mask, int numbufs, int bufsize, int user_value,
                           double clock_hz) {
    if (!s) return;
    // Wipes the frames pointer as well, so a summary that holds records must be freed first or
    // they leak.
    std::memset(s, 0, sizeof *s);
    s->signal_mask = mask ? mask : kDefaultMask;
    s->numbufs = numbufs ? numbufs : kDefaultBuffers;
    s->bufsize = bufsize ? bufsize : kDefaultBufferBytes;
    s->user_value = user_value;
    s->clock_hz = clock_hz == 0.0 ? kDefaultClockHz : clock_hz;
}

// The pointer and both counts are reset together, so a second call does no harm and new frames can
// be added from nothing. Settings and statistics stay.
void cl_logic_summary_free(ClTimingSummary *s) {
    if (!s) return;
    std::free(s->frames);
    s->frames = nullptr;
    s->frames_capacity = 0;
    s->nframes = 0;
}

void cl_logic_stat_add(ClTimingStat *stat, int value) {
    // The first sample sets both bounds; otherwise the cleared 0 would remain the low of positive
    // samples.
    if (stat->samples == 0) {
        stat->low = stat->high = value;
    } else if (value > stat->high) {
        stat->high = value;
    } else if (value < stat->low) {
        stat->low = value;
    }
    stat->accum += static_cast<uint64_t>(static_cast<int64_t>(value));
    stat->samples += 1;
    // Computed from the full sum each time, so rounding does not build up. The fraction is
    // dropped: 3 and 4 average to 3.
    stat->average = static_cast<int32_t>(stat->accum / stat->samples);
}

// The sums are not compared, so statistics that differ only in accum count as equal.
int cl_logic_stats_neq(const ClTimingStat *a, const ClTimingStat *b) {
    return a->high != b->high || a->low != b->low || a->average != b->average ||
                   a->samples != b->samples
               ? 1
               : 0;
}

void cl_logic_stat_clear(ClTimingStat *stat) { *stat = ClTimingStat{}; }

void cl_logic_summary_add_frame(ClTimingSummary *s, int line_clocks, int lines, int last_line_gap,
                                int gap_lines) {
    // The braces follow the record's field order, not the parameters' order; all four are int, so
    // a swap would compile unnoticed.
    if (s) qor::sampler::add_frame(s, ClTimingFrame{gap_lines, last_line_gap, line_clocks, lines});
}

void cl_logic_stat_print(const char *label, const ClTimingStat *stat, int plain, double clock_hz) {
    if (plain) {
        std::printf("%-30s: %8d (%8d - %-8d) %8d\n", label, stat->average, stat->low, stat->high,
                    stat->samples);
        return;
    }
    // At 20 MHz, 20000 clocks print as 20000 * 1000 / 20000000 = 1 ms.
    std::printf("%-30s: %8d clocks %10g ms", label, stat->average,
                stat->average * 1000.0 / clock_hz);
    if (stat->low == stat->high)
        std::printf("\n");
    else
        std::printf(" (%8d - %8d)\n", stat->low, stat->high);
}

} // extern "C"
