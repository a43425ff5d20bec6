// Cameras with four taps over two rows: each group of four raw samples holds one pixel from
// each tap, the taps reading the top row i and the bottom row H-1-i of a row pair from their
// ends, so that the image grows from its top and bottom edges (and for the quadrant camera
// from its four corners) toward the centre. The routines differ only in which tap sends first.

#include <algorithm>

#include "image/postproc.h"
#include "image/postproc_simd.h"
#include "libdax.h"

namespace {

using dax::postproc::count;

// Where a tap's pixel t lands: the top or bottom row of the pair, column t or W-1-t.
struct Tap {
    bool bottom;
    bool from_right;
};

struct Layout {
    Tap taps[4];
};

constexpr Layout kIllunis8{{{false, false}, {true, false}, {false, true}, {true, true}}};
constexpr Layout kIllunis16{{{true, true}, {false, true}, {true, false}, {false, false}}};
constexpr Layout kSpecInst{{{true, false}, {true, true}, {false, false}, {false, true}}};
constexpr Layout kQuadrant{{{false, false}, {false, true}, {true, false}, {true, true}}};

template <typename T, Layout L>
void tap_pixel(const T *__restrict s, size_t w, size_t t, int k, T *__restrict top,
               T *__restrict bottom) {
    const Tap &tap = L.taps[k];
    (tap.bottom ? bottom : top)[tap.from_right ? w - 1 - t : t] = s[4 * t + k];
}

template <typename T, Layout L>
size_t fast_groups(const dax::postproc::Fast &fast, const T *s, size_t w, size_t groups, T *top,
                   T *bottom) {
    dax::postproc::Run runs[4];
    for (int k = 0; k < 4; ++k) {
        T *row = L.taps[k].bottom ? bottom : top;
        runs[k] = L.taps[k].from_right ? dax::postproc::backward(row + w - 1)
                                       : dax::postproc::forward(row);
    }
    return dax::postproc::deal4(fast, s, groups, runs);
}

// Even widths and heights fill every pixel. An odd width's middle column takes two samples
// after the pair's groups (top, then bottom); an odd height's middle row takes the last W.
template <typename T, Layout L> int two_row_taps(const T *src, int width, int height, T *dst) {
    if (width < 2 || height < 2) return 0;
    size_t w = count(width), groups = w / 2;
    const T *s = src;
    const dax::postproc::Fast fast = dax::postproc::fast_loops(w * count(height) * sizeof(T));
    for (size_t i = 0; i < count(height / 2); ++i) {
        T *top = dst + i * w;
        T *bottom = dst + (count(height) - 1 - i) * w;
        for (size_t t = fast_groups<T, L>(fast, s, w, groups, top, bottom); t < groups; ++t)
            for (int k = 0; k < 4; ++k)
                tap_pixel<T, L>(s, w, t, k, top, bottom);
        if (w % 2 != 0) {
            top[groups] = s[4 * groups];
            bottom[groups] = s[4 * groups + 1];
        }
        s += 2 * w;
    }
    if (height % 2 != 0) std::copy_n(s, w, dst + count(height / 2) * w);
    return 0;
}

} // namespace

extern "C" {

int deIntlv_4ch_ill_8(const unsigned char *src, int width, int height, unsigned char *dst) {
    qor_msg(QOR_MSG_CAM_DEBUG, "deIntlv_4ch_ill_8\n");
    return two_row_taps<unsigned char, kIllunis8>(src, width, height, dst);
}

int deIntlv_4ch_ill_16(const unsigned short *src, int width, int height, unsigned short *dst) {
    qor_msg(QOR_MSG_CAM_DEBUG, "deIntlv_4ch_ill_16\n");
    return two_row_taps<unsigned short, kIllunis16>(src, width, height, dst);
}

int deIntlv_specinst_4ch_16(const unsigned short *src, int width, int height, unsigned short *dst) {
    qor_msg(QOR_MSG_CAM_DEBUG, "deIntlv_specinst_4ch_16()\n");
    return two_row_taps<unsigned short, kSpecInst>(src, width, height, dst);
}

int deIntlv_quad_16(const unsigned short *src, int width, int height, unsigned short *dst) {
    qor_msg(QOR_MSG_CAM_DEBUG, "deIntlv_quad_16\n");
    return two_row_taps<unsigned short, kQuadrant>(src, width, height, dst);
}

} // extern "C"
