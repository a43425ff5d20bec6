// Post-processing at the edges: small worked examples of each routine family with their known
// answers, what odd heights and field offsets leave alone, and a sweep of every method over
// tiny and odd sizes in buffers of exactly the method's raw and output sizes, so that any read
// or write outside them shows under AddressSanitizer.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "libdax.h"
#include "raw_sizes.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Words = std::vector<unsigned short>;

TEST(PostProcExamples, TwoTapsInALine) {
    // Each source byte equals its index, so the expected lists read as the sample number that
    // lands on each pixel.
    Bytes src = {0, 1, 2, 3, 4, 5, 6, 7}, dst(8);
    // Even samples run forward from the left edge, odd ones backward from the right: sample 1
    // lands on pixel 7, sample 3 on pixel 6.
    ASSERT_EQ(deIntlv_inv_rt_8(src.data(), 8, 1, dst.data()), 0);
    EXPECT_EQ(dst, (Bytes{0, 2, 4, 6, 7, 5, 3, 1}));
    // Here the odd samples run forward too, from the middle: sample 1 lands on pixel 8 / 2 = 4.
    ASSERT_EQ(deIntlv_2ch_even_rt_8(src.data(), 8, 1, dst.data()), 0);
    EXPECT_EQ(dst, (Bytes{0, 2, 4, 6, 1, 3, 5, 7}));
    // Both taps start at the middle and run outward: sample 0 lands on pixel 3, sample 1 on pixel
    // 4.
    ASSERT_EQ(deIntlv_InOut8(src.data(), 8, 1, dst.data()), 0);
    EXPECT_EQ(dst, (Bytes{6, 4, 2, 0, 1, 3, 5, 7}));
    // In place, as the colour form runs it.
    ASSERT_EQ(deIntlv_inv_rt_8(src.data(), 8, 1, src.data()), 0);
    // Pixel 1 receives sample 2 while sample 1 still has to reach pixel 7, so the routine must not
    // lose samples it has yet to move.
    EXPECT_EQ(src, (Bytes{0, 2, 4, 6, 7, 5, 3, 1}));
}

TEST(PostProcExamples, PackedPixels) {
    // Two 12-bit pixels share three bytes, and the middle one holds both top nibbles: the high
    // nibble 3 joins 0x12 to give 0x312, the low nibble 4 joins 0x56 to give 0x456.
    Bytes pair = {0x12, 0x34, 0x56};
    Words out(2);
    ASSERT_EQ(deIntlv_2ch_24_12(pair.data(), 2, 1, out.data()), 0);
    EXPECT_EQ(out, (Words{0x312, 0x456}));
    ASSERT_EQ(deIntlv_2ch_inv_rt_24_12(pair.data(), 2, 1, out.data()), 0);
    EXPECT_EQ(out, (Words{0x456, 0x312}));

    // Eight bytes carry the upper eight bits of the pixels, and the last two bytes carry the low
    // bit pairs, lowest pair first. 0xE4 is 11 10 01 00, so the pairs are 0, 1, 2, 3 and the
    // pixels 1 * 4 + 0 to 1 * 4 + 3. The 8-bit form drops the pairs.
    Bytes group = {1, 1, 1, 1, 1, 1, 1, 1, 0xE4, 0xE4};
    Words ten(8);
    ASSERT_EQ(deIntlv_10bit_8tap_packed(group.data(), 8, 1, ten.data()), 0);
    EXPECT_EQ(ten, (Words{4, 5, 6, 7, 4, 5, 6, 7}));
    Bytes upper(8);
    ASSERT_EQ(deIntlv_10bit_8tap_to_8bit(group.data(), 8, 1, upper.data()), 0);
    EXPECT_EQ(upper, Bytes(8, 1));

    // A set bit becomes 255. Bit 7 is the first pixel for msb7 and the last one for msb0.
    Bytes bit = {0x80}, pixels(8);
    ASSERT_EQ(deIntlv_1_8_msb7(bit.data(), 8, 1, pixels.data()), 0);
    EXPECT_EQ(pixels, (Bytes{255, 0, 0, 0, 0, 0, 0, 0}));
    ASSERT_EQ(deIntlv_1_8_msb0(bit.data(), 8, 1, pixels.data()), 0);
    EXPECT_EQ(pixels, (Bytes{0, 0, 0, 0, 0, 0, 0, 255}));

    Bytes bgr = {1, 2, 3}, rgb(3);
    ASSERT_EQ(pp_bgr_2_rgb(bgr.data(), 1, 1, rgb.data(), nullptr), 0);
    EXPECT_EQ(rgb, (Bytes{3, 2, 1}));
}

TEST(PostProcExamples, FourBandsStartAtMultiplesOfTheBandWidth) {
    Bytes src(16), dst(16);
    for (int i = 0; i < 16; ++i)
        src[i] = static_cast<unsigned char>(i);
    // Sample i goes to band i % 4 at offset i / 4. With bands of 16 / 4 = 4 pixels, sample 6 lands
    // on 2 * 4 + 1 = 9.
    ASSERT_EQ(deIntlv_dalsa_4ch_8(src.data(), 16, 1, dst.data()), 0);
    EXPECT_EQ(dst, (Bytes{0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15}));
}

TEST(PostProcExamples, HiLoLinesFillTheRowsFromTheBottom) {
    // No source word is 0, so a pixel the routine fails to write would show in the zeroed output.
    Words src = {1, 2, 3, 4, 5, 6, 7, 8}, dst(8, 0);
    ASSERT_EQ(deIntlv_HiLo_Line16(src.data(), 4, 2, dst.data()), 0);
    EXPECT_EQ(dst, src) << "line 1 is the last row, all of it";
}

// Odd heights: the line-pair methods leave the row no chunk reaches as it was.
TEST(PostProcExamples, LinePairsLeaveTheOddRowAlone) {
    // The source values stop at 14, so 0xEE can only be a byte that was never written.
    constexpr unsigned char kOld = 0xEE;
    Bytes src(3 * 5), expected_es10(3 * 5), expected_tb(3 * 5);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = static_cast<unsigned char>(i);
    Bytes dst(15, kOld);
    // Five rows make two pairs, which fill rows 0 to 3. The even samples of the first six go to
    // row 0.
    ASSERT_EQ(deIntlv_ES10_8(src.data(), 3, 5, dst.data()), 0);
    EXPECT_EQ(Bytes(dst.begin() + 12, dst.end()), Bytes(3, kOld)) << "row 4";
    EXPECT_EQ(Bytes(dst.begin(), dst.begin() + 3), (Bytes{0, 2, 4}));
    dst.assign(15, kOld);
    // The pairs work inward from the outer rows, so the middle row is the one left over. The odd
    // samples of the first chunk form row 4.
    ASSERT_EQ(deIntlv_TopBottom8(src.data(), 3, 5, dst.data()), 0);
    EXPECT_EQ(Bytes(dst.begin() + 6, dst.begin() + 9), Bytes(3, kOld)) << "row 2";
    EXPECT_EQ(Bytes(dst.begin() + 12, dst.end()), (Bytes{1, 3, 5}));
}

TEST(PostProcExamples, FieldMerge) {
    constexpr unsigned char kOld = 0xEE;
    Bytes raw = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    Bytes dst(4 * 5, kOld);
    // Each field supplies 5 / 2 = 2 rows, placed alternately, so row 4 has no source and keeps its
    // old bytes.
    ASSERT_EQ(deIntlv_merge_fields(raw.data(), raw.data() + 4, 2, 5, 8, dst.data(), 0), 0);
    Bytes expected = {1, 2, 5, 6, 3, 4, 7, 8};
    expected.resize(10, kOld);
    EXPECT_EQ(Bytes(dst.begin(), dst.begin() + 10), expected) << "rows 0-3 only";

    // A first field one pixel late: a zero, then its stream; the second field unshifted.
    Words fields = {1, 2, 3, 4, 0, 11, 12, 13, 14, 15, 16};
    // Two rows of three take six pixels: the inserted zero and five words. That is why the second
    // field starts at word 5.
    Words out(4 * 3, 0xEEEE);
    ASSERT_EQ(deIntlv_merge_fields(reinterpret_cast<unsigned char *>(fields.data()),
                                   reinterpret_cast<unsigned char *>(fields.data() + 5), 3, 4, 12,
                                   reinterpret_cast<unsigned char *>(out.data()), 1),
              0);
    EXPECT_EQ(out, (Words{0, 1, 2, 11, 12, 13, 3, 4, 0, 14, 15, 16}));
    // A field here is one row of two pixels, so a shift of 3 does not fit, and a negative one is
    // refused as well.
    EXPECT_EQ(deIntlv_merge_fields(raw.data(), raw.data(), 2, 2, 8, dst.data(), 3), -1);
    EXPECT_EQ(deIntlv_merge_fields(raw.data(), raw.data(), 2, 2, 8, dst.data(), -1), -1);
}

// What a method reads and writes for a width x height image, in bytes.
struct Method {
    // The two sizes are bytes per pixel. An in_bytes of 0 marks codes whose raw size is not given
    // as whole bytes per pixel; raw_size receives the code as well. A code may appear at several
    // depths, as 6 does at 8, 12 and 24 bits.
    int code, extdepth, depth;
    size_t in_bytes, out_bytes;
};

const Method kMethods[] = {
    {4, 8, 8, 1, 1},    {49, 8, 24, 1, 3},  {8, 12, 12, 2, 2}, {38, 12, 12, 2, 2},
    {44, 12, 12, 2, 2}, {6, 8, 8, 1, 1},    {6, 12, 12, 2, 2}, {6, 24, 24, 3, 3},
    {11, 12, 24, 2, 3}, {9, 8, 24, 1, 3},   {35, 8, 8, 1, 1},  {84, 8, 8, 1, 1},
    {37, 8, 8, 1, 1},   {37, 12, 12, 2, 2}, {73, 8, 24, 1, 3}, {73, 12, 24, 2, 3},
    {58, 8, 8, 1, 1},   {58, 12, 12, 2, 2}, {53, 8, 8, 1, 1},  {53, 12, 8, 1, 1},
    {45, 12, 12, 2, 2}, {46, 12, 12, 2, 2}, {47, 8, 8, 1, 1},  {47, 12, 12, 2, 2},
    {59, 24, 12, 0, 2}, {60, 24, 12, 0, 2}, {61, 8, 8, 0, 1},  {62, 8, 8, 0, 1},
    {63, 24, 24, 3, 3}, {74, 8, 8, 1, 1},   {76, 8, 8, 1, 1},  {85, 12, 12, 2, 2},
    {86, 12, 12, 2, 2}, {88, 12, 12, 2, 2}, {87, 8, 8, 1, 1},  {80, 12, 12, 2, 2},
    {81, 8, 8, 1, 1},   {82, 12, 12, 2, 2}, {83, 8, 8, 1, 1},  {89, 8, 10, 0, 2},
    {90, 8, 8, 0, 1},
};

// new[] of exactly n bytes, even 0: a pointer that must not be dereferenced at all.
std::unique_ptr<unsigned char[]> exact(size_t n, unsigned char fill) {
    // The pointer is non-null even for 0 bytes, so an empty image is not mistaken for a missing
    // buffer.
    std::unique_ptr<unsigned char[]> p(new unsigned char[n]);
    std::memset(p.get(), fill, n);
    return p;
}

TEST(PostProcBadInput, EveryMethodStaysInsideItsBuffersAtAnySize) {
    EXPECT_EQ(sizeof kMethods / sizeof kMethods[0], 41u) << "every row of the table";
    // The widths include 0, odd values and both neighbours of 8, so that groups of two, four or
    // eight pixels are left incomplete.
    const int widths[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 13}, heights[] = {0, 1, 2, 3, 5};
    auto dd = std::make_unique<Dependent>();
    for (const Method &m : kMethods)
        for (int w : widths)
            for (int h : heights) {
                SCOPED_TRACE(testing::Message() << "method " << m.code << " at " << m.extdepth
                                                << " bits, " << w << " x " << h);
                // The record is shared by all combinations, so it is cleared to keep settings of
                // the previous one from leaking in.
                std::memset(dd.get(), 0, sizeof *dd);
                dd->width = w;
                dd->height = h;
                dd->extdepth = m.extdepth;
                dd->depth = m.depth;
                dd->swinterlace = m.code;
                // This is the byte count of h / 2 raw rows, rounded down: 2 bytes, w = 5 and h = 3
                // give 10.
                dd->interlace = static_cast<int>(m.in_bytes) * w * (h / 2);
                dd->n_intlv_taps = 4;
                // The first values are the row's two ends and the two sides of its middle. For w =
                // 0 and w = 1 some become -1, which must not lead to an access before the row.
                dd->intlv_taps[0] = {0, 0, 1, 0, 0, 0, 0};
                dd->intlv_taps[1] = {w - 1, 0, -1, 0, 0, 0, 0};
                dd->intlv_taps[2] = {w / 2, 0, 1, 0, 0, 0, 0};
                dd->intlv_taps[3] = {w / 2 - 1, 0, -1, 0, 0, 0, 0};
                auto raw = exact(raw_size(m.code, m.in_bytes, w, h), 0x5A);
                auto out = exact(m.out_bytes * w * h, 0);
                // Only the return value is checked here, and it must be 0 even for empty images;
                // stray accesses are left to AddressSanitizer.
                EXPECT_EQ(dax_deinterlace(nullptr, dd.get(), raw.get(), out.get()), 0);
            }
}

TEST(PostProcBadInput, NullBuffersAndUnknownMethodsAreRefused) {
    auto dd = std::make_unique<Dependent>();
    dd->width = 8;
    dd->height = 2;
    dd->depth = dd->extdepth = 8;
    Bytes raw(16, 1), dst(16, 0xEE);
    for (int method : {4, 37, 74, 90}) {
        dd->swinterlace = method;
        EXPECT_EQ(dax_deinterlace(nullptr, dd.get(), nullptr, dst.data()), -1) << method;
        EXPECT_EQ(dax_deinterlace(nullptr, dd.get(), raw.data(), nullptr), -1) << method;
    }
    // None of these codes is in kMethods. Unlike a null buffer they return 0, so the return value
    // does not tell a caller that nothing was written; the untouched output does.
    for (int method : {5, 64, 99, -4}) {
        dd->swinterlace = method;
        EXPECT_EQ(dax_deinterlace(nullptr, dd.get(), raw.data(), dst.data()), 0) << method;
        EXPECT_EQ(dst, Bytes(16, 0xEE)) << method;
    }
    EXPECT_EQ(deIntlv_buffers(nullptr, raw.data(), dst.data(), 8, 2), -1);
    // A null last argument gives 0 and no output, whereas the null first argument of
    // deIntlv_buffers gives -1.
    EXPECT_EQ(deintlv_line_taps_8x4(raw.data(), 8, 2, dst.data(), 4, nullptr), 0);
    EXPECT_EQ(dst, Bytes(16, 0xEE));
}

} // namespace
