// Test images and buffer checks: the band, colour-square, gradient and ramp images with their
// phases, the quick-look mosaic expanders, and the checks of counting patterns, toggling bits,
// shifted copies, half swaps and dumps.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <unistd.h>

#include "libdax.h"
#include "support/capture.h"
#include "support/virtual_board.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The mirror image of a band image (rows of width samples): column c of one is column
// width - 1 - c of the other.
template <class T>
bool mirrored(const std::vector<T> &a, const std::vector<T> &b, int width, int rows) {
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < width; ++x)
            if (a[size_t(y * width + x)] != b[size_t(y * width + width - 1 - x)]) return false;
    return true;
}

// Two successive images; the first returned is the one with falling levels (mirror flag 0).
template <class T> std::array<std::vector<T>, 2> two_band_images(int width, int height, int depth) {
    // The 0x5A5A fill, cut to 0x5A for byte images, marks the samples the library leaves
    // unwritten. The buffers are filled through a byte pointer, so width and height count samples,
    // not bytes.
    std::array<std::vector<T>, 2> img;
    for (auto &i : img) {
        i.assign(size_t(width * height), T(0x5A5A));
        dax_dmy_data(reinterpret_cast<unsigned char *>(i.data()), width, height, depth);
    }
    // The first band is one flat level and looks the same mirrored, so the order is judged on the
    // second band, whose halves differ. A depth of 8 at height 64 gives bands of 8 rows, and 12 at
    // height 100 also gives 8. The library carries the mirror flag from call to call, so which
    // image comes first depends on the calls made earlier in the process.
    int band = height / (depth == 8 ? 8 : depth);
    if (img[0][size_t(band * width)] < img[0][size_t(band * width + width - 1)])
        std::swap(img[0], img[1]);
    return img;
}

TEST(TestImageTest, GreyBandsSplitTheRangeAndMirrorOnEveryImage) {
    auto img = two_band_images<unsigned char>(256, 64, 8);
    const Bytes &a = img[0];
    auto at = [&](int y, int x) { return a[size_t(y * 256 + x)]; };
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 256; ++x)
            ASSERT_EQ(at(y, x), 128) << x << "," << y;
    // Each band splits the range more finely: the first is 128 throughout, and this one has two
    // halves at three quarters and one quarter of 256.
    for (int y = 8; y < 16; ++y) {
        EXPECT_EQ(at(y, 0), 192);
        EXPECT_EQ(at(y, 127), 192);
        EXPECT_EQ(at(y, 128), 64);
        EXPECT_EQ(at(y, 255), 64);
    }
    // The eighth band holds 128 levels, each two columns wide: columns 0 and 1 are 255, and
    // columns 254 and 255 are 255 - 2 * 127 = 1.
    for (int y = 56; y < 64; ++y)
        for (int x = 0; x < 256; ++x)
            ASSERT_EQ(at(y, x), 255 - 2 * (x / 2)) << x << "," << y;
    EXPECT_TRUE(mirrored(img[0], img[1], 256, 64));
}

TEST(TestImageTest, DeepBandsLeaveTheRowsBelowTheLastBand) {
    auto img = two_band_images<unsigned short>(64, 100, 12);
    for (int y = 0; y < 8; ++y)
        EXPECT_EQ(img[0][size_t(y * 64)], 2048);
    EXPECT_EQ(img[0][size_t(8 * 64)], 3072);
    EXPECT_EQ(img[0][size_t(8 * 64 + 63)], 1024);
    // Twelve bands of 100 / 12 = 8 rows cover rows 0 to 95. The remainder of the division belongs
    // to no band, so the last four rows must still hold the fill.
    for (int y = 96; y < 100; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(img[0][size_t(y * 64 + x)], 0x5A5A) << y;
    EXPECT_TRUE(mirrored(img[0], img[1], 64, 96));
}

// Three images show each phase once; whichever comes first, they follow in order.
TEST(TestImageTest, ColourSquaresMoveTheirBrightColourEveryImage) {
    const int w = 130, h = 70;
    // The fourth image has to show the first one's phase again, which proves that the cycle is
    // three long.
    std::array<Bytes, 4> img;
    for (auto &i : img) {
        i.assign(size_t(3 * w * h), 0);
        dax_dmy_data(i.data(), w, h, 24);
    }
    auto px = [&](const Bytes &i, int y, int x) {
        const unsigned char *p = &i[size_t(3 * (y * w + x))];
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    using P = std::array<int, 3>;
    const P phase0 = {0xC0, 0x40, 0x40}, phase1 = {0x40, 0x40, 0xC0}, phase2 = {0x40, 0xC0, 0x40};
    const std::array<P, 3> order = {phase0, phase1, phase2};
    int first = 0;
    // The phase lives in the library and earlier tests advance it, so the starting point is looked
    // up rather than assumed. If no phase matches, first ends at 3 and the assertion stops the
    // test before the index is used.
    while (first < 3 && px(img[0], 0, 0) != order[size_t(first)])
        ++first;
    ASSERT_LT(first, 3);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(px(img[size_t(k)], 0, 0), order[size_t((first + k) % 3)]);
    // Image k shows phase (first + k) % 3, so phase 0 is at k = (3 - first) % 3. With first = 2,
    // that is image 1.
    const Bytes &p0 = img[size_t((3 - first) % 3)];
    // Squares are 64 pixels a side, and a step right or down goes one place back in the order:
    // phase 0, then 2, then 1. Row 69, column 129 lies one square down and two across, three steps
    // in all, which returns to phase 0.
    EXPECT_EQ(px(p0, 0, 64), phase2) << "the square to the right";
    EXPECT_EQ(px(p0, 64, 0), phase2) << "the square below";
    EXPECT_EQ(px(p0, 64, 64), phase1);
    EXPECT_EQ(px(p0, 63, 63), phase0);
    EXPECT_EQ(px(p0, 69, 129), phase0) << "squares wrap after three";
}

TEST(TestImageTest, OldColourGradients) {
    // Depth 24 draws colour squares without this variable, so it must be set before the first
    // image is made and stay set for all three.
    ScopedEnv old("OLDCOLOR", "1");
    const int w = 300, h = 5;
    std::array<Bytes, 3> img;
    for (auto &i : img) {
        i.assign(size_t(3 * w * h), 0);
        dax_dmy_data(i.data(), w, h, 24);
    }
    auto bytes = [&](const Bytes &i, int y, int x) {
        const unsigned char *p = &i[size_t(3 * (y * w + x))];
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    // Row 3, column 290: c = 290 -> 34, r = 3, m = 146.
    const std::array<std::array<int, 3>, 3> phases = {
        std::array<int, 3>{34, 3, 146}, {146, 34, 3}, {3, 146, 34}};
    // The values 34, 3 and 146 all differ, so this one pixel identifies the phase. From each phase
    // to the next they rotate one byte to the right.
    int first = 0;
    while (first < 3 && bytes(img[0], 3, 290) != phases[size_t(first)])
        ++first;
    ASSERT_LT(first, 3);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(bytes(img[size_t(k)], 3, 290), phases[size_t((first + k) % 3)]);
}

TEST(TestImageTest, RampMovesFromByteToByte) {
    const int w = 300, h = 2;
    std::array<std::vector<uint32_t>, 4> img;
    for (auto &i : img) {
        // Filling with ones shows that the zero bytes of the ramp are really written and not left
        // over.
        i.assign(size_t(w * h), 0xFFFFFFFF);
        dax_dmy_data(reinterpret_cast<unsigned char *>(i.data()), w, h, 32);
    }
    // Finds the byte carrying the ramp from the last pixel of the first row, where the value is
    // 299 % 256 = 43 and cannot be confused with the zeros in the other bytes. The fourth byte is
    // not searched, because the ramp visits only the first three.
    auto byte_of = [](const std::vector<uint32_t> &i) {
        const auto *p = reinterpret_cast<const unsigned char *>(i.data());
        for (int b = 0; b < 3; ++b)
            if (p[4 * 299 + b] == 299 % 256) return b;
        return -1;
    };
    int first = byte_of(img[0]);
    ASSERT_GE(first, 0);
    for (int k = 0; k < 4; ++k) {
        int b = (first + k) % 3;
        EXPECT_EQ(byte_of(img[size_t(k)]), b);
        // The offset w + x reads the second row, so the ramp is checked to restart at 0 on every
        // row, as well as to wrap from 255 to 0 at column 256.
        const auto *p = reinterpret_cast<const unsigned char *>(img[size_t(k)].data());
        for (int x = 0; x < w; ++x)
            for (int i = 0; i < 4; ++i)
                ASSERT_EQ(p[4 * (w + x) + i], i == b ? x % 256 : 0) << k << ": " << x;
    }
}

// Depths without a pattern write nothing and leave every phase where it was.
TEST(TestImageTest, OtherDepthsWriteNothing) {
    Bytes before(3 * 64 * 8, 0), after(3 * 64 * 8, 0);
    dax_dmy_data(before.data(), 64, 8, 24);
    for (int depth : {0, 7, 17, 20, 31, 33}) {
        Bytes buf(3 * 64 * 8, 0x11);
        dax_dmy_data(buf.data(), 64, 8, depth);
        EXPECT_EQ(buf, Bytes(3 * 64 * 8, 0x11)) << depth;
    }
    // All three calls draw into the same buffer and only the last image is compared. Starting from
    // the phase after that of the first image, the third call comes round to the same phase again.
    dax_dmy_data(after.data(), 64, 8, 24);
    dax_dmy_data(after.data(), 64, 8, 24);
    dax_dmy_data(after.data(), 64, 8, 24);
    EXPECT_EQ(before, after) << "three colour images later the phase is back where it was";
}

TEST(QuickLookTest, HalfSizeAveragesTheCellsTwoGreens) {
    // A width of 512 selects the half-size mode: two rows of 1024 samples make one row of 512
    // pixels, each from a cell of two by two samples. The first cell gives (200 + 250) / 2 = 225
    // for its green.
    Bytes in(1024 * 2, 0), out(512 * 3, 0);
    in[0] = 10;     // A
    in[1] = 200;    // B, top
    in[1024] = 250; // B, bottom
    in[1025] = 30;  // C
    // The two greens add up to 510, which does not fit a byte, so the sum has to be formed in a
    // wider type before it is halved.
    in[1022] = 255; // the last cell: its greens do not overflow
    in[1023] = 255;
    in[2046] = 255;
    in[2047] = 1;
    exp2_image(in.data(), 512, 1, out.data());
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 3), (Bytes{10, 225, 30}));
    EXPECT_EQ(Bytes(out.end() - 3, out.end()), (Bytes{255, 255, 1}));
}

// Full size: every pixel takes A, B and C of its cell from the nearest samples; the last two
// rows are not written.
TEST(QuickLookTest, FullSizeGivesEveryPixelItsCellsColours) {
    const int w = 6, h = 6;
    Bytes in(size_t(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            in[size_t(y * w + x)] =
                static_cast<unsigned char>(y % 2 == 0 ? (x % 2 == 0 ? 100 : 150) + y + x / 2
                                                      : (x % 2 == 0 ? 150 : 50) + y + x / 2);
    Bytes out(size_t(3 * w * h), 0xEE);
    EXPECT_EQ(exp2_image(in.data(), w, h, out.data()), 0);
    auto px = [&](int y, int x) {
        const unsigned char *p = &out[size_t(3 * (y * w + x))];
        return Bytes{p[0], p[1], p[2]};
    };
    auto s = [&](int y, int x) { return in[size_t(y * w + x)]; };
    for (int k = 0; k < 2; ++k) {
        int r = 2 * k;
        for (int x = 0; x < w; x += 2) {
            EXPECT_EQ(px(r, x), (Bytes{s(r, x), s(r + 1, x), s(r + 1, x + 1)}));
            EXPECT_EQ(px(r, x + 1), (Bytes{s(r, x), s(r, x + 1), s(r + 1, x + 1)}));
            EXPECT_EQ(px(r + 1, x), (Bytes{s(r, x), s(r + 1, x), s(r + 1, x + 1)}));
            // The lower right pixel takes A and B from the cell below, in row r + 2, and only C
            // from its own. For the last cell row, r = 4, that would be row 6 of a six-row image,
            // which is why the last two rows stay unwritten.
            EXPECT_EQ(px(r + 1, x + 1), (Bytes{s(r + 2, x), s(r + 2, x + 1), s(r + 1, x + 1)}));
        }
    }
    for (int y = 4; y < 6; ++y)
        for (int x = 0; x < w; ++x)
            EXPECT_EQ(px(y, x), (Bytes{0xEE, 0xEE, 0xEE}));
}

// An odd width leaves its last column as it was instead of reading into the next row.
TEST(QuickLookTest, OddWidthsStayInsideTheirRows) {
    Bytes in(5 * 4, 9), out(3 * 5 * 4, 0xEE);
    exp2_image(in.data(), 5, 4, out.data());
    // Width 5 holds two whole cells, so pixel 3 is the last one written in the row and pixel 4
    // keeps its fill.
    EXPECT_EQ(out[3 * 3], 9);
    EXPECT_EQ(out[3 * 4], 0xEE);
    Bytes dual_out(3 * 5 * 4, 0xEE);
    exp2dual_image(in.data(), 5, 4, dual_out.data());
    EXPECT_EQ(dual_out, out) << "widths other than 512 expand as the full-size mode";
}

TEST(QuickLookTest, TwoChannelCellsAreFourConsecutiveBytes) {
    // A row is 512 cells of four bytes, 2048 in all. The first and last bytes of a cell pass
    // through and the middle two are averaged: (200 + 250) / 2 = 225.
    Bytes in(2048 * 2, 0), out(512 * 2 * 3, 0);
    const unsigned char cell[4] = {7, 200, 250, 9};
    std::copy(cell, cell + 4, in.begin() + 2048 + 4 * 5); // row 1, pixel 5
    exp2dual_image(in.data(), 512, 2, out.data());
    EXPECT_EQ(Bytes(out.begin() + 3 * (512 + 5), out.begin() + 3 * (512 + 6)), (Bytes{7, 225, 9}));
}

// An element is good when it is its predecessor plus one in its own width. The first has no
// predecessor and the last is not examined, so n elements give n - 2 comparisons and two elements
// give none. One wrong value usually counts twice, because its successor is compared with it: in
// 0, 1, 7, 3 both the 7 and the 3 fail.
TEST(BufferCheckTest, CountingChecksWrapAndSkipTheLastElement) {
    Bytes counting(258);
    for (size_t i = 0; i < counting.size(); ++i)
        counting[i] = static_cast<unsigned char>(i);
    EXPECT_EQ(chkbuf(counting.data(), 258, 0, 0), 0) << "255 is followed by 0";
    Bytes last_wrong = {1, 2, 3, 99};
    EXPECT_EQ(chkbuf(last_wrong.data(), 4, 0, 0), 0);
    Bytes three = {1, 5, 9};
    EXPECT_EQ(chkbuf(three.data(), 3, 0, 0), 1) << "only element 1 is examined";
    EXPECT_EQ(chkbuf(three.data(), 2, 0, 0), 0);
    Bytes two_bad = {0, 1, 7, 3, 4, 5};
    EXPECT_EQ(chkbuf(two_bad.data(), 6, 0, 0), 2) << "the bad element and the one after it";

    std::vector<unsigned short> words = {0xFFFE, 0xFFFF, 0, 1, 5, 6};
    EXPECT_EQ(chkbuf_short(words.data(), 6, 0, 0), 1);
    std::vector<uint64_t> longs = {~0ull - 1, ~0ull, 0, 1, 2};
    EXPECT_EQ(chkbuf_long(longs.data(), 5, 0, 0), 0);
    // The low 32 bits of this value are still the expected 0, so only a comparison of all 64 bits
    // finds the mismatch.
    longs[2] = 1ull << 40;
    EXPECT_EQ(chkbuf_long(longs.data(), 5, 0, 0), 2);
}

// Standard input holding one line for one scope, for the checks that wait for the operator.
class ScopedInputLine {
  public:
    // The real standard input is kept as a duplicate so that the destructor can put it back. One
    // newline fits in the pipe without a reader, and closing the write end makes any further read
    // meet the end of input instead of blocking.
    ScopedInputLine() : saved_(dup(STDIN_FILENO)) {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        EXPECT_EQ(write(fds[1], "\n", 1), 1);
        close(fds[1]);
        dup2(fds[0], STDIN_FILENO);
        close(fds[0]);
        // The stream may still remember an end of input from before the switch, which would make
        // reads fail without looking at the new descriptor.
        std::clearerr(stdin);
    }
    ~ScopedInputLine() {
        dup2(saved_, STDIN_FILENO);
        close(saved_);
        std::clearerr(stdin);
    }
    ScopedInputLine(const ScopedInputLine &) = delete;
    ScopedInputLine &operator=(const ScopedInputLine &) = delete;

  private:
    int saved_;
};

// Verbose: the first mismatch, a dump that stays inside a buffer shorter than a dump, and
// the operator's prompt.
TEST(BufferCheckTest, VerboseCheckReportsTheFirstMismatchOnly) {
    ScopedInputLine operator_answers;
    // Four elements fail: the 9 at offset 4, the 5 after it, the 0 at offset 9 and the 10 after
    // that. The return value counts them all although only the first is printed. The twelve bytes
    // dump as three little-endian words, so 0, 1, 2, 3 reads 03020100.
    Bytes buf = {0, 1, 2, 3, 9, 5, 6, 7, 8, 0, 10, 11};
    CaptureStream out(stdout);
    EXPECT_EQ(chkbuf(buf.data(), 12, 7, 1), 4);
    std::string log = out.finish();
    EXPECT_NE(log.find("offset 4 in buffer 7 was 09, s/b 04\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("offset 9"), std::string::npos) << "only the first is reported";
    EXPECT_NE(log.find("\n0 -\t03020100 07060509 0b0a0008 \n"), std::string::npos) << log;
    EXPECT_NE(log.find("first error - hit cr to continue"), std::string::npos);

    std::vector<unsigned short> words = {1, 2, 4, 4};
    // Each pipe holds a single newline, so the second prompt gets one of its own. The objects are
    // destroyed in reverse order, which brings back the first pipe and then the real input.
    ScopedInputLine again;
    CaptureStream words_out(stdout);
    chkbuf_short(words.data(), 4, 0, 1);
    EXPECT_NE(words_out.finish().find("offset 2 in buffer 0x"), std::string::npos);
}

// The functions take no length, so each buffer must be as long as its function reads. Counting in
// steps of 8 flips bit 3 at every element and bit 4 only at every second one, hence the answer 3.
TEST(BufferCheckTest, MostTogglingBitIsTheCountersLowest) {
    std::vector<uint32_t> w32(32769);
    for (size_t i = 0; i < w32.size(); ++i)
        w32[i] = static_cast<uint32_t>(8 * i);
    EXPECT_EQ(bitoffset32(w32.data()), 3);
    Bytes b(257);
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = static_cast<unsigned char>(i << 2);
    EXPECT_EQ(bitoffset(b.data()), 2);
    std::vector<uint64_t> w64(16385);
    for (size_t i = 0; i < w64.size(); ++i)
        w64[i] = uint64_t(i) << 40;
    EXPECT_EQ(bitoffset64(w64.data()), 40);
    // Constant data gives 0, the same answer as a counter whose lowest bit is bit 0, so a caller
    // cannot tell the two apart by the result.
    std::fill(w64.begin(), w64.end(), 77);
    EXPECT_EQ(bitoffset64(w64.data()), 0) << "no bit changes";
}

// The byte and 32-bit copies join each element to the next and shift the pair right, keeping the
// low part: 0x1234 >> 4 ends in 0x23. Shift 0 therefore yields the second element and a full-width
// shift the first. The last element has no partner, so one fewer is written, and byte shifts
// outside 0 to 8 write nothing.
TEST(BufferCheckTest, ShiftedCopies) {
    Bytes src = {0x12, 0x34, 0x56}, dst(3, 0xEE);
    struct ByteCase {
        int shift;
        Bytes out;
    } byte_cases[] = {{0, {0x34, 0x56, 0xEE}},
                      {8, {0x12, 0x34, 0xEE}},
                      {4, {0x23, 0x45, 0xEE}},
                      {9, {0xEE, 0xEE, 0xEE}},
                      {-1, {0xEE, 0xEE, 0xEE}}};
    for (const ByteCase &c : byte_cases) {
        std::fill(dst.begin(), dst.end(), 0xEE);
        cp_shift(src.data(), dst.data(), c.shift, 3);
        EXPECT_EQ(dst, c.out) << c.shift;
    }
    std::vector<uint32_t> s32 = {0x11223344, 0x55667788}, d32(2, 0);
    cp_shift32(s32.data(), d32.data(), 8, 2);
    EXPECT_EQ(d32[0], 0x44556677u);
    cp_shift32(s32.data(), d32.data(), 32, 2);
    EXPECT_EQ(d32[0], 0x11223344u);

    // The 64-bit copy runs the other way: shift 0 copies every word in place, and the bits that
    // leave one word enter the top of the next. It also prints each source and result that break
    // the pattern; a shift by 1 turns the digits 1 into 8.
    std::vector<uint64_t> s64 = {0x1111111111111111, 0x0101010101010101}, d64(2);
    CaptureStream out(stdout);
    cp_shift64(s64.data(), d64.data(), 0, 2);
    EXPECT_EQ(d64, s64);
    cp_shift64(s64.data(), d64.data(), 4, 2);
    EXPECT_EQ(d64[0], 0x0111111111111111u);
    EXPECT_EQ(d64[1], 0x1010101010101010u) << "the bits shifted out of word 0 lead word 1";
    EXPECT_EQ(out.finish(), "") << "a whole nibble's shift keeps the pattern";
    CaptureStream bad(stdout);
    cp_shift64(s64.data(), d64.data(), 1, 2);
    EXPECT_EQ(bad.finish(), "Bad value:  1111111111111111 0888888888888888\n"
                            "Bad value:  0101010101010101 8080808080808080\n");
}

TEST(BufferCheckTest, HalfSwaps) {
    EXPECT_EQ(iswap(0x0000000100000002ull), 0x0000000200000001ull);
    std::vector<uint64_t> w = {0x0000000100000002ull, 0x0000000300000004ull};
    // The length is in bytes and only whole 64-bit words are swapped: 12 / 8 = 1, and the 4 bytes
    // left over stay as they were.
    intswap(w.data(), 12);
    EXPECT_EQ(w[0], 0x0000000200000001ull);
    EXPECT_EQ(w[1], 0x0000000300000004ull) << "12 bytes swap one word";
}

TEST(BufferCheckTest, DumpShowsSixtyFourWordsEightALine) {
    std::vector<uint32_t> buf(128);
    for (size_t i = 0; i < buf.size(); ++i)
        buf[i] = static_cast<uint32_t>(i);
    CaptureStream out(stdout);
    // Offset and size are in bytes. Offset 6 aligns down to 4, which is word 1, and since each
    // word holds its own index the dump must run from 1 to 64.
    dumpblk(buf.data(), 6, 512);
    std::string log = out.finish();
    std::string expected;
    for (int i = 0; i < 64; ++i) {
        char word[16];
        // Labels are byte offsets, so with eight words a line they go 4, 36, 68 and so on.
        if (i % 8 == 0) expected += "\n" + std::to_string(4 + 4 * i) + " -\t";
        std::snprintf(word, sizeof word, "%08x ", 1 + i);
        expected += word;
    }
    EXPECT_EQ(log, expected + "\n") << "offset 6 aligns down to 4";

    CaptureStream end(stdout);
    // A dump covers 64 * 4 = 256 bytes. From 500 it would pass the end of the 512-byte buffer, so
    // it starts at 512 - 256 = 256 instead.
    dumpblk(buf.data(), 500, 512);
    EXPECT_EQ(end.finish().substr(0, 7), "\n256 -\t") << "moved back to end at the buffer's end";
}

} // namespace
