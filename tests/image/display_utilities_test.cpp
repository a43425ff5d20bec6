// Windows, 16-to-8-bit conversions, the automatic stretch and the lookup table: their values
// at the edges, the state they keep between calls, and the table files they read from outside.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "libdax.h"
#include "support/capture.h"
#include "support/virtual_board.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Words = std::vector<unsigned short>;

// Runs the library on buffers of a few samples and compares the results with values that can be
// worked out by hand. The stretch range and the lookup table live inside the library and outlast a
// call, so a test that depends on them sets them first: dvu_wordscale with a last argument of 1
// before one with 0, and an equalisation or a load before dvu_lookup. Messages are checked by
// creating a CaptureStream before the call and searching the text finish() returns. Table files
// for the loader come from write_text, whose ASSERT leaves only the helper, so the calling test
// goes on after a failed open.
void write_text(const std::string &path, const std::string &text) {
    FILE *f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(text.c_str(), f);
    std::fclose(f);
}

TEST(WindowTest, LineTableMatchesThePixelSize) {
    // The rectangle starts at (10, 20) and is 100 x 50, inside a buffer of 640 x 480. Its far
    // edges are inclusive: right is 10 + 100 - 1 = 109 and bottom is 20 + 50 - 1 = 69.
    DvuWin *w = dvu_init_window(nullptr, 10, 20, 100, 50, 640, 480, 16);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(reinterpret_cast<unsigned char *>(w->lines16[1]) - w->data, 1280);
    EXPECT_EQ(w->lines8, nullptr);
    EXPECT_EQ(w->lines24, nullptr);
    EXPECT_EQ(w->right, 109);
    EXPECT_EQ(w->bottom, 69);
    w->lines16[479][639] = 0xBEEF; // the buffer the window made holds every line
    dvu_free_window(w);

    // The depths sit on both sides of each change of sample size: 8 bits still use one byte, 9
    // already use two. At 32 bits a window is made but none of the three line tables, so its
    // line_bytes of 0 is not used.
    struct Case {
        int depth;
        bool l8, l16, l24;
        long line_bytes;
    } cases[] = {{1, true, false, false, 7},   {8, true, false, false, 7},
                 {9, false, true, false, 14},  {16, false, true, false, 14},
                 {24, false, false, true, 21}, {32, false, false, false, 0}};
    for (const Case &c : cases) {
        DvuWin *v = dvu_init_window(nullptr, 0, 0, 7, 3, 7, 3, c.depth);
        ASSERT_NE(v, nullptr) << c.depth;
        EXPECT_EQ(v->lines8 != nullptr, c.l8) << c.depth;
        EXPECT_EQ(v->lines16 != nullptr, c.l16) << c.depth;
        EXPECT_EQ(v->lines24 != nullptr, c.l24) << c.depth;
        if (c.l8) {
            EXPECT_EQ(v->lines8[2] - v->data, 2 * c.line_bytes);
        }
        if (c.l24) {
            EXPECT_EQ(v->lines24[2] - v->data, 2 * c.line_bytes);
        }
        dvu_free_window(v);
    }
}

TEST(WindowTest, ResetMovesTheRectangleAndTheLinesFollowANewBuffer) {
    Bytes a(4 * 3), b(4 * 3);
    DvuWin *w = dvu_init_window(a.data(), 0, 0, 4, 3, 4, 3, 8);
    ASSERT_NE(w, nullptr);
    // The new rectangle is given as left, top, width, height, so right is 1 + 2 - 1 = 2 and bottom
    // is 2 + 1 - 1 = 2.
    dvu_reset_window(w, b.data(), 1, 2, 2, 1);
    EXPECT_EQ(w->data, b.data());
    EXPECT_EQ(w->lines8[2], b.data() + 8);
    EXPECT_EQ(w->left, 1);
    EXPECT_EQ(w->top, 2);
    EXPECT_EQ(w->right, 2);
    EXPECT_EQ(w->bottom, 2);
    dvu_reset_window(w, nullptr, 0, 0, 1, 1);
    EXPECT_EQ(w->data, b.data()) << "no buffer given keeps the one it has";
    // Both buffers belong to the vectors, so freeing the window must leave them alone or they
    // would be released twice.
    EXPECT_EQ(dvu_free_window(w), 0);
    // Null counts as success, which lets callers free the result of a failed creation without a
    // test.
    EXPECT_EQ(dvu_free_window(nullptr), 0);
}

TEST(WindowTest, ImpossibleWindowsAreRefused) {
    CaptureStream err(stderr);
    // One argument is wrong in each call: a negative pitch, a negative left edge, then depths of 0
    // and 33, just outside the 1 to 32 that the line table test accepts.
    EXPECT_EQ(dvu_init_window(nullptr, 0, 0, 4, 4, -4, 4, 8), nullptr);
    EXPECT_EQ(dvu_init_window(nullptr, -1, 0, 4, 4, 4, 4, 8), nullptr);
    EXPECT_EQ(dvu_init_window(nullptr, 0, 0, 4, 4, 4, 4, 0), nullptr);
    EXPECT_EQ(dvu_init_window(nullptr, 0, 0, 4, 4, 4, 4, 33), nullptr);
    EXPECT_NE(err.finish().find("dvu_init_window: no window"), std::string::npos);
}

TEST(WordConversionTest, ShiftsKeepTheTopEightSignificantBits) {
    Words in = {0x0ABC, 0x0FFF, 0x03FF, 0x00FF};
    Bytes out(4);
    // Twelve significant bits mean a shift right by 4: 0x0ABC becomes 0xAB. The count of 1 leaves
    // the rest of the output untouched.
    dvu_word2byte(in.data(), out.data(), 1, 12);
    EXPECT_EQ(out[0], 0xAB);
    // Ten bits need a shift by 2, so the full-scale 0x03FF becomes 0xFF.
    ten2one(in.data() + 2, out.data(), 1);
    EXPECT_EQ(out[0], 0xFF);
    dvu_word2byte(in.data() + 3, out.data(), 1, 8);
    EXPECT_EQ(out[0], 0xFF) << "8 bits need no shift";
    dvu_word2byte(in.data() + 3, out.data(), 1, 4);
    EXPECT_EQ(out[0], 0xFF) << "fewer than 8 bits are not shifted left";
}

// Rows are height rows whatever the input pitch; the output rows have their own pitch.
TEST(WordConversionTest, StridedConversionConvertsEveryRow) {
    const int width = 3, height = 4;
    // Pitch 3 is the packed case; pitch 5 leaves two unused samples a row. Those stay 0xFFFF,
    // which would come out as 0xFF if the conversion walked into the gap.
    for (int in_pitch : {3, 5}) {
        Words in(static_cast<size_t>(in_pitch * height), 0xFFFF);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                in[static_cast<size_t>(y * in_pitch + x)] =
                    static_cast<unsigned short>((10 * y + x) << 4);
        Bytes out(4 * height, 0xEE);
        // Each sample was shifted left by 4, so the 12-bit conversion gives back the small number:
        // 10 * 3 + 2 = 32 is stored as 512 and returns as 32.
        dvu_word2byte_with_stride(in.data(), out.data(), in_pitch, 4, width, height, 12);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                EXPECT_EQ(out[size_t(4 * y + x)], 10 * y + x) << in_pitch << ": " << x << "," << y;
            EXPECT_EQ(out[size_t(4 * y + 3)], 0xEE) << "the output pitch's gap is left alone";
        }
    }
}

TEST(StretchTest, RangeMapsOntoLowToHighAndIsKeptForTheNextImage) {
    Words in = {100, 150, 200};
    Bytes out(3);
    // The final 1 takes the range from this image, 100 to 200. The middle sample maps to 50 * 255
    // / 100 = 127.5 and is cut to 127; the top one lands just under 255 and is cut to 254.
    ASSERT_EQ(dvu_wordscale(in.data(), out.data(), 3, 0, 255, 1), 0);
    EXPECT_EQ(out, (Bytes{0, 127, 254}));
    Words next = {300, 50, 150};
    // The final 0 keeps the range 100 to 200 although this image spans 50 to 300. Values outside
    // it are clamped, so 300 gives 255 and 50 gives 0, while 150 gives 127 as before.
    ASSERT_EQ(dvu_wordscale(next.data(), out.data(), 3, 0, 255, 0), 0);
    EXPECT_EQ(out, (Bytes{255, 0, 127}));
}

TEST(StretchTest, ConstantInputHasNoRange) {
    Words in(8, 77);
    Bytes out(8, 5);
    // Minimum and maximum are both 77, so there is no span to divide by and the call has to fail.
    EXPECT_EQ(dvu_wordscale(in.data(), out.data(), 8, 0, 255, 1), -1);
    EXPECT_EQ(out, Bytes(8, 5)) << "nothing is written";
}

// Samples of all 16 bits index the stretch safely (the sanitizers watch) and stretch as well.
TEST(StretchTest, SixteenBitSamplesStretch) {
    Words in = {0, 65535, 32768, 4096};
    Bytes out(4);
    ASSERT_EQ(dvu_wordscale(in.data(), out.data(), 4, 0, 255, 1), 0);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 254) << "the single-precision scale falls just short at the maximum";
    // The scale is close to 255 / 65535 = 1 / 257 and fractions are dropped: 32768 / 257 is about
    // 127.5 and gives 127, 4096 / 257 is about 15.9 and gives 15.
    EXPECT_EQ(out[2], 127);
    EXPECT_EQ(out[3], 15);
}

TEST(StretchTest, WindowRectangleGoesToTheOtherWindowsRectangle) {
    // The two rectangles have the same size but different origins and pitches: input columns 1 to
    // 2 and rows 1 to 2 go to output columns 0 to 1 and rows 2 to 3.
    DvuWin *in = dvu_init_window(nullptr, 1, 1, 2, 2, 4, 4, 12);
    DvuWin *out = dvu_init_window(nullptr, 0, 2, 2, 2, 3, 4, 8);
    ASSERT_TRUE(in && out);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            in->lines16[y][x] = 4000; // outside the rectangle
    in->lines16[1][1] = 1000;
    in->lines16[1][2] = 1100;
    in->lines16[2][1] = 1050;
    in->lines16[2][2] = 1100;
    // The range comes from the rectangle alone, 1000 to 1100, so 1050 becomes 50. Counting the
    // surrounding 4000s would push all four results close to 0.
    ASSERT_EQ(dvu_winscale(in, out, 0, 100, 1), 0);
    EXPECT_EQ(out->lines8[2][0], 0);
    EXPECT_EQ(out->lines8[2][1], 100);
    EXPECT_EQ(out->lines8[3][0], 50);
    EXPECT_EQ(out->lines8[3][1], 100);
    // Pixels outside the rectangle were never set here, so this also relies on the window's own
    // buffer starting as zeros.
    EXPECT_EQ(out->lines8[0][0], 0);
    EXPECT_EQ(out->lines8[3][2], 0) << "outside the output rectangle";
    dvu_free_window(in);
    dvu_free_window(out);
}

TEST(StretchTest, WindowsThatDoNotFitAreRefused) {
    DvuWin *in = dvu_init_window(nullptr, 0, 0, 4, 4, 4, 4, 12);
    DvuWin *small = dvu_init_window(nullptr, 1, 1, 2, 2, 4, 4, 8);
    DvuWin *bytes = dvu_init_window(nullptr, 0, 0, 4, 4, 4, 4, 8);
    DvuWin *flat = dvu_init_window(nullptr, 0, 0, 4, 4, 4, 4, 12);
    ASSERT_TRUE(in && small && bytes && flat);
    // One sample that differs gives the image a range, so the refusals below cannot come from
    // constant input.
    in->lines16[0][0] = 1;
    CaptureStream err(stderr);
    EXPECT_EQ(dvu_winscale(in, small, 0, 255, 1), -1);
    EXPECT_EQ(dvu_winscale(bytes, bytes, 0, 255, 1), -1);
    // The reset accepts a rectangle reaching column 2 + 3 - 1 = 4 of a window whose last column is
    // 3; the stretch is what rejects it. The 4 x 4 output has room for it, so only the input is at
    // fault.
    dvu_reset_window(in, nullptr, 2, 2, 3, 3);
    EXPECT_EQ(dvu_winscale(in, bytes, 0, 255, 1), -1);
    std::string log = err.finish();
    EXPECT_NE(log.find("do not fit the output window"), std::string::npos) << log;
    EXPECT_NE(log.find("needs a 9- to 16-bit window"), std::string::npos) << log;
    EXPECT_NE(log.find("do not fit the input window"), std::string::npos) << log;
    // The message about a missing range goes to stdout, unlike the refusals above, so it needs its
    // own capture.
    CaptureStream out(stdout);
    EXPECT_EQ(dvu_winscale(flat, bytes, 0, 255, 1), -1);
    EXPECT_NE(out.finish().find("wordscale - no range in input image - all words 0"),
              std::string::npos);
    for (DvuWin *w : {in, small, bytes, flat})
        dvu_free_window(w);
}

TEST(LookupTest, HistogramEqualisation) {
    Bytes in = {0, 0, 255, 255}, out(4);
    // Each level maps to its cumulative share of the full scale, cut to a whole number: 2 of 4
    // samples lie at 0, giving 2 * 255 / 4 = 127, and all 4 lie at or below 255, giving 255.
    ASSERT_EQ(dvu_histeq(in.data(), out.data(), 4, 8), 0);
    EXPECT_EQ(out, (Bytes{127, 127, 255, 255}));
    // The table stays for later images.
    Bytes later = {0, 1, 255}, mapped(3);
    // Level 1 was absent from the first image, yet its entry carries the running count of 2 and so
    // also gives 127.
    ASSERT_EQ(dvu_lookup(later.data(), mapped.data(), 3, 8), 0);
    EXPECT_EQ(mapped, (Bytes{127, 127, 255}));

    Words deep = {0, 0, 1023, 1023}, deep_out(4);
    // Above 8 bits the same call takes 16-bit samples: 2 * 1023 / 4 = 511.5 gives 511.
    ASSERT_EQ(dvu_histeq(deep.data(), deep_out.data(), 4, 10), 0);
    EXPECT_EQ(deep_out, (Words{511, 511, 1023, 1023}));
}

TEST(LookupTest, EqualisationOverPopulatedLevels) {
    Bytes in = {10, 10, 20, 20, 20}, out(5);
    // Cumulative counts would map level 10 to 2 * 255 / 5 = 102. Here the lower of the two levels
    // present becomes 0 and the upper one 128.
    ASSERT_EQ(dvu_exp_histeq(in.data(), out.data(), 5, 8, 1), 0);
    EXPECT_EQ(out, (Bytes{0, 0, 128, 128, 128}));
    Bytes levels = {0, 10, 11, 20, 21, 255}, mapped(6);
    dvu_lookup(levels.data(), mapped.data(), 6, 8);
    // Levels the image did not contain hold 0 in this table, even 11 and 255, which lie above a
    // populated level; the plain equalisation would carry the last value on.
    EXPECT_EQ(mapped, (Bytes{0, 0, 128, 128, 0, 0}));
}

// Samples beyond the table's bits take its last entry instead of reading past it.
TEST(LookupTest, SamplesPastTheTableTakeItsLastEntry) {
    Words in = {0, 3, 3, 3}, out(4);
    ASSERT_EQ(dvu_histeq(in.data(), out.data(), 4, 2 + 8), 0);
    Words wild = {60000}, wild_out(1);
    // A 10-bit table ends at index 1023, far below 60000. By then all four samples have been
    // counted, so that last entry is full scale.
    ASSERT_EQ(dvu_lookup(wild.data(), wild_out.data(), 1, 10), 0);
    EXPECT_EQ(wild_out[0], 1023);
    Bytes bytes = {200}, bytes_out(1);
    Bytes four = {0, 1, 2, 3}, four_out(4);
    // Four equally frequent levels in two bits give 0, 1, 2 and 3, so the last entry, which the
    // byte 200 must take, is 3.
    ASSERT_EQ(dvu_histeq(four.data(), four_out.data(), 4, 2), 0);
    ASSERT_EQ(dvu_lookup(bytes.data(), bytes_out.data(), 1, 2), 0);
    EXPECT_EQ(bytes_out[0], 3);
}

TEST(LookupTest, BadArgumentsAreRefused) {
    Bytes in(4), out(4);
    CaptureStream err(stderr);
    EXPECT_EQ(dvu_histeq(in.data(), out.data(), 4, 0), -1);
    EXPECT_EQ(dvu_histeq(in.data(), out.data(), 4, 31), -1);
    EXPECT_EQ(dvu_histeq(in.data(), out.data(), 0, 8), -1);
    EXPECT_EQ(dvu_exp_histeq(in.data(), out.data(), -3, 8, 1), -1);
    // Seventeen bits is one more than the widest table allowed.
    EXPECT_EQ(dvu_lookup(in.data(), out.data(), 4, 17), -1);
    EXPECT_EQ(dvu_save_lookup("x", 40), -1);
    EXPECT_EQ(dvu_load_lookup("x", -1), -1);
    std::string log = err.finish();
    // The message names the function that was called and the width it was given, so one log can
    // tell several refusals apart.
    EXPECT_NE(log.find("dvu_histeq: a lookup table of 31 bits is outside 1 to 16"),
              std::string::npos);
    EXPECT_NE(log.find("dvu_histeq: no samples to equalise (0)"), std::string::npos);
}

class LookupFileTest : public VirtualBoardTest {};

TEST_F(LookupFileTest, SavedTableIsOneEntryALine) {
    Bytes in = {0, 0, 255, 255}, out(4);
    ASSERT_EQ(dvu_histeq(in.data(), out.data(), 4, 8), 0);
    ASSERT_EQ(dvu_save_lookup(path("t.lut").c_str(), 8), 0);
    std::string text = read_file(path("t.lut"));
    std::string expected;
    // The table from the equalisation holds 127 in entries 0 to 254 and 255 in the last, giving
    // 256 lines, each with a leading space.
    for (int i = 0; i < 255; ++i)
        expected += " 127\n";
    expected += " 255\n";
    EXPECT_EQ(text, expected);
}

TEST_F(LookupFileTest, SavedTablesLoadBackAtEveryWidth) {
    for (int bits : {1, 8, 9, 12, 16}) {
        int n = 1 << bits;
        std::string text;
        // A descending table differs from the identity in every entry, so a load that did nothing
        // could not pass. For one bit the text is " 1\n 0\n".
        for (int i = 0; i < n; ++i)
            text += " " + std::to_string(n - 1 - i) + "\n";
        write_text(path("in.lut"), text);
        ASSERT_EQ(dvu_load_lookup(path("in.lut").c_str(), bits), 0) << bits;
        ASSERT_EQ(dvu_save_lookup(path("out.lut").c_str(), bits), 0) << bits;
        EXPECT_EQ(read_file(path("out.lut")), text) << bits;
    }
}

TEST_F(LookupFileTest, ShortTableKeepsIdentityForTheRest) {
    write_text(path("short.lut"), " 9\n 8\n 7\n");
    ASSERT_EQ(dvu_load_lookup(path("short.lut").c_str(), 8), 0);
    Bytes in = {0, 1, 2, 3, 200}, out(5);
    dvu_lookup(in.data(), out.data(), 5, 8);
    // The first three entries come from the file; 3 and 200 lie past its end and map to
    // themselves.
    EXPECT_EQ(out, (Bytes{9, 8, 7, 3, 200}));
}

// A table file from outside: a line that is not one entry of the table's width fails with
// the line's number, and the table in use stays as it was.
TEST_F(LookupFileTest, JunkLinesFailAndLeaveTheTableAlone) {
    write_text(path("good.lut"), " 5\n");
    ASSERT_EQ(dvu_load_lookup(path("good.lut").c_str(), 8), 0);
    struct Case {
        const char *text;
        int bits;
        const char *line;
    } cases[] = {
        {" 1\n 2\nthree\n", 8, "line 3"},
        {" 1\n-2\n", 8, "line 2"},
        {" 256\n", 8, "line 1"},
        {" 65536\n", 12, "line 1"},
        {" 1 2\n", 8, "line 1"},
        {" 1x\n", 8, "line 1"},
        {" 99999999999999999999\n", 16, "line 1"},
        {"\n 1\n\x01\n", 8, "line 3"},
    };
    for (const Case &c : cases) {
        write_text(path("bad.lut"), c.text);
        CaptureStream err(stderr);
        EXPECT_EQ(dvu_load_lookup(path("bad.lut").c_str(), c.bits), -1) << c.text;
        std::string log = err.finish();
        EXPECT_NE(
            log.find(std::string(c.line) + " of " + path("bad.lut") + " is not a table entry"),
            std::string::npos)
            << log;
        // The probe uses the 8-bit table in every round, even where the failed load was for 12 or
        // 16 bits; entry 0 must still give the 5 from good.lut.
        Bytes in = {0}, out(1);
        dvu_lookup(in.data(), out.data(), 1, 8);
        EXPECT_EQ(out[0], 5) << "the table loaded before is still in use after: " << c.text;
    }
    // The entry itself, 1, would be valid; the thousand blanks in front of it are what makes the
    // line fail.
    std::string long_line(1000, ' ');
    write_text(path("long.lut"), long_line + "1\n");
    CaptureStream err(stderr);
    EXPECT_EQ(dvu_load_lookup(path("long.lut").c_str(), 8), -1);
    EXPECT_NE(err.finish().find("line 1 of"), std::string::npos);
}

TEST_F(LookupFileTest, MissingFilesFail) {
    CaptureStream out(stdout);
    EXPECT_EQ(dvu_load_lookup(path("none.lut").c_str(), 8), -1);
    EXPECT_NE(out.finish().find("can't open " + path("none.lut") + " for lookup table"),
              std::string::npos);
    // A failed save reports on stderr, whereas the failed load above reported on stdout.
    CaptureStream err(stderr);
    EXPECT_EQ(dvu_save_lookup(path("no/dir/t.lut").c_str(), 8), -1);
    EXPECT_NE(err.finish().find("Can't open '" + path("no/dir/t.lut") +
                                "' for lookup table: No such file or directory"),
              std::string::npos);
}

TEST_F(LookupFileTest, FreedTablesAreMadeAgainWhenNeeded) {
    Words in = {0, 0, 1023, 1023}, out(4);
    // This table maps 0 to 511, so if it survived dvu_free_tables the lookup would return 511 for
    // the first two samples.
    ASSERT_EQ(dvu_histeq(in.data(), out.data(), 4, 10), 0);
    dvu_free_tables();
    ASSERT_EQ(dvu_lookup(in.data(), out.data(), 4, 10), 0);
    EXPECT_EQ(out, in) << "a table made anew is the identity";
}

} // namespace
