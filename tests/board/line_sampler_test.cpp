// The line sampler's statistics and its fold of transition words, on streams saved in files:
// the summary's defaults, a statistic's running values, the printed lines, the frame records'
// growth, and the timing measured from streams of known frames.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "libqor.h"
#include "support/capture.h"
#include "support/message_log.h"

namespace {

constexpr uint16_t kLine = 1u << 13;
constexpr uint16_t kFrame = 1u << 14;

// A summary is over 1 MiB: it lives on the heap, and its frame records go with it.
struct SummaryFree {
    void operator()(ClTimingSummary *s) const {
        cl_logic_summary_free(s);
        delete s;
    }
};
using Summary = std::unique_ptr<ClTimingSummary, SummaryFree>;

Summary make_summary(int bufsize = 0, int mask = 0) {
    Summary s(new ClTimingSummary);
    cl_logic_summary_init(s.get(), mask, 0, bufsize, 0, 0.0);
    return s;
}

// A stream of transition words, each stretch split into words of at most 4096 clocks.
class Stream {
  public:
    Stream &hold(uint16_t signals, int clocks) {
        for (; clocks > 0; clocks -= 4096)
            words_.push_back(static_cast<uint16_t>(signals | (std::min(clocks, 4096) - 1)));
        return *this;
    }
    // A frame: frame valid rises `lead` clocks before the first line (0: with it), then
    // `lines` lines of `active` clocks, each followed by `blank` clocks with line valid low,
    // then frame valid low for `gap` clocks.
    Stream &frame(int lead, int lines, int active, int blank, int gap) {
        if (lead) hold(kFrame, lead);
        for (int i = 0; i < lines; ++i)
            hold(kFrame | kLine, active).hold(kFrame, blank);
        return hold(0, gap);
    }
    Stream &frames(int n, int lead, int lines, int active, int blank, int gap) {
        for (int i = 0; i < n; ++i)
            frame(lead, lines, active, blank, gap);
        return *this;
    }
    const std::vector<uint16_t> &words() const { return words_; }

  private:
    std::vector<uint16_t> words_;
};

struct FileCloser {
    void operator()(FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// The words as the sampler saves them, with extra trailing bytes when asked.
File stream_file(const std::vector<uint16_t> &words, size_t stray_bytes = 0) {
    File f(std::tmpfile());
    if (!words.empty()) std::fwrite(words.data(), 2, words.size(), f.get());
    for (size_t i = 0; i < stray_bytes; ++i)
        std::fputc(0x5A, f.get());
    std::rewind(f.get());
    return f;
}

int sample_file(ClTimingSummary *s, const std::vector<uint16_t> &words, int max_frames,
                size_t stray_bytes = 0) {
    File f = stream_file(words, stray_bytes);
    return dax_cl_logic_sample(nullptr, f.get(), s, 0, 1, 0, nullptr, max_frames, 0, 0);
}

void expect_stat(const ClTimingStat &s, int average, uint32_t samples, const char *what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(s.average, average);
    EXPECT_EQ(s.samples, samples);
}

TEST(LineSamplerSummary, InitTakesDefaultsForZeroes) {
    struct Case {
        int mask, numbufs, bufsize;
        double clock;
        int want_mask, want_numbufs, want_bufsize;
        double want_clock;
    };
    const Case cases[] = {
        {0, 0, 0, 0.0, 0x6000, 8, 4096, 20000000.0},
        {0x4000, 3, 512, 40e6, 0x4000, 3, 512, 40e6},
    };
    for (const Case &c : cases) {
        Summary s(new ClTimingSummary);
        std::memset(s.get(), 0xA5, sizeof *s);
        s->frames = nullptr;
        cl_logic_summary_init(s.get(), c.mask, c.numbufs, c.bufsize, 77, c.clock);
        EXPECT_EQ(s->signal_mask, c.want_mask);
        EXPECT_EQ(s->numbufs, c.want_numbufs);
        EXPECT_EQ(s->bufsize, c.want_bufsize);
        EXPECT_EQ(s->clock_hz, c.want_clock);
        EXPECT_EQ(s->user_value, 77);
        EXPECT_EQ(s->nframes, 0);
        EXPECT_EQ(s->frames, nullptr);
        EXPECT_EQ(s->reserved.samples, 0u);
        EXPECT_EQ(s->per_line[CL_TIMING_MAX_LINES - 1].accum, 0u);
    }
}

TEST(LineSamplerSummary, StatisticKeepsRangeSumAndAverage) {
    ClTimingStat s{};
    for (int v : {5, 3, 9})
        cl_logic_stat_add(&s, v);
    EXPECT_EQ(s.low, 3);
    EXPECT_EQ(s.high, 9);
    EXPECT_EQ(s.accum, 17u);
    EXPECT_EQ(s.samples, 3u);
    EXPECT_EQ(s.average, 5);

    ClTimingStat same = s;
    same.accum = 1000; // not compared
    EXPECT_EQ(cl_logic_stats_neq(&s, &same), 0);
    int32_t ClTimingStat::*fields[] = {&ClTimingStat::low, &ClTimingStat::high,
                                       &ClTimingStat::average};
    for (auto field : fields) {
        ClTimingStat other = s;
        other.*field += 1;
        EXPECT_EQ(cl_logic_stats_neq(&s, &other), 1);
    }
    ClTimingStat more = s;
    more.samples += 1;
    EXPECT_EQ(cl_logic_stats_neq(&s, &more), 1);

    cl_logic_stat_clear(&s);
    EXPECT_EQ(s.samples, 0u);
    EXPECT_EQ(s.accum, 0u);
    EXPECT_EQ(s.high, 0);
}

TEST(LineSamplerSummary, PrintedLines) {
    struct Case {
        ClTimingStat stat;
        int plain;
        const char *expected;
    };
    const Case cases[] = {
        {{20000, 20000, 20000, 20000, 1},
         0,
         "frame                         :    20000 clocks          1 ms\n"},
        {{90, 110, 100, 300, 3},
         0,
         "line                          :      100 clocks      0.005 ms (      90 -      110)\n"},
        {{90, 110, 100, 300, 3},
         1,
         "line                          :      100 (      90 - 110     )        3\n"},
    };
    for (const Case &c : cases) {
        CaptureStream out(stdout);
        cl_logic_stat_print(c.expected[0] == 'f' ? "frame" : "line", &c.stat, c.plain, 20000000.0);
        EXPECT_EQ(out.finish(), c.expected);
    }
}

TEST(LineSamplerSummary, FrameRecordsGrowBy256AndKeepTheirEntries) {
    Summary s = make_summary();
    cl_logic_summary_add_frame(s.get(), 100, 3, 20, 0);
    EXPECT_EQ(s->frames_capacity, 256);
    for (int i = 1; i < 257; ++i)
        cl_logic_summary_add_frame(s.get(), i, i + 1, i + 2, i + 3);
    EXPECT_EQ(s->frames_capacity, 512);
    EXPECT_EQ(s->nframes, 257);
    EXPECT_EQ(s->frames[0].line_clocks, 100);
    EXPECT_EQ(s->frames[0].lines, 3);
    EXPECT_EQ(s->frames[255].line_clocks, 255);
    EXPECT_EQ(s->frames[256].gap_lines, 259);
}

// Six frames after a stretch of frame valid low: each rises 10 clocks before its first line,
// has three lines of 100 clocks, each followed by 20 clocks low, and 50 clocks of frame valid
// low. The first three frames settle the fold; the last three are measured, however the
// stream is cut into blocks.
TEST(LineSamplerStream, SixFramesMeasureTheirTiming) {
    Stream st;
    st.hold(0, 30).frames(6, 10, 3, 100, 20, 50);
    for (int bufsize : {4096, 7, 1}) {
        SCOPED_TRACE(bufsize);
        Summary s = make_summary(bufsize);
        ASSERT_EQ(sample_file(s.get(), st.words(), 100), 0);
        expect_stat(s->frame_clocks, 370, 3, "frame_clocks");
        expect_stat(s->frame_gap, 70, 3, "frame_gap");
        expect_stat(s->frame_period, 440, 3, "frame_period");
        expect_stat(s->line_clocks, 100, 9, "line_clocks");
        expect_stat(s->line_gap, 20, 6, "line_gap");
        expect_stat(s->line_period, 120, 6, "line_period");
        expect_stat(s->fval_lead, 10, 3, "fval_lead");
        expect_stat(s->fval_trail, 20, 3, "fval_trail");
        expect_stat(s->frame_lines, 3, 3, "frame_lines");
        expect_stat(s->per_line[2], 100, 3, "per_line[2]");
        EXPECT_EQ(s->per_line[3].samples, 0u);
        ASSERT_EQ(s->nframes, 3);
        for (int i = 0; i < 3; ++i) {
            const ClTimingFrame &f = s->frames[i];
            EXPECT_EQ(f.gap_lines, 0);
            EXPECT_EQ(f.last_line_gap, 20);
            EXPECT_EQ(f.line_clocks, 100);
            EXPECT_EQ(f.lines, 3);
        }
    }
}

// Frame valid rising with the first line's line valid has no lead; the gap then counts in
// lines of the line length.
TEST(LineSamplerStream, LeadlessFramesAndGapsInLines) {
    Stream st;
    st.frames(6, 0, 4, 100, 20, 480);
    Summary s = make_summary();
    ASSERT_EQ(sample_file(s.get(), st.words(), 100), 0);
    expect_stat(s->fval_lead, 0, 3, "fval_lead");
    expect_stat(s->frame_gap, 500, 3, "frame_gap");
    ASSERT_EQ(s->nframes, 3);
    EXPECT_EQ(s->frames[2].gap_lines, 5);
}

TEST(LineSamplerStream, SamplingStopsAtTheFramesAskedFor) {
    Stream st;
    st.frames(20, 10, 3, 100, 20, 50);
    Summary s = make_summary();
    ASSERT_EQ(sample_file(s.get(), st.words(), 4), 0);
    EXPECT_EQ(s->nframes, 4);
    EXPECT_EQ(s->frame_lines.samples, 4u);
}

TEST(LineSamplerStream, EmptyAndTruncatedFilesEndAtOnce) {
    Summary s = make_summary();
    EXPECT_EQ(sample_file(s.get(), {}, 10), 0);
    EXPECT_EQ(s->nframes, 0);
    EXPECT_EQ(s->frame_lines.samples, 0u);

    // A stray half word at the end is no word: the frames before it measure as without it.
    Stream st;
    st.frames(6, 10, 3, 100, 20, 50);
    Summary odd = make_summary();
    ASSERT_EQ(sample_file(odd.get(), st.words(), 100, 1), 0);
    expect_stat(odd->frame_clocks, 370, 3, "frame_clocks");
    EXPECT_EQ(odd->nframes, 3);
}

// A stretch longer than one word holds goes on in words of the same state; the frame time
// counts each clock once.
TEST(LineSamplerStream, LongStretchesCountOnce) {
    Stream st;
    st.frames(6, 5000, 2, 3000, 9000, 20000);
    Summary s = make_summary();
    ASSERT_EQ(sample_file(s.get(), st.words(), 100), 0);
    expect_stat(s->frame_clocks, 5000 + 2 * 12000, 3, "frame_clocks");
    expect_stat(s->frame_gap, 9000 + 20000, 3, "frame_gap");
    expect_stat(s->line_clocks, 3000, 6, "line_clocks");
}

// Watching frame valid alone merges the lines into the frame.
TEST(LineSamplerStream, MaskWithoutLineValidSeesNoLines) {
    Stream st;
    st.frames(6, 10, 3, 100, 20, 50);
    Summary s = make_summary(0, 0x4000);
    ASSERT_EQ(sample_file(s.get(), st.words(), 100), 0);
    expect_stat(s->frame_clocks, 370, 3, "frame_clocks");
    expect_stat(s->frame_lines, 0, 3, "frame_lines");
    EXPECT_EQ(s->line_clocks.samples, 0u);
}

// Lines past the per-line table are counted, and have no entry of their own.
TEST(LineSamplerStream, FramesTallerThanTheLineTable) {
    constexpr int kLines = CL_TIMING_MAX_LINES + 100;
    Stream st;
    st.frames(4, 1, kLines, 2, 1, 10);
    Summary s = make_summary();
    ASSERT_EQ(sample_file(s.get(), st.words(), 1), 0);
    expect_stat(s->frame_lines, kLines, 1, "frame_lines");
    expect_stat(s->line_clocks, 2, kLines, "line_clocks");
    expect_stat(s->per_line[CL_TIMING_MAX_LINES - 1], 2, 1, "last per_line");
}

TEST(LineSamplerStream, VerboseReportsEachMeasuredFrame) {
    Stream st;
    st.frames(5, 10, 3, 100, 20, 50);
    Summary s = make_summary();
    File f = stream_file(st.words());
    CaptureStream out(stdout);
    ASSERT_EQ(dax_cl_logic_sample(nullptr, f.get(), s.get(), 1, 1, 0, nullptr, 100, 0, 0), 0);
    EXPECT_EQ(out.finish(), "    1: F gap =     70 frame = 370 total = 440 width = 100 height "
                            "=      3 hblank = 20\n"
                            "    2: F gap =     70 frame = 370 total = 440 width = 100 height "
                            "=      3 hblank = 20\n");
}

TEST(LineSamplerStream, BannersUnlessQuiet) {
    Summary s = make_summary();
    File f = stream_file({});
    CaptureStream out(stdout);
    ASSERT_EQ(dax_cl_logic_sample(nullptr, f.get(), s.get(), 0, 0, 0, nullptr, 1, 0, 0), 0);
    EXPECT_EQ(out.finish(), "\n*********************************\nSampling transition data from "
                            "the camera\n*********************************\n");
}

TEST(LineSamplerStream, RefusesASummaryWithoutBuffers) {
    Summary s = make_summary();
    s->bufsize = -2;
    MessageLog log;
    File f = stream_file({});
    EXPECT_EQ(dax_cl_logic_sample(nullptr, f.get(), s.get(), 0, 1, 0, nullptr, 1, 0, 0), -1);
    EXPECT_NE(log.text().find("no buffers to sample into"), std::string::npos);
}

} // namespace
