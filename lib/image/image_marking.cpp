// Frame numbers stamped into images, so that a viewer or a test can tell the frames apart and
// see that none was lost or repeated: decimal digits of a fixed 16 x 17 font, or a 4-byte
// counter. Nothing is clipped; callers keep the marks inside the image.

#include "image/image_marking.h"

#include <array>
#include <cstdint>

#include "libdax.h"

namespace {

// Writes frame numbers into raw pixel buffers, either as opaque digit cells or as four bytes, most
// significant first. The draw template paints one cell for 8-, 16- or 32-bit elements, draw_number
// lines cells up into a decimal number, and put_counter stores the bytes. mark_acquired_image
// applies draw and put_counter as the record asks and advances the count kept there; the extern
// "C" functions take number and position from their caller and keep no state.
constexpr int kGlyphRows = 17;
constexpr int kGlyphColumns = 16;
// draw_number starts at divisor 1000000, which is 10 to the power kPlaces - 1; the two have to
// change together.
constexpr int kPlaces = 7;
constexpr int kMarkValue = 200;
// The automatic counter sits past the first word, which some cameras use for their own tag.
constexpr int kCounterOffset = 4;

// One 16-bit word per row; bit 15 is the leftmost pixel.
using Glyph = std::array<uint16_t, kGlyphRows>;
// glyph_of uses the digit itself as index, so entry d must stay the shape of digit d.
constexpr std::array<Glyph, 10> kFont{{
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
}};

// The digit a number shows in the units place; negative numbers show their last digit too.
const Glyph &glyph_of(int n) {
    // The remainder takes the sign of n, so -7 gives -7 and is negated below. Negating n first
    // would overflow for the smallest int.
    int d = n % 10;
    return kFont[static_cast<size_t>(d < 0 ? -d : d)];
}

// Paints the whole cell with its top left corner at (x, y): clear bits write 0, so the digit stays
// readable on any background. width and x count elements of the image type, not bytes, and value
// is cut to that type.
template <class Element> void draw(Element *image, int n, int width, int x, int y, int value) {
    const Glyph &g = glyph_of(n);
    auto on = static_cast<Element>(value);
    for (int r = 0; r < kGlyphRows; ++r) {
        Element *row = image + static_cast<ptrdiff_t>(y + r) * width + x;
        for (int c = 0; c < kGlyphColumns; ++c)
            row[c] = (g[static_cast<size_t>(r)] >> (15 - c) & 1) ? on : Element{0};
    }
}

// Right-aligned number: 1234 skips three places, then draws 1, 12, 123 and 1234, of which glyph_of
// shows the last digits, the first at x + 48. Skipped places keep their pixels, and zero or a
// negative n draws nothing. Above seven digits the low seven appear.
template <class Element>
void draw_number(Element *image, int n, int width, int x, int y, int value) {
    int divisor = 1000000;
    for (int k = 0; k < kPlaces; ++k, divisor /= 10)
        if (divisor <= n) draw(image, n / divisor, width, x + kGlyphColumns * k, y, value);
}

void put_counter(unsigned char *at, int n) {
    // Shifting an unsigned copy keeps negative counts well defined; 258 is stored as 0, 0, 1, 2.
    auto v = static_cast<uint32_t>(n);
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

} // namespace

namespace dax {

void mark_acquired_image(Dependent &dd, unsigned char *image) {
    if (dd.markras != 0)
        for (int k = 0; k < kPlaces; ++k)
            draw(image, dd.rascnt, dd.width, dd.markrasx + kGlyphColumns * k, dd.markrasy,
                 kMarkValue);
    // Written after the digits, so the counter survives where the two marks overlap.
    if (dd.markbin != 0) put_counter(image + kCounterOffset, dd.rascnt);
    // Advanced once, after both marks, so that they carry the same number within a frame.
    if (dd.markras != 0 || dd.markbin != 0) ++dd.rascnt;
}

} // namespace dax

extern "C" {

void dax_mark_digit_8(unsigned char *image, int n, int width, int, int x, int y, int, int value) {
    draw(image, n, width, x, y, value);
}

// The elements are bytes here, so width and x count bytes rather than 24-bit pixels.
void dax_mark_digit_24(unsigned char *image, int n, int width, int, int x, int y, int, int value) {
    draw(image, n, width, x, y, value);
}

void dax_mark_digit_16(unsigned short *image, int n, int width, int, int x, int y, int, int value) {
    draw(image, n, width, x, y, value);
}

void dax_mark_digit_32(unsigned int *image, int n, int width, int, int x, int y, int, int value) {
    draw(image, n, width, x, y, value);
}

// Depth selects the element type, and with it the unit of width and x: bytes for 8 and 24, whole
// pixels for 16 and 32. Another depth leaves the image untouched.
void dax_mark_ras_depth(void *image, int n, int width, int, int x, int y, int depth, int value) {
    switch (depth) {
    case 8:
    case 24:
        draw_number(static_cast<unsigned char *>(image), n, width, x, y, value);
        break;
    case 16:
        draw_number(static_cast<unsigned short *>(image), n, width, x, y, value);
        break;
    case 32:
        draw_number(static_cast<unsigned int *>(image), n, width, x, y, value);
        break;
    default:
        break;
    }
}

void dax_mark_ras(unsigned char *image, int n, int width, int, int x, int y) {
    for (int k = 0; k < kPlaces; ++k)
        draw(image, n, width, x + kGlyphColumns * k, y, kMarkValue);
}

// width and x are in bytes; the product is formed in ptrdiff_t so that a large image does not
// overflow int.
void dax_mark_bin(unsigned char *image, int n, int width, int, int x, int y) {
    put_counter(image + static_cast<ptrdiff_t>(y) * width + x, n);
}

void dax_mark_bin_16(unsigned char *image, int n, int width, int, int x, int y) {
    put_counter(image + static_cast<ptrdiff_t>(y) * width + x, n);
}

} // extern "C"
