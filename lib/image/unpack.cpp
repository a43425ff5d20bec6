// Cameras whose pixels do not fill whole bytes or words: 12-bit pairs in three bytes, 10-bit
// pixels in groups of eight with their low bits gathered at the group's end, one-bit pixels
// eight to a byte; and colour pixels sent red first.

#include <algorithm>

#include "image/postproc.h"
#include "image/postproc_simd.h"
#include "libdax.h"

namespace {

using dax::postproc::count;
using dax::postproc::Fast;
using dax::postproc::FastLoops;
using dax::postproc::run;

// Pair (A, B) of three bytes b0 b1 b2: A's low byte, the high nibbles of both, B's low byte.
unsigned short first_of_pair(const unsigned char *b) {
    return static_cast<unsigned short>(b[0] | (b[1] >> 4) << 8);
}
unsigned short second_of_pair(const unsigned char *b) {
    return static_cast<unsigned short>(b[2] | (b[1] & 0x0f) << 8);
}

// The 10-bit packing: a group of n <= 8 pixels is their n upper bytes, then one byte of low
// bits for each complete four (pixel k's two bits at 2(k % 4)). A full group is ten bytes; a
// line of W pixels takes W + W/4 bytes.
constexpr size_t kGroup = 8;
constexpr size_t kQuad = 4;

size_t group_bytes(size_t n) { return n + n / kQuad; }

unsigned short ten_bit_pixel(const unsigned char *g, size_t n, size_t k) {
    size_t quad = k / kQuad;
    unsigned low = quad < n / kQuad ? (g[n + quad] >> (2 * (k % kQuad))) & 3u : 0u;
    return static_cast<unsigned short>(g[k] << 2 | low);
}

void unpack_full_groups(const Fast &fast, const unsigned char *__restrict s, size_t groups,
                        unsigned short *__restrict row) {
    for (size_t g = run(fast, &FastLoops::groups10, s, groups, row); g < groups; ++g)
        for (size_t k = 0; k < kGroup; ++k)
            row[kGroup * g + k] = ten_bit_pixel(s + group_bytes(kGroup) * g, kGroup, k);
}

void upper_bytes_of_full_groups(const Fast &fast, const unsigned char *__restrict s, size_t groups,
                                unsigned char *__restrict row) {
    for (size_t g = run(fast, &FastLoops::upper10, s, groups, row); g < groups; ++g)
        for (size_t k = 0; k < kGroup; ++k)
            row[kGroup * g + k] = s[group_bytes(kGroup) * g + k];
}

// One bit a pixel, the first pixel in bit 7 (msb7) or bit 0.
template <bool msb_first>
void expand_bits(const unsigned char *src, int width, int height, unsigned char *dst) {
    if (width <= 0 || height <= 0) return;
    size_t w = count(width), bytes = w / 8;
    const Fast fast = dax::postproc::fast_loops(w * count(height));
    auto loop = msb_first ? &FastLoops::bits_msb7 : &FastLoops::bits_msb0;
    for (size_t r = 0; r < count(height); ++r) {
        const unsigned char *__restrict s = src + r * bytes;
        unsigned char *__restrict row = dst + r * w;
        for (size_t x = 8 * run(fast, loop, s, bytes, row); x < 8 * bytes; ++x) {
            unsigned bit = msb_first ? 7 - x % 8 : x % 8;
            row[x] = (s[x / 8] >> bit) & 1u ? 255 : 0;
        }
    }
}

} // namespace

extern "C" {

int deIntlv_2ch_24_12(const unsigned char *src, int width, int height, unsigned short *dst) {
    if (width <= 0 || height <= 0) return 0;
    size_t w = count(width), pairs = w / 2;
    const Fast fast = dax::postproc::fast_loops(w * count(height) * 2);
    for (size_t r = 0; r < count(height); ++r) {
        const unsigned char *__restrict s = src + 3 * pairs * r;
        unsigned short *__restrict row = dst + w * r;
        for (size_t i = run(fast, &FastLoops::pairs12, s, pairs, row); i < pairs; ++i) {
            row[2 * i] = first_of_pair(s + 3 * i);
            row[2 * i + 1] = second_of_pair(s + 3 * i);
        }
    }
    return 0;
}

int deIntlv_2ch_inv_rt_24_12(const unsigned char *src, int width, int height, unsigned short *dst) {
    if (width <= 0 || height <= 0) return 0;
    size_t w = count(width), pairs = w / 2;
    const Fast fast = dax::postproc::fast_loops(w * count(height) * 2);
    for (size_t r = 0; r < count(height); ++r) {
        const unsigned char *__restrict s = src + 3 * pairs * r;
        unsigned short *__restrict row = dst + w * r;
        size_t i = run(fast, &FastLoops::pairs12_split, s, pairs,
                       dax::postproc::backward(row + w - 1), dax::postproc::forward(row));
        for (; i < pairs; ++i) {
            row[w - 1 - i] = first_of_pair(s + 3 * i);
            row[i] = second_of_pair(s + 3 * i);
        }
    }
    return 0;
}

int deIntlv_10bit_8tap_packed(const unsigned char *src, int width, int height,
                              unsigned short *dst) {
    if (width <= 0 || height <= 0) return 0;
    size_t w = count(width), full = w / kGroup, rest = w % kGroup;
    const unsigned char *s = src;
    const Fast fast = dax::postproc::fast_loops(w * count(height) * 2);
    for (size_t r = 0; r < count(height); ++r) {
        unsigned short *row = dst + r * w;
        unpack_full_groups(fast, s, full, row);
        s += full * group_bytes(kGroup);
        for (size_t k = 0; k < rest; ++k)
            row[full * kGroup + k] = ten_bit_pixel(s, rest, k);
        s += group_bytes(rest);
    }
    return 0;
}

int deIntlv_10bit_8tap_to_8bit(const unsigned char *src, int width, int height,
                               unsigned char *dst) {
    if (width <= 0 || height <= 0) return 0;
    size_t w = count(width), full = w / kGroup, rest = w % kGroup;
    const unsigned char *s = src;
    const Fast fast = dax::postproc::fast_loops(w * count(height));
    for (size_t r = 0; r < count(height); ++r) {
        unsigned char *row = dst + r * w;
        upper_bytes_of_full_groups(fast, s, full, row);
        s += full * group_bytes(kGroup);
        std::copy_n(s, rest, row + full * kGroup);
        s += group_bytes(rest);
    }
    return 0;
}

int deIntlv_1_8_msb7(const unsigned char *src, int width, int height, unsigned char *dst) {
    expand_bits<true>(src, width, height, dst);
    return 0;
}

int deIntlv_1_8_msb0(const unsigned char *src, int width, int height, unsigned char *dst) {
    expand_bits<false>(src, width, height, dst);
    return 0;
}

} // extern "C"
