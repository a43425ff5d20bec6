// Cameras with four taps that share each line, one sample of each tap in every group of four
// raw samples, and line-interleaved cameras whose taps are described by a first column and a
// step. When the width is not a multiple of four, each raw line ends with width % 4 samples
// that belong to no group; they fill the columns the groups leave.

#include <algorithm>

#include "image/postproc.h"
#include "libdax.h"

namespace {

using dax::postproc::count;

// Two pairs per group, one pair from the left end rightward, one from the right end leftward;
// the leftover samples fill the middle.
void pairs_from_both_ends(const unsigned char *src, int width, int height, unsigned char *dst) {
    if (width <= 0 || height <= 0) return;
    size_t w = count(width), groups = w / 4;
    for (size_t r = 0; r < count(height); ++r) {
        const unsigned char *__restrict s = src + r * w;
        unsigned char *__restrict row = dst + r * w;
        for (size_t t = 0; t < groups; ++t) {
            row[2 * t] = s[4 * t];
            row[2 * t + 1] = s[4 * t + 1];
            row[w - 2 - 2 * t] = s[4 * t + 2];
            row[w - 1 - 2 * t] = s[4 * t + 3];
        }
        std::copy(s + 4 * groups, s + w, row + 2 * groups);
    }
}

// Four bands of W/4 columns; bands 0 and 1 run rightward, and when `inward` bands 2 and 3
// run leftward from their last column. Leftover samples fill the last columns.
template <bool inward>
void four_bands(const unsigned char *src, int width, int height, unsigned char *dst) {
    if (width <= 0 || height <= 0) return;
    size_t w = count(width), b = w / 4;
    for (size_t r = 0; r < count(height); ++r) {
        const unsigned char *__restrict s = src + r * w;
        unsigned char *__restrict row = dst + r * w;
        for (size_t t = 0; t < b; ++t) {
            row[t] = s[4 * t];
            row[b + t] = s[4 * t + 1];
            row[inward ? 3 * b - 1 - t : 2 * b + t] = s[4 * t + 2];
            row[inward ? 4 * b - 1 - t : 3 * b + t] = s[4 * t + 3];
        }
        std::copy(s + 4 * b, s + w, row + 4 * b);
    }
}

constexpr int kMaxLineTaps = 4;

// One tap's pixels of a raw line: every n-th sample from `first`, to startx, startx + dx, ...
// A pixel that would land outside the line is dropped.
void place_tap(const unsigned char *s, size_t w, size_t first, size_t n,
               const DaxInterleaveTap &tap, unsigned char *row) {
    long long col = tap.startx;
    for (size_t j = first; j < w; j += n, col += tap.dx)
        if (col >= 0 && static_cast<unsigned long long>(col) < w) row[col] = s[j];
}

} // namespace

extern "C" {

int deIntlv_dalsa_ls_4ch_8(const unsigned char *src, int width, int height, unsigned char *dst) {
    qor_msg(QOR_MSG_CAM_DEBUG, "deIntlv_dalsa_ls_4ch_8()");
    pairs_from_both_ends(src, width, height, dst);
    return 0;
}

int deIntlv_piranha_8(const unsigned char *src, int width, int height, unsigned char *dst) {
    qor_msg(QOR_MSG_CAM_DEBUG, "deIntlv_piranha_8()\n");
    pairs_from_both_ends(src, width, height, dst);
    return 0;
}

int deIntlv_dalsa_4ch_8(const unsigned char *src, int width, int height, unsigned char *dst) {
    qor_msg(QOR_MSG_CAM_DEBUG, "deIntlv_dalsa_4ch_8() -- %d pixel bands\n", width / 4);
    if (width < 4) return 0;
    four_bands<false>(src, width, height, dst);
    return 0;
}

int deIntlv_line_taps_8x4_inv_rt(const unsigned char *src, int width, int height,
                                 unsigned char *dst) {
    four_bands<true>(src, width, height, dst);
    return 0;
}

// Fewer taps than four are taken at their word (a two-tap line_interleave list describes a
// two-tap camera); a count outside 1 to 4 means the first four.
int deintlv_line_taps_8x4(const unsigned char *src, int width, int height, unsigned char *dst,
                          int ntaps, const DaxInterleaveTap *taps) {
    if (width <= 0 || height <= 0 || !taps) return 0;
    size_t n = ntaps >= 1 && ntaps <= kMaxLineTaps ? count(ntaps) : kMaxLineTaps;
    size_t w = count(width);
    for (size_t r = 0; r < count(height); ++r)
        for (size_t k = 0; k < n; ++k)
            place_tap(src + r * w, w, k, n, taps[k], dst + r * w);
    return 0;
}

} // extern "C"
