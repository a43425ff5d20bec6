// Frame numbers stamped into images: every glyph exactly as the font draws it, at every
// element size, the seven-place numbers, the byte counter, and the stamp the acquisition
// waits apply from the record.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "image/image_marking.h"
#include "libdax.h"

namespace {

// The font as it is published: 17 rows a digit, bit 15 the leftmost pixel.
constexpr uint16_t kFont[10][17] = {
    {0x0F80, 0x3FE0, 0x38E0, 0x7070, 0x6030, 0xE038, 0xE038, 0xE038, 0xE038, 0xE038, 0xE038, 0xE038,
     0x6030, 0x7070, 0x38E0, 0x3FE0, 0x0F80},
    {0xFC00, 0xFC00, 0x1C00, 0x1C00, 0x1C00, 0x1C00, 0x1C00, 0x1C00, 0x1C00, 0x1C00, 0x1C00, 0x1C00,
     0x1C00, 0x1C00, 0x1C00, 0xFF80, 0xFF80},
    {0x7E00, 0x7F80, 0x4380, 0x01C0, 0x01C0, 0x01C0, 0x01C0, 0x0380, 0x0700, 0x0E00, 0x1C00, 0x3800,
     0x3800, 0x7000, 0xE000, 0xFFC0, 0xFFC0},
    {0x7E00, 0xFF00, 0x8780, 0x0380, 0x0380, 0x0380, 0x0F00, 0x7C00, 0x7E00, 0x0F00, 0x0380, 0x0380,
     0x0380, 0x0380, 0x8700, 0xFF00, 0xFC00},
    {0x0380, 0x0780, 0x0F80, 0x0F80, 0x1F80, 0x1B80, 0x3380, 0x3380, 0x6380, 0xE380, 0xFFE0, 0xFFE0,
     0xFFE0, 0x0380, 0x0380, 0x0380, 0x0380},
    {0xFF80, 0xFF80, 0xE000, 0xE000, 0xE000, 0xC000, 0xF800, 0xFE00, 0x0F00, 0x0780, 0x0380, 0x0380,
     0x0380, 0x0380, 0x8700, 0xFE00, 0xFC00},
    {0x07E0, 0x1FE0, 0x3C20, 0x7000, 0x7000, 0xE000, 0xE780, 0xFFE0, 0xF0E0, 0xE070, 0xE070, 0xE070,
     0xE070, 0x7070, 0x70E0, 0x3FC0, 0x0F80},
    {0xFFC0, 0xFFC0, 0x01C0, 0x0180, 0x0380, 0x0700, 0x0700, 0x0E00, 0x0C00, 0x1C00, 0x1800, 0x3800,
     0x3800, 0x3000, 0x7000, 0x7000, 0x7000},
    {0x0F80, 0x3FC0, 0x71E0, 0x70E0, 0x70E0, 0x7DE0, 0x3FC0, 0x1F00, 0x1FC0, 0x7FE0, 0xF1F0, 0xE0F0,
     0xE070, 0xE070, 0xF0E0, 0x7FE0, 0x1F80},
    {0x1F00, 0x3FC0, 0x70E0, 0xE0E0, 0xE070, 0xE070, 0xE070, 0xE070, 0x70F0, 0x7FF0, 0x1E70, 0x0070,
     0x00E0, 0x00E0, 0x43C0, 0x7F80, 0x7E00},
};

// The canvas is tight enough for marks to reach its edges: a glyph is 17 rows high, so one at y =
// 23 ends on row 39, the last. Anything added must keep x + 16 per place within 640 and y + 17
// within 40.
constexpr int kWidth = 640;
constexpr int kHeight = 40;
// All four bytes are equal, so the cast in canvas() leaves 0x5A in each byte at every element
// size. It is also not 0, which matters because a clear glyph pixel is expected to be 0, not
// background.
constexpr uint32_t kBackground = 0x5A5A5A5A;

template <class T> std::vector<T> canvas() {
    return std::vector<T>(kWidth * kHeight, static_cast<T>(kBackground));
}

// The element a glyph of `digit` at (x, y) puts at column col and row row, or nothing when the
// element lies outside its box.
template <class T> bool in_glyph(int digit, int x, int y, int col, int row, T value, T *expected) {
    // This check must come first: it keeps the font row in 0 to 16 and the shift in 0 to 15.
    // Inside the box a clear bit expects 0, so a glyph is opaque. Row 0 of digit 1 is 0xFC00: six
    // elements of value, then ten zeros.
    if (col < x || col >= x + 16 || row < y || row >= y + 17) return false;
    *expected = (kFont[digit][row - y] >> (15 - (col - x)) & 1) ? value : T{0};
    return true;
}

// Checks the whole canvas: each digit of `digits` (index = place from x, -1 = untouched place)
// drawn exactly in its box, every other element left as it was.
template <class T>
void expect_marks(const std::vector<T> &img, const std::vector<int> &digits, int x, int y,
                  T value) {
    // Every mismatch is counted, but only the first five are located, so a mark drawn in the wrong
    // place does not flood the log.
    int wrong = 0;
    for (int row = 0; row < kHeight; ++row)
        for (int col = 0; col < kWidth; ++col) {
            T expected = static_cast<T>(kBackground);
            // Boxes are 16 wide and 16 apart, so they never overlap and at most one digit sets the
            // expected value. With x = 10, place 6 covers columns 106 to 121. An empty list
            // demands an untouched canvas.
            for (size_t k = 0; k < digits.size(); ++k)
                if (digits[k] >= 0)
                    in_glyph(digits[k], x + 16 * static_cast<int>(k), y, col, row, value,
                             &expected);
            if (img[static_cast<size_t>(row * kWidth + col)] != expected && ++wrong <= 5)
                ADD_FAILURE() << "element (" << col << ", " << row << ")";
        }
    EXPECT_EQ(wrong, 0);
}

TEST(ImageMarking, EveryDigitIsDrawnExactlyAsTheFontAtEveryElementSize) {
    // Going past 9 shows that only the units digit is drawn: 13 must give the same glyph as 3.
    for (int n = 0; n < 20; ++n) {
        SCOPED_TRACE(n);
        auto b8 = canvas<uint8_t>();
        dax_mark_digit_8(b8.data(), n, kWidth, kHeight, 33, 5, 0, 0xC3);
        expect_marks<uint8_t>(b8, {n % 10}, 33, 5, 0xC3);

        // The 24-bit routine is held to the same layout as the 8-bit one: one byte an element and
        // kWidth bytes a row, hence the byte canvas.
        auto b24 = canvas<uint8_t>();
        dax_mark_digit_24(b24.data(), n, kWidth, kHeight, 1, 20, 0, 0x77);
        expect_marks<uint8_t>(b24, {n % 10}, 1, 20, 0x77);

        auto b16 = canvas<uint16_t>();
        dax_mark_digit_16(b16.data(), n, kWidth, kHeight, 600, 0, 0, 0xFFFF);
        expect_marks<uint16_t>(b16, {n % 10}, 600, 0, 0xFFFF);

        // The box ends on the last row of the canvas, and the four bytes of the value all differ,
        // so a truncated or byte-swapped write would fail.
        auto b32 = canvas<uint32_t>();
        dax_mark_digit_32(b32.data(), n, kWidth, kHeight, 100, 23, 0, 0x12345678);
        expect_marks<uint32_t>(b32, {n % 10}, 100, 23, 0x12345678u);
    }
}

TEST(ImageMarking, NumbersFillTheirPlacesFromTheRightAndLeaveLeadingPlacesAlone) {
    // Zero draws nothing at all, not even a 0 in the last place. Zeros after the first digit are
    // drawn, as in 1000, and an eighth digit is dropped from the left, so 12345678 shows 2345678.
    struct {
        int n;
        std::vector<int> digits; // by place 0 to 6; -1 untouched
    } cases[] = {
        {0, {}},
        {1, {-1, -1, -1, -1, -1, -1, 1}},
        {1000, {-1, -1, -1, 1, 0, 0, 0}},
        {9876543, {9, 8, 7, 6, 5, 4, 3}},
        {12345678, {2, 3, 4, 5, 6, 7, 8}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.n);
        auto b8 = canvas<uint8_t>();
        dax_mark_ras_depth(b8.data(), c.n, kWidth, kHeight, 10, 2, 8, 0xEE);
        expect_marks<uint8_t>(b8, c.digits, 10, 2, 0xEE);
        auto b24 = canvas<uint8_t>();
        dax_mark_ras_depth(b24.data(), c.n, kWidth, kHeight, 10, 2, 24, 0xEE);
        expect_marks<uint8_t>(b24, c.digits, 10, 2, 0xEE);
        auto b16 = canvas<uint16_t>();
        dax_mark_ras_depth(b16.data(), c.n, kWidth, kHeight, 300, 10, 16, 0x1234);
        expect_marks<uint16_t>(b16, c.digits, 300, 10, 0x1234);
        auto b32 = canvas<uint32_t>();
        dax_mark_ras_depth(b32.data(), c.n, kWidth, kHeight, 0, 0, 32, 0x7FFFFFFF);
        expect_marks<uint32_t>(b32, c.digits, 0, 0, 0x7FFFFFFFu);
    }
}

TEST(ImageMarking, DepthsWithoutAnElementSizeDrawNothing) {
    // The number has seven digits, so a depth accepted by mistake would mark every place. The
    // canvas has the widest elements, so such marks would still land inside it, whatever element
    // size they used.
    for (int depth : {0, 1, 10, 12, 80}) {
        auto b = canvas<uint32_t>();
        dax_mark_ras_depth(b.data(), 1234567, kWidth, kHeight, 0, 0, depth, 0xFF);
        expect_marks<uint32_t>(b, {}, 0, 0, 0xFF);
    }
}

TEST(ImageMarking, RasterMarkIsSevenCopiesOfTheUnitsDigitAtValue200) {
    auto b = canvas<uint8_t>();
    // The call takes neither a depth nor a value: 1234 % 10 = 4 fills all seven places of a byte
    // image with 200.
    dax_mark_ras(b.data(), 1234, kWidth, kHeight, 50, 7);
    expect_marks<uint8_t>(b, {4, 4, 4, 4, 4, 4, 4}, 50, 7, 200);
}

TEST(ImageMarking, CounterIsFourBytesMostSignificantFirstAtItsPosition) {
    // Both functions must write the same bytes, so the 16-bit form also places its counter by byte
    // and not by 16-bit element.
    for (auto mark : {dax_mark_bin, dax_mark_bin_16}) {
        std::vector<uint8_t> b(64, 0xAA);
        mark(b.data(), 0x01020304, 8, 8, 0, 0);
        EXPECT_EQ((std::vector<uint8_t>(b.begin(), b.begin() + 5)),
                  (std::vector<uint8_t>{1, 2, 3, 4, 0xAA}));
        // Position (3, 2) in rows of 8 is byte 2 * 8 + 3 = 19, so the slice from 18 to 23 shows
        // the counter with one untouched neighbour on each side. The number is negative as an int,
        // which checks that its top bytes come out unchanged.
        mark(b.data(), static_cast<int>(0xFEDCBA98u), 8, 8, 3, 2);
        EXPECT_EQ((std::vector<uint8_t>(b.begin() + 18, b.begin() + 24)),
                  (std::vector<uint8_t>{0xAA, 0xFE, 0xDC, 0xBA, 0x98, 0xAA}));
    }
}

// The waits stamp the raw image with the record's running number, rows as wide as the image.
TEST(ImageMarking, AcquiredImagesCarryTheRunningNumberAndAdvanceIt) {
    // The block is zeroed, so markras and markbin both start off. The checks below are EXPECT, not
    // ASSERT, so a failure still reaches the free at the end.
    auto *dd = static_cast<Dependent *>(std::calloc(1, DAX_DEPENDENT_BLOCK_SIZE));
    dd->width = kWidth;
    dd->markrasx = 20;
    dd->markrasy = 3;
    dd->rascnt = 12;
    auto img = canvas<uint8_t>();

    dax::mark_acquired_image(*dd, img.data());
    EXPECT_EQ(dd->rascnt, 12) << "nothing asked for, nothing drawn or counted";
    expect_marks<uint8_t>(img, {}, 0, 0, 0);

    dd->markras = 1;
    // The number is stamped before it is advanced: 12 gives seven 2s, and only then does rascnt
    // become 13.
    dax::mark_acquired_image(*dd, img.data());
    EXPECT_EQ(dd->rascnt, 13);
    expect_marks<uint8_t>(img, {2, 2, 2, 2, 2, 2, 2}, 20, 3, 200);

    dd->markras = 0;
    dd->markbin = 1;
    // The same image is used again, since the digits start at row 3 and cannot touch row 0. The
    // counter, still 13 when written, takes bytes 4 to 7 of that row.
    dax::mark_acquired_image(*dd, img.data());
    EXPECT_EQ(dd->rascnt, 14);
    EXPECT_EQ((std::vector<uint8_t>(img.begin() + 3, img.begin() + 9)),
              (std::vector<uint8_t>{0x5A, 0, 0, 0, 13, 0x5A}));
    std::free(dd);
}

} // namespace
