// Quick-look colour from an 8-bit Bayer mosaic: no interpolation, every output pixel takes the
// three colours of the 2 x 2 cell it lies in. Cheap enough to show a live mosaic camera at
// full rate, and exact about what the sensor saw, which the interpolating conversion is not.

#include <cstddef>

#include "libdax.h"

namespace {

void put(unsigned char *px, unsigned a, unsigned b, unsigned c) {
    px[0] = static_cast<unsigned char>(a);
    px[1] = static_cast<unsigned char>(b);
    px[2] = static_cast<unsigned char>(c);
}

// One output pixel per 2 x 2 cell of a mosaic with rows of 2 * out_width samples; the two
// middle samples (the cell's second colour) are averaged.
void half_size(const unsigned char *in, int out_width, int height, unsigned char *out) {
    size_t in_row = 2 * static_cast<size_t>(out_width);
    for (int y = 0; y < height; ++y) {
        const unsigned char *top = in + 2 * static_cast<size_t>(y) * in_row;
        const unsigned char *bottom = top + in_row;
        unsigned char *o = out + 3 * static_cast<size_t>(y) * static_cast<size_t>(out_width);
        for (int x = 0; x < out_width; ++x)
            put(o + 3 * x, top[2 * x], (top[2 * x + 1] + bottom[2 * x]) / 2u, bottom[2 * x + 1]);
    }
}

// One output pixel per sample; rows 2k and 2k + 1 take their colours from rows 2k to 2k + 2.
// Pairs of columns need both columns, so an odd width leaves its last column as it was.
void full_size(const unsigned char *in, int width, int height, unsigned char *out) {
    size_t w = static_cast<size_t>(width);
    for (int k = 0; 2 * k < height - 2; ++k) {
        const unsigned char *r0 = in + 2 * static_cast<size_t>(k) * w;
        const unsigned char *r1 = r0 + w;
        const unsigned char *r2 = r1 + w;
        unsigned char *o0 = out + 3 * 2 * static_cast<size_t>(k) * w;
        unsigned char *o1 = o0 + 3 * w;
        for (int x = 0; x + 1 < width; x += 2) {
            put(o0 + 3 * x, r0[x], r1[x], r1[x + 1]);
            put(o0 + 3 * (x + 1), r0[x], r0[x + 1], r1[x + 1]);
            put(o1 + 3 * x, r0[x], r1[x], r1[x + 1]);
            put(o1 + 3 * (x + 1), r2[x], r2[x + 1], r1[x + 1]);
        }
    }
}

// A two-channel mosaic camera sends each cell as four consecutive bytes.
void dual_half_size(const unsigned char *in, int out_width, int height, unsigned char *out) {
    if (height <= 0) return;
    size_t pixels = static_cast<size_t>(out_width) * static_cast<size_t>(height);
    for (size_t i = 0; i < pixels; ++i) {
        const unsigned char *s = in + 4 * i;
        put(out + 3 * i, s[0], (s[1] + s[2]) / 2u, s[3]);
    }
}

constexpr int kHalfSizeWidth = 512;

} // namespace

extern "C" int exp2_image(const unsigned char *in, int width, int height, unsigned char *out) {
    qor_msg(QOR_MSG_CAM_DEBUG, "exp2_image\n");
    if (width == kHalfSizeWidth)
        half_size(in, width, height, out);
    else
        full_size(in, width, height, out);
    return 0;
}

// Widths other than 512 take the full-size expansion: it reads each row pair where it lies
// for any width, where the two-channel layout would read rows 1024 bytes apart.
extern "C" int exp2dual_image(const unsigned char *in, int width, int height, unsigned char *out) {
    qor_msg(QOR_MSG_CAM_DEBUG, "exp2dual_image\n");
    if (width == kHalfSizeWidth)
        dual_half_size(in, width, height, out);
    else
        full_size(in, width, height, out);
    return 0;
}
