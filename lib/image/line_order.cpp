// Cameras that read a frame out by whole lines in an order of their own: two lines at a time
// with their samples alternating (line pairs), or complete lines sent top half first, from the
// bottom up, or from the middle outward.

#include <algorithm>

#include "image/postproc.h"
#include "image/postproc_simd.h"
#include "libdax.h"

namespace {

using dax::postproc::copy_line;
using dax::postproc::count;
using dax::postproc::Fast;
using dax::postproc::forward;

struct RowPair {
    size_t first, second;
};

// One chunk of 2W samples: even samples make one row, odd samples the other.
template <typename T>
void split_chunk(const Fast &fast, const T *__restrict src, size_t w, T *__restrict first,
                 T *__restrict second) {
    size_t t = dax::postproc::deal2(fast, src, w, forward(first), forward(second));
    for (; t < w; ++t) {
        first[t] = src[2 * t];
        second[t] = src[2 * t + 1];
    }
}

// For an odd height the row that no chunk reaches keeps its contents.
template <typename T, typename Rows>
int split_line_pairs(const T *src, int width, int height, T *dst, Rows rows) {
    if (width <= 0 || height <= 0) return 0;
    size_t w = count(width);
    const Fast fast = dax::postproc::fast_loops(w * count(height) * sizeof(T));
    for (int k = 0; k < height / 2; ++k) {
        RowPair r = rows(k, height);
        split_chunk(fast, src + 2 * w * count(k), w, dst + r.first * w, dst + r.second * w);
    }
    return 0;
}

RowPair consecutive(int k, int) { return {2 * count(k), 2 * count(k) + 1}; }
RowPair consecutive_odd_first(int k, int) { return {2 * count(k) + 1, 2 * count(k)}; }
RowPair halves(int k, int h) { return {count(k), count(h / 2 + k)}; }
RowPair top_bottom(int k, int h) { return {count(k), count(h - 1 - k)}; }

// Source line i goes whole to row rows(i, height).
template <typename T, typename Row>
int place_lines(const T *src, int width, int height, T *dst, Row row) {
    if (width <= 0 || height <= 0) return 0;
    size_t w = count(width);
    const Fast fast = dax::postproc::fast_loops(w * count(height) * sizeof(T));
    for (int i = 0; i < height; ++i)
        copy_line(fast, src + count(i) * w, w, dst + count(row(i, height)) * w);
    return 0;
}

// Even lines fill the top rows; the odd lines follow, below the ceil(H/2) rows they took.
int top_then_middle(int i, int h) { return i % 2 == 0 ? i / 2 : (h + 1) / 2 + (i - 1) / 2; }
// Even lines fill the top rows; the odd lines fill the image from its last row upward.
int top_and_bottom_up(int i, int h) { return i % 2 == 0 ? i / 2 : h - 1 - (i - 1) / 2; }

// Line pairs spread from the middle: the first of pair k goes up, the second down. An odd
// height's last row is left as it was.
template <typename T> int middle_outward(const T *src, int width, int height, T *dst) {
    if (width <= 0 || height <= 0) return 0;
    size_t w = count(width);
    int mid = height / 2;
    const Fast fast = dax::postproc::fast_loops(w * count(height) * sizeof(T));
    for (int k = 0; k < mid; ++k) {
        copy_line(fast, src + 2 * count(k) * w, w, dst + count(mid - 1 - k) * w);
        copy_line(fast, src + (2 * count(k) + 1) * w, w, dst + count(mid + k) * w);
    }
    return 0;
}

} // namespace

extern "C" {

int deIntlv_ES10_8(const unsigned char *src, int width, int height, unsigned char *dst) {
    qor_msg(QOR_MSG_CAM_DEBUG, "ES10deInterLeave()\n");
    return split_line_pairs(src, width, height, dst, consecutive);
}

int deIntlv_ES10_16(const unsigned short *src, int width, int height, unsigned short *dst) {
    qor_msg(QOR_MSG_CAM_DEBUG, "ES10_word_deIntlv()\n");
    return split_line_pairs(src, width, height, dst, consecutive);
}

int deIntlv_ES10_16_odd(const unsigned short *src, int width, int height, unsigned short *dst) {
    qor_msg(QOR_MSG_CAM_DEBUG, "ES10_word_deIntlv_odd()\n");
    return split_line_pairs(src, width, height, dst, consecutive_odd_first);
}

int deIntlv_ES10_16_hilo(const unsigned short *src, int width, int height, unsigned short *dst) {
    qor_msg(QOR_MSG_CAM_DEBUG, "ES10_word_deIntlv_hilo()\n");
    return split_line_pairs(src, width, height, dst, halves);
}

int deIntlv_TopBottom8(const unsigned char *src, int width, int height, unsigned char *dst) {
    qor_msg(QOR_MSG_CAM_DEBUG, "deIntlv_TopBottom8()\n");
    return split_line_pairs(src, width, height, dst, top_bottom);
}

int deIntlv_TopBottom16(const unsigned short *src, int width, int height, unsigned short *dst) {
    qor_msg(QOR_MSG_CAM_DEBUG, "deIntlv_TopBottom16()\n");
    return split_line_pairs(src, width, height, dst, top_bottom);
}

int deIntlv_TopMid_Line16(const unsigned short *src, int width, int height, unsigned short *dst) {
    return place_lines(src, width, height, dst, top_then_middle);
}

int deIntlv_HiLo_Line16(const unsigned short *src, int width, int height, unsigned short *dst) {
    return place_lines(src, width, height, dst, top_and_bottom_up);
}

int deIntlv_MidTop_Line8(const unsigned char *src, int width, int height, unsigned char *dst) {
    return middle_outward(src, width, height, dst);
}

int deIntlv_MidTop_Line16(const unsigned short *src, int width, int height, unsigned short *dst) {
    return middle_outward(src, width, height, dst);
}

} // extern "C"
