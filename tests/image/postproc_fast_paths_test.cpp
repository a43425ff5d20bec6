// The post-processing routines' fast loops against the plain loops, bit for bit, at every
// instruction-set level this processor runs: every row of the method table, on random raw
// images whose widths fall on, just short of and just past the vector steps of each level (so
// that every tail the plain loop finishes is hit), odd and even heights, in buffers of exactly
// the raw and output sizes; and full frames, large enough for the stores that bypass the caches.
// Output buffers start from the same fill, so pixels a routine leaves alone must match too; raw
// buffers are compared afterwards for the routines that work in place.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "libdax.h"
#include "raw_sizes.h"
#include "simd_levels.h"

namespace {

using Bytes = std::vector<unsigned char>;

// How a line-interleaved camera's taps read the line: four bands (two of them from the right),
// two taps from both ends inward, or four taps sending neighbouring pixels in raster order.
enum class Taps { FourBands, BothEnds, Raster };

// A row of the method table and what it reads and writes per pixel; 0 marks a packed format.
struct Method {
    int code, extdepth, depth;
    size_t in_bytes, out_bytes;
    Taps taps = Taps::FourBands;
};

const Method kMethods[] = {
    {4, 8, 8, 1, 1},
    {49, 8, 24, 1, 3},
    {8, 12, 12, 2, 2},
    {38, 12, 12, 2, 2},
    {44, 12, 12, 2, 2},
    {6, 8, 8, 1, 1},
    {6, 12, 12, 2, 2},
    {6, 24, 24, 3, 3},
    {11, 12, 24, 2, 3},
    {9, 8, 24, 1, 3},
    {35, 8, 8, 1, 1},
    {84, 8, 8, 1, 1},
    {37, 8, 8, 1, 1},
    {37, 12, 12, 2, 2},
    {73, 8, 24, 1, 3},
    {73, 12, 24, 2, 3},
    {58, 8, 8, 1, 1},
    {58, 12, 12, 2, 2},
    {53, 8, 8, 1, 1},
    {53, 12, 8, 1, 1},
    {45, 12, 12, 2, 2},
    {46, 12, 12, 2, 2},
    {47, 8, 8, 1, 1},
    {47, 12, 12, 2, 2},
    {59, 24, 12, 0, 2},
    {60, 24, 12, 0, 2},
    {61, 8, 8, 0, 1},
    {62, 8, 8, 0, 1},
    {63, 24, 24, 3, 3},
    {74, 8, 8, 1, 1},
    {76, 8, 8, 1, 1},
    {85, 12, 12, 2, 2},
    {86, 12, 12, 2, 2},
    {88, 12, 12, 2, 2},
    {87, 8, 8, 1, 1},
    {80, 12, 12, 2, 2},
    {81, 8, 8, 1, 1},
    {82, 12, 12, 2, 2},
    {83, 8, 8, 1, 1},
    {89, 8, 10, 0, 2},
    {90, 8, 8, 0, 1},
    {74, 8, 8, 1, 1, Taps::BothEnds},
    {74, 8, 8, 1, 1, Taps::Raster},
};

void set_taps(Dependent &dd, Taps taps, int w) {
    switch (taps) {
    case Taps::FourBands:
        dd.n_intlv_taps = 4;
        dd.intlv_taps[0] = {0, 0, 1, 0, 0, 0, 0};
        dd.intlv_taps[1] = {w - 1, 0, -1, 0, 0, 0, 0};
        dd.intlv_taps[2] = {w / 2, 0, 1, 0, 0, 0, 0};
        dd.intlv_taps[3] = {w / 2 - 1, 0, -1, 0, 0, 0, 0};
        return;
    case Taps::BothEnds:
        dd.n_intlv_taps = 2;
        dd.intlv_taps[0] = {0, 0, 1, 0, 0, 0, 0};
        dd.intlv_taps[1] = {w - 1, 0, -1, 0, 0, 0, 0};
        return;
    case Taps::Raster:
        dd.n_intlv_taps = 4;
        for (int k = 0; k < 4; ++k)
            dd.intlv_taps[k] = {k, 0, 4, 0, 0, 0, 0};
        return;
    }
}

struct Result {
    Bytes raw, out;
};

// Output buffers of exactly the output size starting on a cache line, as frame buffers do, so
// that the loops that stream whole aligned vectors past the caches take that path.
struct Aligned {
    static constexpr std::align_val_t kLine{64};
    unsigned char *p;
    size_t n;
    explicit Aligned(size_t bytes) : p(new (kLine) unsigned char[bytes]), n(bytes) {
        std::memset(p, 0xC3, n);
    }
    ~Aligned() { operator delete[](p, kLine); }
    Aligned(const Aligned &) = delete;
    Aligned &operator=(const Aligned &) = delete;
};

// One run of a method on a copy of `raw`, through the post-processing entry applications use.
Result run(const Method &m, int w, int h, const Bytes &raw) {
    auto dd = std::make_unique<Dependent>();
    std::memset(dd.get(), 0, sizeof *dd);
    dd->width = w;
    dd->height = h;
    dd->extdepth = m.extdepth;
    dd->depth = m.depth;
    dd->swinterlace = m.code;
    dd->interlace = static_cast<int>(m.in_bytes) * w * (h / 2);
    set_taps(*dd, m.taps, w);
    Result r{raw, {}};
    Aligned out(m.out_bytes * static_cast<size_t>(w) * static_cast<size_t>(h));
    EXPECT_EQ(dax_deinterlace(nullptr, dd.get(), r.raw.data(), out.p), 0);
    r.out.assign(out.p, out.p + out.n);
    return r;
}

TEST(PostProcFastPaths, EveryLevelMatchesThePlainLoopsBitForBit) {
    // Around the steps of 16-, 32- and 64-byte vectors for 8- and 16-bit samples, two- and
    // four-tap groups and packed pixels, and a few widths that are multiples of nothing.
    const int widths[] = {1,   7,   8,   15,  16,  17,  31,  32,  33,  63,   64,   65,  66,
                          67,  72,  127, 128, 129, 130, 131, 255, 256, 257,  258,  259, 260,
                          264, 511, 512, 513, 515, 520, 523, 640, 641, 1023, 1024, 1030};
    const int heights[] = {1, 2, 3, 5};
    std::vector<std::pair<int, int>> sizes;
    for (int w : widths)
        for (int h : heights)
            sizes.emplace_back(w, h);
    std::mt19937 random(20261215);
    const std::vector<simdtest::Level> levels = simdtest::fast_levels_here();
    for (const Method &m : kMethods) {
        // Full frames, whose outputs of 4 MiB and more go past the caches where rows are
        // aligned; not for the colour conversions, whose fast loops are tested on their own.
        bool colour = m.depth == 24 && m.extdepth != 24;
        std::vector<std::pair<int, int>> all = sizes;
        if (!colour) all.emplace_back(2048, 2048);
        for (auto [w, h] : all) {
            SCOPED_TRACE(testing::Message() << "method " << m.code << " at " << m.extdepth
                                            << " bits, " << w << " x " << h);
            Bytes raw(raw_size(m.code, m.in_bytes, static_cast<size_t>(w), static_cast<size_t>(h)));
            if (raw.empty()) continue; // too narrow for one packed group: nothing read
            for (unsigned char &b : raw)
                b = static_cast<unsigned char>(random());
            Result plain;
            {
                simdtest::Pinned pinned(simdtest::Level::Plain);
                plain = run(m, w, h, raw);
            }
            for (simdtest::Level level : levels) {
                simdtest::Pinned pinned(level);
                Result fast = run(m, w, h, raw);
                ASSERT_EQ(fast.out, plain.out) << dax::simd::name(level) << " loops";
                ASSERT_EQ(fast.raw, plain.raw) << dax::simd::name(level) << " loops, raw after";
            }
        }
    }
}

} // namespace
