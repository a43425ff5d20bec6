// The automatic stretch: 16-bit samples mapped linearly from the image's own minimum and
// maximum to a byte range, through a table built once per image so that a live display can
// apply one image's stretch to the following ones (recompute 0).
//
// The table covers every 16-bit value, not just 12 bits: samples of any depth index it
// safely, and its entries for 0..4095 are those of the 4096-entry table displays were built on.

#include <array>
#include <cstdio>

#include "libdax.h"

namespace {

std::array<unsigned char, 65536> w2byte{};
int wmin = 0;
int wmax = 0;
double wscale = 0;

// The scale is kept in single precision, as displays have always computed it, and applied in
// double: a range of 100 onto 0..255 gives a scale just under 2.55, so the maximum lands on
// 254, as it always has.
void build_table(int low, int high) {
    float s = static_cast<float>(high - low) / static_cast<float>(wmax - wmin);
    wscale = s;
    for (int j = 0; j < static_cast<int>(w2byte.size()); ++j) {
        int v = j < wmin   ? low
                : j > wmax ? high
                           : static_cast<int>((j - wmin) * wscale + low);
        w2byte[static_cast<size_t>(j)] = static_cast<unsigned char>(v);
    }
}

void no_range() { std::printf("wordscale - no range in input image - all words %d\n", wmin); }

struct Range {
    int lo = 65535, hi = 0;
    void add(unsigned short v) {
        if (v < lo) lo = v;
        if (v > hi) hi = v;
    }
};

bool window_fits(const DvuWin &w, long width, long height, const char *which) {
    if (w.left >= 0 && w.top >= 0 && w.left + width <= w.pitch && w.top + height <= w.rows)
        return true;
    qor_msg(QOR_MSG_CAM_ERROR,
            "dvu_winscale: %ld x %ld pixels at (%ld, %ld) do not fit the %s window's %ld lines "
            "of %ld pixels\n",
            width, height, w.left, w.top, which, w.rows, w.pitch);
    return false;
}

bool windows_usable(const DvuWin *in, const DvuWin *out, long width, long height) {
    if (!in || !out || !in->lines16 || !out->lines8) {
        qor_msg(QOR_MSG_CAM_ERROR, "dvu_winscale: needs a 9- to 16-bit window and an 8-bit one\n");
        return false;
    }
    return window_fits(*in, width, height, "input") && window_fits(*out, width, height, "output");
}

} // namespace

extern "C" int dvu_wordscale(const unsigned short *in, unsigned char *out, int count, int low,
                             int high, int recompute) {
    if (recompute) {
        Range r;
        for (int i = 0; i < count; ++i)
            r.add(in[i]);
        wmin = r.lo;
        wmax = r.hi;
        if (wmax <= wmin) {
            if (dax_debug_level()) no_range();
            return -1;
        }
        build_table(low, high);
    }
    for (int i = 0; i < count; ++i)
        out[i] = w2byte[in[i]];
    return 0;
}

extern "C" int dvu_winscale(DvuWin *in, DvuWin *out, int low, int high, int recompute) {
    long width = in ? in->right - in->left + 1 : 0;
    long height = in ? in->bottom - in->top + 1 : 0;
    if (in && height <= 0) {
        no_range();
        return -1;
    }
    if (!windows_usable(in, out, width, height)) return -1;
    if (recompute) {
        Range r;
        for (long y = 0; y < height; ++y)
            for (long x = 0; x < width; ++x)
                r.add(in->lines16[in->top + y][in->left + x]);
        wmin = r.lo;
        wmax = r.hi;
        if (wmax <= wmin) {
            no_range();
            return -1;
        }
        build_table(low, high);
    }
    for (long y = 0; y < height; ++y) {
        const unsigned short *src = in->lines16[in->top + y] + in->left;
        unsigned char *dst = out->lines8[out->top + y] + out->left;
        for (long x = 0; x < width; ++x)
            dst[x] = w2byte[src[x]];
    }
    return 0;
}
