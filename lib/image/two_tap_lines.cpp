// Cameras with two taps that share each line, their samples alternating in the raw line:
// taps reading from both ends inward, from the start and the middle rightward, or from the
// middle outward. An odd width gives one tap an extra pixel, sent last in the raw line.

#include <algorithm>
#include <cstdint>

#include "image/postproc.h"
#include "image/postproc_simd.h"
#include "libdax.h"

namespace {

using dax::postproc::backward;
using dax::postproc::count;
using dax::postproc::deal2;
using dax::postproc::Fast;
using dax::postproc::forward;

// Both ends inward; the odd width's extra pixel is the middle column.
template <typename T>
void ends_inward(const Fast &fast, const T *__restrict src, size_t w, T *__restrict line) {
    size_t pairs = w / 2;
    size_t i = deal2(fast, src, pairs, forward(line), backward(line + w - 1));
    for (; i < pairs; ++i) {
        line[i] = src[2 * i];
        line[w - 1 - i] = src[2 * i + 1];
    }
    if (w % 2 != 0) line[pairs] = src[w - 1];
}

// When the images overlap (the Bayer forms deinterleave the raw image where it lies), each
// line is rebuilt in a scratch line, kept in cache, before it is stored.
template <typename T> int inverted_right(const T *src, int width, int height, T *dst) {
    if (width <= 0 || height <= 0) return 0;
    size_t w = count(width), n = w * count(height);
    const Fast fast = dax::postproc::fast_loops(n * sizeof(T));
    auto at = [](const T *p) { return reinterpret_cast<uintptr_t>(p); };
    if (at(src + n) <= at(dst) || at(dst + n) <= at(src)) {
        for (size_t r = 0; r < count(height); ++r)
            ends_inward(fast, src + r * w, w, dst + r * w);
        return 0;
    }
    auto line = dax::postproc::scratch<T>(w);
    if (!line) return -1;
    for (size_t r = 0; r < count(height); ++r) {
        ends_inward(Fast{fast.loops, false}, src + r * w, w, line.get());
        std::copy_n(line.get(), w, dst + r * w);
    }
    return 0;
}

// Left tap from column 0, right tap from the middle, both rightward; the right tap is the
// longer one for an odd width.
template <typename T> int even_right(const T *src, int width, int height, T *dst) {
    if (width <= 0 || height <= 0) return 0;
    size_t w = count(width), half = w / 2;
    const Fast fast = dax::postproc::fast_loops(w * count(height) * sizeof(T));
    for (size_t r = 0; r < count(height); ++r) {
        const T *__restrict s = src + r * w;
        T *__restrict row = dst + r * w;
        for (size_t t = deal2(fast, s, half, forward(row), forward(row + half)); t < half; ++t) {
            row[t] = s[2 * t];
            row[half + t] = s[2 * t + 1];
        }
        if (w % 2 != 0) row[w - 1] = s[w - 1];
    }
    return 0;
}

// From the middle outward: the left tap leftward from column W/2 - 1, the right one rightward
// from W/2; the right tap is the longer one for an odd width.
template <typename T> int middle_out(const T *src, int width, int height, T *dst) {
    if (width <= 0 || height <= 0) return 0;
    size_t w = count(width), half = w / 2;
    const Fast fast = dax::postproc::fast_loops(w * count(height) * sizeof(T));
    for (size_t r = 0; r < count(height); ++r) {
        const T *__restrict s = src + r * w;
        T *__restrict row = dst + r * w;
        size_t t =
            half == 0 ? 0 : deal2(fast, s, half, backward(row + half - 1), forward(row + half));
        for (; t < half; ++t) {
            row[half - 1 - t] = s[2 * t];
            row[half + t] = s[2 * t + 1];
        }
        if (w % 2 != 0) row[w - 1] = s[w - 1];
    }
    return 0;
}

} // namespace

extern "C" {

int deIntlv_inv_rt_8(const unsigned char *src, int width, int height, unsigned char *dst) {
    qor_msg(QOR_MSG_CAM_DEBUG, "inv_rt_deIntlv()\n");
    return inverted_right(src, width, height, dst);
}

int deIntlv_inv_rt_16(const unsigned short *src, int width, int height, unsigned short *dst) {
    qor_msg(QOR_MSG_CAM_DEBUG, "deIntlv_inv_rt_16()\n");
    return inverted_right(src, width, height, dst);
}

int deIntlv_2ch_even_rt_8(const unsigned char *src, int width, int height, unsigned char *dst) {
    qor_msg(QOR_MSG_CAM_DEBUG, "deIntlv_2ch_even_rt_8()\n");
    return even_right(src, width, height, dst);
}

int deIntlv_2ch_even_rt_16(const unsigned short *src, int width, int height, unsigned short *dst) {
    qor_msg(QOR_MSG_CAM_DEBUG, "deIntlv_2ch_even_rt_816()\n");
    return even_right(src, width, height, dst);
}

int deIntlv_InOut8(const unsigned char *src, int width, int height, unsigned char *dst) {
    qor_msg(QOR_MSG_CAM_DEBUG, "deIntlv_InOut8()\n");
    return middle_out(src, width, height, dst);
}

int deIntlv_InOut16(const unsigned short *src, int width, int height, unsigned short *dst) {
    qor_msg(QOR_MSG_CAM_DEBUG, "deIntlv_InOut16()\n");
    return middle_out(src, width, height, dst);
}

} // extern "C"
