// Test images for boards without a camera: the dummy device acquires these in place of a
// capture. Each depth has a pattern a person can judge at a glance and that changes from one
// image to the next, so a display that stopped updating shows: grey bands that mirror on
// every image, colour squares whose bright colour moves, and a column ramp that moves from
// byte to byte.
//
// The phases are process-wide, as a dummy device has no state of its own; they advance
// atomically, so several threads may generate images at once and every image still gets a
// phase of its own.

#include <atomic>
#include <cstdint>
#include <cstdlib>

#include "libdax.h"

namespace {

std::atomic<int> tog{0};
std::atomic<int> colour_phase{0};
std::atomic<int> ramp_phase{0};

// Returns the phase this image takes and moves on to the next, cycling 0, 1, 2.
int next_phase(std::atomic<int> &phase) {
    int p = phase.load();
    while (!phase.compare_exchange_weak(p, p == 2 ? 0 : p + 1)) {
    }
    return p;
}

// The band below `origin` takes the level `mid` of [lo, hi); the next band splits in two,
// the lower half of the range on one side (the right one unless mirrored) and the upper half
// on the other, and so on until the range or the band's width is used up.
template <class T>
void bands(T *origin, int w, int nrows, int stride, int lo, int hi, bool mirror) {
    while (w != 0 && hi - 1 != lo) {
        int mid = (lo + hi) / 2;
        for (int r = 0; r < nrows; ++r) {
            T *row = origin + static_cast<long>(r) * stride;
            for (int c = 0; c < w; ++c)
                row[c] = static_cast<T>(mid);
        }
        T *next = origin + static_cast<long>(nrows) * stride;
        int half = w / 2;
        if (mirror) {
            bands(next, half, nrows, stride, lo, mid, mirror);
            origin = next + half;
        } else {
            bands(next + half, half, nrows, stride, lo, mid, mirror);
            origin = next;
        }
        w = half;
        lo = mid;
    }
}

void colour_squares(unsigned char *buf, int width, int height, int phase) {
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            unsigned char *px = buf + 3 * (static_cast<size_t>(r) * static_cast<size_t>(width) +
                                           static_cast<size_t>(c));
            int bright = (((r >> 6) + (c >> 6)) % 3 - phase + 3) % 3;
            for (int k = 0; k < 3; ++k)
                px[k] = k == bright ? 0xC0 : 0x40;
        }
    }
}

void colour_gradients(unsigned char *buf, int width, int height, int phase) {
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            unsigned char *px = buf + 3 * (static_cast<size_t>(r) * static_cast<size_t>(width) +
                                           static_cast<size_t>(c));
            const int values[3] = {c, r, (r + c) / 2};
            for (int k = 0; k < 3; ++k)
                px[(k + phase) % 3] = static_cast<unsigned char>(values[k]);
        }
    }
}

void column_ramp(unsigned char *buf, int width, int height, int phase) {
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            unsigned char *px = buf + 4 * (static_cast<size_t>(r) * static_cast<size_t>(width) +
                                           static_cast<size_t>(c));
            for (int k = 0; k < 4; ++k)
                px[k] = k == phase ? static_cast<unsigned char>(c) : 0;
        }
    }
}

} // namespace

extern "C" void do_data8(unsigned char *buf, int width, int nrows, int stride, int lo, int hi) {
    bands(buf, width, nrows, stride, lo, hi, tog.load() != 0);
}

extern "C" void do_data16(unsigned short *buf, int width, int nrows, int stride, int lo, int hi) {
    bands(buf, width, nrows, stride, lo, hi, tog.load() != 0);
}

extern "C" void dax_dmy_data(unsigned char *buf, int width, int height, int depth) {
    qor_msg(QOR_MSG_CAM_DEBUG, "dmy_data\n");
    if (!buf) return;
    if (depth == 8) {
        bool mirror = tog.fetch_xor(1) != 0;
        bands(buf, width, height / 8, width, 0, 256, mirror);
    } else if (depth >= 9 && depth <= 16) {
        bool mirror = tog.fetch_xor(1) != 0;
        bands(reinterpret_cast<unsigned short *>(buf), width, height / depth, width, 0, 1 << depth,
              mirror);
    } else if (depth == 24) {
        int phase = next_phase(colour_phase);
        if (std::getenv("OLDCOLOR"))
            colour_gradients(buf, width, height, phase);
        else
            colour_squares(buf, width, height, phase);
    } else if (depth == 32) {
        column_ramp(buf, width, height, next_phase(ramp_phase));
    }
}
