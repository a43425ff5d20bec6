// The sampler firmware's transition words for a camera timing, taken apart word by word: each
// frame's stretches in order and length, long stretches continued in words of the same state,
// ignored signals never showing, and a restart beginning part-way into a frame.

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "sim/sampler_stream.h"

namespace {

constexpr uint16_t kLine = 1u << 13;
constexpr uint16_t kFrame = 1u << 14;

// The stretches of a run of words: consecutive words of the same signals joined.
std::vector<std::pair<uint16_t, uint64_t>> stretches(qorsim::TransitionStream &s, size_t words) {
    std::vector<std::pair<uint16_t, uint64_t>> out;
    for (size_t i = 0; i < words; ++i) {
        uint16_t w = s.next();
        uint16_t signals = w & 0xF000;
        uint64_t clocks = (w & 0xFFFu) + 1;
        if (!out.empty() && out.back().first == signals)
            out.back().second += clocks;
        else
            out.push_back({signals, clocks});
    }
    return out;
}

qorsim::ClockTiming timing(uint32_t active, uint32_t blank, uint32_t lines, uint64_t frame) {
    qorsim::ClockTiming t;
    t.pixel_clock_hz = 40000000;
    t.active = active;
    t.blank = blank;
    t.lines = lines;
    t.frame_clocks = frame;
    return t;
}

TEST(SamplerStream, FramesFollowTheTimingWordForWord) {
    // Two lines of 5000 active clocks: longer than a word holds.
    qorsim::TransitionStream s;
    s.plan(timing(5000, 30, 2, 20000), 0);
    std::vector<std::pair<uint16_t, uint64_t>> frame = {{kFrame | kLine, 5000},
                                                        {kFrame, 30},
                                                        {kFrame | kLine, 5000},
                                                        {kFrame, 30},
                                                        {0, 20000 - 2 * 5030}};
    // A restart begins at the frame's middle stretch; three frames later it is there again.
    s.restart();
    auto seen = stretches(s, 1000);
    ASSERT_GE(seen.size(), 11u);
    for (size_t i = 0; i < 10; ++i)
        EXPECT_EQ(seen[i + 1], frame[(i + 3) % frame.size()]) << i;
    EXPECT_EQ(seen[0].first, frame[2].first);
}

TEST(SamplerStream, NoWordLongerThan4096AndIgnoredSignalsNeverShow) {
    struct Case {
        uint32_t ignore;
        uint16_t forbidden;
    };
    for (Case c : {Case{0x2, kLine}, Case{0x4, kFrame}, Case{0x6, kLine | kFrame}}) {
        qorsim::TransitionStream s;
        s.plan(timing(100, 20, 3, 9000), c.ignore);
        s.restart();
        for (int i = 0; i < 200; ++i) {
            uint16_t w = s.next();
            EXPECT_EQ(w & c.forbidden, 0) << std::hex << w;
        }
    }
}

// Ignoring line valid leaves frame valid high for whole frames, in as few words as fit.
TEST(SamplerStream, IgnoredSignalsMergeTheirStretches) {
    qorsim::TransitionStream s;
    s.plan(timing(100, 20, 3, 1000), 0x2);
    s.restart();
    auto seen = stretches(s, 40);
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(seen[1], (std::pair<uint16_t, uint64_t>{kFrame, 360}));
    EXPECT_EQ(seen[2], (std::pair<uint16_t, uint64_t>{0, 1000 - 360}));
    EXPECT_EQ(seen[3], (std::pair<uint16_t, uint64_t>{kFrame, 360}));
}

} // namespace
