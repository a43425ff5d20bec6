// Cameras with four taps that share each line, one sample of each tap in every group of four
// raw samples, and line-interleaved cameras whose taps are described by a first column and a
// step. When the width is not a multiple of four, each raw line ends with width % 4 samples
// that belong to no group; they fill the columns the groups leave.

#include <algorithm>

#include "image/postproc.h"
#include "image/postproc_simd.h"
#include "libdax.h"

namespace {

using dax::postproc::backward;
using dax::postproc::count;
using dax::postproc::Fast;
using dax::postproc::FastLoops;
using dax::postproc::forward;
using dax::postproc::run;

// Two pairs per group, one pair from the left end rightward, one from the right end leftward;
// the leftover samples fill the middle. The fast loops move the pairs as 16-bit samples.
void pairs_from_both_ends(const unsigned char *src, int width, int height, unsigned char *dst) {
    if (width <= 0 || height <= 0) return;
    size_t w = count(width), groups = w / 4;
    const Fast fast = groups == 0 ? Fast{} : dax::postproc::fast_loops(w * count(height));
    for (size_t r = 0; r < count(height); ++r) {
        const unsigned char *__restrict s = src + r * w;
        unsigned char *__restrict row = dst + r * w;
        size_t t = run(fast, &FastLoops::deal2_16, s, groups, forward(row), backward(row + w - 2));
        for (; t < groups; ++t) {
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
    const Fast fast = b == 0 ? Fast{} : dax::postproc::fast_loops(w * count(height));
    for (size_t r = 0; r < count(height); ++r) {
        const unsigned char *__restrict s = src + r * w;
        unsigned char *__restrict row = dst + r * w;
        size_t t = 0;
        if (fast.loops) {
            dax::postproc::Run runs[4] = {forward(row), forward(row + b),
                                          inward ? backward(row + 3 * b - 1) : forward(row + 2 * b),
                                          inward ? backward(row + 4 * b - 1)
                                                 : forward(row + 3 * b)};
            t = run(fast, &FastLoops::deal4_8, s, b, runs);
        }
        for (; t < b; ++t) {
            row[t] = s[4 * t];
            row[b + t] = s[4 * t + 1];
            row[inward ? 3 * b - 1 - t : 2 * b + t] = s[4 * t + 2];
            row[inward ? 4 * b - 1 - t : 3 * b + t] = s[4 * t + 3];
        }
        std::copy(s + 4 * b, s + w, row + 4 * b);
    }
}

constexpr int kMaxLineTaps = 4;

// One tap's pixels of a raw line from its pixel `from` on: every n-th sample from `first`, to
// startx, startx + dx, ... A pixel that would land outside the line is dropped.
void place_tap(const unsigned char *s, size_t w, size_t first, size_t n,
               const DaxInterleaveTap &tap, unsigned char *row, size_t from) {
    long long col = tap.startx + tap.dx * static_cast<long long>(from);
    for (size_t j = first + n * from; j < w; j += n, col += tap.dx)
        if (col >= 0 && static_cast<unsigned long long>(col) < w) row[col] = s[j];
}

// Taps that send the line's pixels in raster order, tap k pixel k of each group of n.
bool in_raster_order(const DaxInterleaveTap *taps, size_t n) {
    for (size_t k = 0; k < n; ++k)
        if (taps[k].startx != static_cast<int>(k) || taps[k].dx != static_cast<int>(n))
            return false;
    return true;
}

// Taps that each fill a band of neighbouring columns (dx of 1 or -1) from a column inside the
// line, no column filled by two taps. Returns how many pixels every tap places inside the line,
// which the fast loops may deal out at once (order does not matter when no two writes meet);
// 0 for other taps.
size_t band_pixels(const DaxInterleaveTap *taps, size_t n, size_t w) {
    if (n != 2 && n != 4) return 0;
    long long lo[kMaxLineTaps], hi[kMaxLineTaps];
    size_t common = w;
    for (size_t k = 0; k < n; ++k) {
        const DaxInterleaveTap &tap = taps[k];
        if ((tap.dx != 1 && tap.dx != -1) || tap.startx < 0 || count(tap.startx) >= w) return 0;
        size_t sent = k < w ? (w - k + n - 1) / n : 0;
        size_t room = tap.dx > 0 ? w - count(tap.startx) : count(tap.startx) + 1;
        size_t placed = std::min(sent, room);
        if (placed == 0) return 0;
        common = std::min(common, placed);
        long long far = tap.startx + tap.dx * static_cast<long long>(placed - 1);
        lo[k] = std::min<long long>(tap.startx, far);
        hi[k] = std::max<long long>(tap.startx, far);
    }
    for (size_t a = 0; a < n; ++a)
        for (size_t b = a + 1; b < n; ++b)
            if (lo[a] <= hi[b] && lo[b] <= hi[a]) return 0;
    return common;
}

size_t deal_bands(const Fast &fast, const unsigned char *s, const DaxInterleaveTap *taps, size_t n,
                  size_t pixels, unsigned char *row) {
    dax::postproc::Run runs[kMaxLineTaps];
    for (size_t k = 0; k < n; ++k)
        runs[k] = taps[k].dx > 0 ? forward(row + taps[k].startx) : backward(row + taps[k].startx);
    if (n == 2) return run(fast, &FastLoops::deal2_8, s, pixels, runs[0], runs[1]);
    return run(fast, &FastLoops::deal4_8, s, pixels, runs);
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
    const Fast fast = dax::postproc::fast_loops(w * count(height));
    bool raster = fast.loops && in_raster_order(taps, n);
    size_t bands = fast.loops ? band_pixels(taps, n, w) : 0;
    for (size_t r = 0; r < count(height); ++r) {
        const unsigned char *s = src + r * w;
        unsigned char *row = dst + r * w;
        if (raster) {
            std::copy_n(s, w, row);
            continue;
        }
        size_t done = bands ? deal_bands(fast, s, taps, n, bands, row) : 0;
        for (size_t k = 0; k < n; ++k)
            place_tap(s, w, k, n, taps[k], row, done);
    }
    return 0;
}

} // extern "C"
