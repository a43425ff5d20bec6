#include "frame_pattern.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qorsim {
namespace {

// The column values of a sensor's lines, made once per sensor width on each thread: the board
// thread of a channel fills every line of every frame from them.
template <class Pixel> const std::vector<Pixel> &columns(uint32_t sensor_width) {
    thread_local std::vector<Pixel> table;
    if (table.size() != sensor_width) {
        table.resize(sensor_width);
        for (uint32_t x = 0; x < sensor_width; ++x)
            table[x] = static_cast<Pixel>(column_value(x));
    }
    return table;
}

// Sixteen bytes a step in SSE2 registers where the machine has them: this is the virtual
// camera's sensor readout, and its speed bounds the frame rate the benchmarks measure. Frames go
// to memory the host reads later, not to the cache: aligned stores stream past it, as a DMA
// engine's writes would, rather than read every line in first.
template <class Pixel>
size_t fill_vector(const Pixel *column, Pixel offset, Pixel mask, Pixel *dst, size_t count) {
#if defined(__SSE2__)
    const bool aligned = reinterpret_cast<uintptr_t>(dst) % 16 == 0;
    constexpr size_t kStep = 16 / sizeof(Pixel);
    __m128i add, keep;
    if constexpr (sizeof(Pixel) == 1) {
        add = _mm_set1_epi8(static_cast<char>(offset));
        keep = _mm_set1_epi8(static_cast<char>(mask));
    } else {
        add = _mm_set1_epi16(static_cast<short>(offset));
        keep = _mm_set1_epi16(static_cast<short>(mask));
    }
    size_t i = 0;
    for (; i + kStep <= count; i += kStep) {
        __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(column + i));
        __m128i v = sizeof(Pixel) == 1 ? _mm_add_epi8(c, add) : _mm_add_epi16(c, add);
        v = _mm_and_si128(v, keep);
        auto *at = reinterpret_cast<__m128i *>(dst + i);
        if (aligned)
            _mm_stream_si128(at, v);
        else
            _mm_storeu_si128(at, v);
    }
    return i;
#else
    (void)column, (void)offset, (void)mask, (void)dst, (void)count;
    return 0;
#endif
}

template <class Pixel>
void fill_run(const FrameLayout &l, uint32_t frame, uint32_t y, uint32_t x, Pixel *dst,
              size_t count) {
    const Pixel *column = columns<Pixel>(l.sensor_width).data() + l.x0 + x;
    auto offset = static_cast<Pixel>(line_offset(frame, l.y0 + y));
    auto mask = static_cast<Pixel>((1u << l.bits) - 1);
    if (!l.plain()) {
        for (size_t i = 0; i < count; ++i)
            dst[i] = static_cast<Pixel>(l.shown((column[i] + offset) & mask));
        return;
    }
    size_t i = fill_vector(column, offset, mask, dst, count);
    for (; i < count; ++i)
        dst[i] = static_cast<Pixel>((column[i] + offset) & mask);
}

void fill_line(const FrameLayout &l, uint32_t frame, uint32_t y, uint32_t x, uint32_t n,
               uint8_t *dst) {
    if (l.pixel_bytes() == 1) {
        fill_run<uint8_t>(l, frame, y, x, dst, n);
        return;
    }
    std::vector<uint16_t> run(n);
    fill_run<uint16_t>(l, frame, y, x, run.data(), n);
    for (uint32_t i = 0; i < n; ++i) {
        dst[2 * i] = static_cast<uint8_t>(run[i]);
        dst[2 * i + 1] = static_cast<uint8_t>(run[i] >> 8);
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

} // namespace

std::vector<uint32_t> frame_values(const FrameLayout &l, uint32_t frame) {
    std::vector<uint32_t> out(size_t{l.width} * l.height);
    for (uint32_t y = 0; y < l.height; ++y)
        for (uint32_t x = 0; x < l.width; ++x)
            out[size_t{y} * l.width + x] = expected_pixel(l, frame, x, y);
    return out;
}

namespace {

void put_le32(uint8_t *out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(v >> (8 * i));
}

} // namespace

void frame_footer(uint32_t frame, uint8_t out[kFooterBytes], const FooterTime &time) {
    std::memset(out, 0, kFooterBytes);
    std::memcpy(out, kFooterMagic, sizeof kFooterMagic);
    put_le32(out + 4, frame);
    put_le32(out + 8, time.seconds);
    put_le32(out + 12, time.clocks);
    put_le32(out + 16, time.clock_rate);
    out[20] = time.status;
}

void fill_frame(const FrameLayout &l, uint32_t frame, size_t offset, uint8_t *dst, size_t size) {
    size_t image = l.image_bytes();
    if (offset < image) {
        size_t n = std::min(size, image - offset);
        fill_image(l, frame, offset, dst, n);
#if defined(__SSE2__)
        _mm_sfence(); // the streamed lines are in memory before the transfer counts them
#endif
        offset += n;
        dst += n;
        size -= n;
    }
    if (size == 0 || !l.footer) return;
    uint8_t f[kFooterBytes];
    frame_footer(frame - l.footer_base, f, l.footer_time);
    size_t at = offset - image;
    std::memcpy(dst, f + at, std::min(size, kFooterBytes - at));
}

bool frame_intact(const FrameLayout &l, uint32_t frame, const uint8_t *data) {
    std::vector<uint8_t> want(l.frame_bytes());
    fill_frame(l, frame, 0, want.data(), want.size());
    size_t compared = l.footer ? l.image_bytes() + kFooterCountBytes : want.size();
    return std::memcmp(want.data(), data, compared) == 0;
}

std::optional<uint32_t> find_frame(const FrameLayout &l, const uint8_t *data, uint32_t from,
                                   uint32_t span) {
    for (uint32_t f = from; f - from < span; ++f)
        if (frame_intact(l, f, data)) return f;
    return std::nullopt;
}

} // namespace qorsim
