#include "frame_pattern.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace qorsim {
namespace {

using Bytes16 = uint8_t __attribute__((vector_size(16)));
using Words16 = uint16_t __attribute__((vector_size(32)));
template <class Pixel> struct Vector;
template <> struct Vector<uint8_t> { using type = Bytes16; };
template <> struct Vector<uint16_t> { using type = Words16; };

// Sixteen pixels a step in vector registers where the machine has them: this is the virtual
// camera's sensor readout, and its speed bounds the frame rate the benchmarks measure.
template <class Pixel>
void fill_run(uint32_t frame, uint32_t index, uint32_t bits, Pixel *dst, size_t count) {
    using Lanes = uint32_t __attribute__((vector_size(64)));
    using Out = typename Vector<Pixel>::type;
    const uint32_t mask = (1u << bits) - 1;
    Lanes v;
    for (uint32_t lane = 0; lane < 16; ++lane)
        v[lane] = frame * kFrameStep + (index + lane) * kPixelStep;
    const Lanes step = Lanes{} + 16 * kPixelStep;
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        Out out = __builtin_convertvector((v >> 16) & mask, Out);
        std::memcpy(dst + i, &out, sizeof out);
        v += step;
    }
    for (; i < count; ++i)
        dst[i] = static_cast<Pixel>(frame_pixel(frame, index + static_cast<uint32_t>(i), bits));
}

void fill_line(const FrameLayout &l, uint32_t frame, uint32_t y, uint32_t x, uint32_t n,
               uint8_t *dst) {
    uint32_t index = (l.y0 + y) * l.sensor_width + l.x0 + x;
    if (l.pixel_bytes() == 1) {
        fill_run<uint8_t>(frame, index, l.bits, dst, n);
    } else {
        std::vector<uint16_t> run(n);
        fill_run<uint16_t>(frame, index, l.bits, run.data(), n);
        for (uint32_t i = 0; i < n; ++i) {
            dst[2 * i] = static_cast<uint8_t>(run[i]);
            dst[2 * i + 1] = static_cast<uint8_t>(run[i] >> 8);
        }
    }
}

// Whole pixels of the image part of [offset, offset + size); a piece may split a 2-byte pixel,
// so the pixels it touches are made whole in a scratch copy.
void fill_image(const FrameLayout &l, uint32_t frame, size_t offset, uint8_t *dst, size_t size) {
    const size_t pb = l.pixel_bytes();
    size_t first = offset / pb, last = (offset + size + pb - 1) / pb;
    if (offset % pb || size % pb) {
        std::vector<uint8_t> whole((last - first) * pb);
        fill_image(l, frame, first * pb, whole.data(), whole.size());
        std::memcpy(dst, whole.data() + offset - first * pb, size);
        return;
    }
    size_t p = first;
    while (p < last) {
        uint32_t y = static_cast<uint32_t>(p / l.width), x = static_cast<uint32_t>(p % l.width);
        uint32_t n = static_cast<uint32_t>(std::min<size_t>(l.width - x, last - p));
        fill_line(l, frame, y, x, n, dst + (p - first) * pb);
        p += n;
    }
}

void footer(uint32_t frame, uint8_t out[kFooterBytes]) {
    std::memset(out, 0, kFooterBytes);
    std::memcpy(out, kFooterMagic, sizeof kFooterMagic);
    for (int i = 0; i < 4; ++i)
        out[4 + i] = static_cast<uint8_t>(frame >> (8 * i));
}

} // namespace

void fill_frame(const FrameLayout &l, uint32_t frame, size_t offset, uint8_t *dst, size_t size) {
    size_t image = l.image_bytes();
    if (offset < image) {
        size_t n = std::min(size, image - offset);
        fill_image(l, frame, offset, dst, n);
        offset += n;
        dst += n;
        size -= n;
    }
    if (size == 0 || !l.footer) return;
    uint8_t f[kFooterBytes];
    footer(frame, f);
    size_t at = offset - image;
    std::memcpy(dst, f + at, std::min(size, kFooterBytes - at));
}

bool frame_intact(const FrameLayout &l, uint32_t frame, const uint8_t *data) {
    std::vector<uint8_t> want(l.frame_bytes());
    fill_frame(l, frame, 0, want.data(), want.size());
    return std::memcmp(want.data(), data, want.size()) == 0;
}

std::optional<uint32_t> find_frame(const FrameLayout &l, const uint8_t *data, uint32_t from,
                                   uint32_t span) {
    for (uint32_t f = from; f - from < span; ++f)
        if (frame_intact(l, f, data)) return f;
    return std::nullopt;
}

} // namespace qorsim
