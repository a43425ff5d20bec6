// Bayer colour conversion checked against a plain bilinear demosaic written here pixel by
// pixel from the colour of each site, for every phase, both sample sizes, odd heights and
// widths that are not multiples of 4 (in buffers of exactly the image's size, so a read past
// the mosaic shows under AddressSanitizer); and the colour tables with black level, scale and
// gamma. The tables are process-wide: each test sets what it relies on.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "libdax.h"
#include "simd_levels.h"

namespace {

double unit_scales[3] = {1.0, 1.0, 1.0};

// The reference: output pixel (j, k) is centred on input (j + 1, k + 1). Greens lie on a
// checkerboard through (0, 0) when green comes first; the other sites of a row are red in red
// rows (row 0 and every second row when red comes first), blue in the others.
template <typename Sample> struct Mosaic {
    int w, h;
    bool red_first, green_first;
    std::vector<Sample> s;
    int at(int x, int y) const { return s[static_cast<size_t>(y) * w + x]; }
    bool green(int x, int y) const { return ((x + y) % 2 == 0) == green_first; }
    bool red_row(int y) const { return (y % 2 == 0) == red_first; }

    // Blue, green, red before the tables.
    std::array<int, 3> bgr(int x, int y) const {
        int own, g, other;
        if (green(x, y)) {
            g = at(x, y);
            own = (at(x - 1, y) + at(x + 1, y)) >> 1;
            other = (at(x, y - 1) + at(x, y + 1)) >> 1;
        } else {
            own = at(x, y);
            g = (at(x - 1, y) + at(x + 1, y) + at(x, y - 1) + at(x, y + 1)) >> 2;
            other =
                (at(x - 1, y - 1) + at(x + 1, y - 1) + at(x - 1, y + 1) + at(x + 1, y + 1)) >> 2;
        }
        return red_row(y) ? std::array{other, g, own} : std::array{own, g, other};
    }
    int order() const { return (red_first ? 2 : 0) | (green_first ? 1 : 0); }
};

template <typename Sample>
Mosaic<Sample> random_mosaic(int w, int h, int order, int max, uint32_t seed) {
    Mosaic<Sample> m{w, h, (order & 2) != 0, (order & 1) != 0, {}};
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> sample(0, max);
    m.s.resize(static_cast<size_t>(w) * h);
    for (Sample &v : m.s)
        v = static_cast<Sample>(sample(gen));
    return m;
}

constexpr unsigned char kUntouched = 0xEE;

// Pixels written in output row k: W - 4 for widths that are multiples of 4; otherwise as many
// whole steps of four as keep every read inside the row.
int written(int w, bool row_starts_green) {
    int formula = row_starts_green ? std::max(1, (w - 4 + 3) / 4)
                                   : (w < 6 ? 0 : std::max(1, (w - 5 + 3) / 4));
    return 4 * std::min(formula, std::max(0, (w - 2) / 4));
}

// Compares dst with the reference through the tables; shift maps a sample to its 8-bit entry
// in identity tables.
template <typename Sample>
void expect_converted(const Mosaic<Sample> &m, const std::vector<unsigned char> &dst, int shift) {
    for (int k = 0; k < m.h; ++k) {
        int pixels = k < m.h - 2 ? written(m.w, m.green(1, k + 1)) : 0;
        for (int j = 0; j < m.w; ++j) {
            const unsigned char *px = &dst[(static_cast<size_t>(k) * m.w + j) * 3];
            for (int c = 0; c < 3; ++c) {
                int want = j < pixels ? m.bgr(j + 1, k + 1)[c] >> shift : kUntouched;
                ASSERT_EQ(px[c], want) << "order " << m.order() << " " << m.w << "x" << m.h
                                       << " pixel " << j << "," << k << " colour " << c;
            }
        }
    }
}

TEST(BayerTest, EightBitMosaicsOfEveryPhaseMatchTheReference) {
    set_bayer_parameters(8, unit_scales, 0, 0, 0, 1.0);
    int sizes[][2] = {{8, 4}, {16, 6}, {12, 5}, {9, 7}, {10, 3}, {6, 4}, {4, 4}, {8, 2}};
    for (int order = 0; order < 4; ++order) {
        for (auto [w, h] : sizes) {
            auto m = random_mosaic<unsigned char>(w, h, order, 255, 17u * w + h);
            std::vector<unsigned char> dst(static_cast<size_t>(w) * h * 3, kUntouched);
            EXPECT_EQ(convert_bayer_image_8_BGR(m.s.data(), w, h, w, dst.data(), order), 0);
            expect_converted(m, dst, 0);
        }
    }
}

TEST(BayerTest, SixteenBitMosaicsGoThroughTablesOfTheirDepth) {
    set_bayer_parameters(12, unit_scales, 0, 0, 0, 1.0);
    ASSERT_EQ(bayer_current_base_size, 4096);
    for (int order = 0; order < 4; ++order) {
        auto m = random_mosaic<unsigned short>(16, 6, order, 4095, 99u + order);
        std::vector<unsigned char> dst(16 * 6 * 3, kUntouched);
        EXPECT_EQ(convert_bayer_image_16_BGR(m.s.data(), 16, 6, 16, dst.data(), order, 12), 0);
        expect_converted(m, dst, 4);
    }
}

// Each runs in a fresh process, since tables are built once per process.
bool flat_mosaic_without_parameters_stays_flat() {
    std::vector<unsigned char> flat(8 * 4, 100), dst(8 * 4 * 3, 0);
    convert_bayer_image_8_BGR(flat.data(), 8, 4, 8, dst.data(), 0);
    bool ok = bayer_current_base_size == 256;
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 4 * 3; ++j)
            ok = ok && dst[k * 24 + j] == 100;
    return ok;
}

bool tables_handed_out_are_used_as_filled() {
    unsigned char *r = nullptr, *g = nullptr, *b = nullptr;
    get_bayer_luts(&r, &g, &b);
    if (bayer_current_base_size != 256 || !r || !g || !b) return false;
    for (int i = 0; i < 256; ++i) {
        r[i] = 1;
        g[i] = 2;
        b[i] = 3;
    }
    std::vector<unsigned char> flat(8 * 4, 7), dst(8 * 4 * 3, 0);
    convert_bayer_image_8_BGR(flat.data(), 8, 4, 8, dst.data(), 0);
    return dst[0] == 3 && dst[1] == 2 && dst[2] == 1;
}

// The threadsafe style runs the child from a fresh start of this program, whatever tables
// earlier tests of the run built.
TEST(BayerTest, ConversionWithoutParametersBuildsIdentityTables) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(flat_mosaic_without_parameters_stays_flat() ? 0 : 1),
                testing::ExitedWithCode(0), "");
}

TEST(BayerTest, ANegativeOrderTakesThePhaseOfTheLastParameters) {
    auto m = random_mosaic<unsigned char>(12, 6, 3, 255, 5);
    std::vector<unsigned char> by_order(12 * 6 * 3, 0), by_globals(12 * 6 * 3, 0);
    set_bayer_parameters(8, unit_scales, 0, 1, 1, 1.0);
    convert_bayer_image_8_BGR(m.s.data(), 12, 6, 12, by_globals.data(), -1);
    set_bayer_parameters(8, unit_scales, 0, 0, 0, 1.0);
    convert_bayer_image_8_BGR(m.s.data(), 12, 6, 12, by_order.data(), 3);
    EXPECT_EQ(by_globals, by_order);
}

TEST(BayerTest, DepthEightConvertsTheSixteenBitBufferAsBytes) {
    set_bayer_parameters(8, unit_scales, 0, 0, 0, 1.0);
    auto m = random_mosaic<unsigned short>(8, 8, 0, 65535, 3);
    std::vector<unsigned char> as16(8 * 8 * 3, 1), as8(8 * 8 * 3, 1);
    convert_bayer_image_16_BGR(m.s.data(), 8, 8, 8, as16.data(), 2, 8);
    convert_bayer_image_8_BGR(reinterpret_cast<unsigned char *>(m.s.data()), 8, 8, 8, as8.data(),
                              2);
    EXPECT_EQ(as16, as8);
}

TEST(BayerTest, SamplesPastTheTablesTakeTheirLastEntry) {
    // 16-bit data through 8-bit tables: the tables are not read past their end.
    set_bayer_parameters(8, unit_scales, 0, 0, 0, 0.5);
    std::vector<unsigned short> bright(8 * 4, 60000);
    std::vector<unsigned char> dst(8 * 4 * 3, 0);
    convert_bayer_image_16_BGR(bright.data(), 8, 4, 8, dst.data(), 0, 16);
    EXPECT_EQ(bayer_current_base_size, 256) << "tables already built are kept";
    for (int j = 0; j < 12; ++j)
        EXPECT_EQ(dst[j], dax_green_lut[255]);
}

TEST(BayerTest, TablesFoldBlackLevelScaleAndGamma) {
    double scales[3] = {2.0, 1.0, 0.5};
    set_bayer_parameters(8, scales, 10, 1, 0, 1.0);
    EXPECT_EQ(bayer_red_first, 1);
    EXPECT_EQ(bayer_green_first, 0);
    EXPECT_EQ(bayer_rgb_scale[0], 2.0);
    for (int i = 0; i <= 10; ++i)
        EXPECT_EQ(dax_green_lut[i], 0) << "at or below the black level";
    EXPECT_EQ(dax_green_lut[110], 100);
    EXPECT_EQ(dax_red_lut[110], 200);
    EXPECT_EQ(dax_red_lut[200], 255) << "saturates";
    EXPECT_EQ(dax_blue_lut[110], 50);

    std::vector<unsigned char> gamma0, gamma1;
    set_bayer_parameters(8, unit_scales, 0, 0, 0, 0.0);
    gamma0.assign(dax_green_lut, dax_green_lut + 256);
    set_bayer_parameters(8, unit_scales, 0, 0, 0, 1.0);
    gamma1.assign(dax_green_lut, dax_green_lut + 256);
    EXPECT_EQ(gamma0, gamma1) << "gamma 0 counts as 1";
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(gamma1[i], i) << "identity";

    set_bayer_parameters(8, unit_scales, 0, 0, 0, 2.0);
    EXPECT_EQ(dax_green_lut[64], 127) << "255 * sqrt(64 / 255), truncated";
    EXPECT_EQ(byte_gamma_function(0, 64, 1.0, 2.0), 127);
    EXPECT_EQ(byte_gamma_function(10, 5, 1.0, 1.0), 0);
    EXPECT_EQ(byte_gamma_function(0, 200, 2.0, 1.0), 255);

    set_bayer_parameters(12, unit_scales, 0, 0, 0, 1.0);
    EXPECT_EQ(bayer_current_base_size, 4096);
    EXPECT_EQ(dax_green_lut[4095], 255);
    EXPECT_EQ(dax_green_lut[160], 10) << "a 12-bit table maps i to i / 16";
}

TEST(BayerTest, TheApplicationsOwnTablesAreUsedAsTheyAre) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(tables_handed_out_are_used_as_filled() ? 0 : 1),
                testing::ExitedWithCode(0), "");
}

// Every level of loops this processor runs against the plain loop, bit for bit: identity,
// gamma and black-level tables; 8-bit, 12-bit and 14-bit words, and words past the tables' end.
TEST(BayerTest, FastLoopsMatchThePlainLoopBitForBit) {
    struct Case {
        int bits, black, max_sample;
        double gamma;
    } cases[] = {{8, 0, 255, 1.0},    {8, 12, 255, 2.2},   {12, 0, 4095, 1.0},
                 {12, 0, 65535, 1.0}, {14, 0, 65535, 1.0}, {12, 3, 4095, 0.7}};
    int sizes[][2] = {{256, 6}, {70, 5}, {100, 4}, {33, 3}, {64, 4}};
    simdtest::each_fast_level([&](simdtest::Level level) {
        for (const Case &k : cases) {
            set_bayer_parameters(k.bits, unit_scales, k.black, 0, 0, k.gamma);
            for (auto [w, h] : sizes) {
                for (int order = 0; order < 4; ++order) {
                    std::vector<unsigned char> plain(static_cast<size_t>(w) * h * 3, kUntouched);
                    std::vector<unsigned char> fast = plain;
                    uint32_t seed = static_cast<uint32_t>(k.bits * 1000 + w * 10 + order);
                    auto run = [&](std::vector<unsigned char> &dst) {
                        if (k.bits == 8) {
                            auto m = random_mosaic<unsigned char>(w, h, order, k.max_sample, seed);
                            convert_bayer_image_8_BGR(m.s.data(), w, h, w, dst.data(), order);
                        } else {
                            auto m = random_mosaic<unsigned short>(w, h, order, k.max_sample, seed);
                            convert_bayer_image_16_BGR(m.s.data(), w, h, w, dst.data(), order,
                                                       k.bits);
                        }
                    };
                    {
                        simdtest::Pinned pinned(simdtest::Level::Plain);
                        run(plain);
                    }
                    {
                        simdtest::Pinned pinned(level);
                        run(fast);
                    }
                    ASSERT_EQ(fast, plain) << k.bits << " bits, gamma " << k.gamma << ", " << w
                                           << "x" << h << ", order " << order;
                }
            }
        }
    });
}

TEST(BayerTest, RowScalesAreKeptOnly) {
    set_bayer_even_odd_row_scale(0.5, 1.5);
    clear_bayer_parameters();
    EXPECT_EQ(bayer_even_row_scale, 0.5);
    EXPECT_EQ(bayer_odd_row_scale, 1.5);
}

} // namespace
