// The picture the virtual camera sends, which tests read back: every pixel's value follows from
// the camera's frame number and the pixel's place on the sensor, so a buffer shows which frame
// it holds, whether the window and the data path reached the board, and whether any pixel was
// lost, repeated or moved. A frame may end in the board's 32-byte timecode footer.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace qorsim {

// The value of sensor pixel (x, y) in camera frame `frame`, at `bits` bits (1 to 16): a value
// for the column plus one for the frame and line, each from an odd multiplier, so adjacent
// frames, lines and pixels differ, a frame shows in every line and a shifted line shows at
// once. The column values repeat in every line, so the camera reads them from a table.
constexpr uint32_t kFrameStep = 0x9E3779B1u;
constexpr uint32_t kLineStep = 0x7F4A7C15u;
constexpr uint32_t kPixelStep = 0x85EBCA77u;
constexpr uint32_t column_value(uint32_t x) { return (x * kPixelStep) >> 16; }
constexpr uint32_t line_offset(uint32_t frame, uint32_t y) {
    return (frame * kFrameStep + y * kLineStep) >> 16;
}
constexpr uint32_t frame_pixel(uint32_t frame, uint32_t x, uint32_t y, uint32_t bits) {
    return (column_value(x) + line_offset(frame, y)) & ((1u << bits) - 1);
}

// A camera's brightness: its pattern values times `times` / `per`, cut off at the depth's
// maximum. At unity the pattern is exact.
struct Brightness {
    uint64_t times = 1, per = 1;
    bool unity() const { return times == per; }
};

// The footer's first four bytes, and its size. The magic and the frame count take its first
// eight bytes; the board's IRIG time follows them.
constexpr uint8_t kFooterMagic[4] = {'Q', 'O', 'R', 0x01};
constexpr size_t kFooterBytes = 32;
constexpr size_t kFooterCountBytes = 8;

// The time a board's timecode unit decoded when the frame began, as the footer carries it:
// seconds, clocks within the second and clocks a second, 32 bits each from byte 8, then the
// decoder's status byte. The rest of the footer stays 0.
struct FooterTime {
    uint32_t seconds = 0, clocks = 0, clock_rate = 0;
    uint8_t status = 0;
};

// How a frame lies in memory: width x height pixels in raster order, taken from the sensor at
// (x0, y0), each pixel 1 byte (bits <= 8) or 2 bytes little-endian; then the footer, if on.
// Each value is the pattern at the camera's brightness, with every bit flipped when the
// interface inverts the data. A binning camera's sensor is the binned one: sensor_width counts
// binned pixels, and the pattern runs over binned positions.
struct FrameLayout {
    uint32_t width = 0, height = 0, bits = 8;
    uint32_t sensor_width = 0;
    uint32_t x0 = 0, y0 = 0;
    bool footer = false;
    FooterTime footer_time;
    uint32_t footer_base = 0; // the footer counts frames after this camera frame
    Brightness brightness;
    bool invert = false;

    uint32_t pixel_bytes() const { return bits > 8 ? 2 : 1; }
    uint32_t max_value() const { return (1u << bits) - 1; }
    // The exact pattern goes out untouched.
    bool plain() const { return brightness.unity() && !invert; }
    // What a pattern value becomes on its way out.
    uint32_t shown(uint32_t pattern) const {
        if (plain()) return pattern;
        uint64_t v = pattern * brightness.times / brightness.per;
        uint32_t out = static_cast<uint32_t>(std::min<uint64_t>(v, max_value()));
        return invert ? out ^ max_value() : out;
    }
    size_t image_bytes() const { return size_t{width} * height * pixel_bytes(); }
    size_t frame_bytes() const { return image_bytes() + (footer ? kFooterBytes : 0); }
};

// The value window pixel (x, y) of camera frame `frame` has in memory.
inline uint32_t expected_pixel(const FrameLayout &layout, uint32_t frame, uint32_t x, uint32_t y) {
    return layout.shown(frame_pixel(frame, layout.x0 + x, layout.y0 + y, layout.bits));
}

// The window's pixel values of camera frame `frame`, in raster order.
std::vector<uint32_t> frame_values(const FrameLayout &layout, uint32_t frame);
// The footer that ends camera frame `frame`.
void frame_footer(uint32_t frame, uint8_t out[kFooterBytes], const FooterTime &time = {});

// Writes bytes [offset, offset + size) of camera frame `frame` laid out as `layout`.
void fill_frame(const FrameLayout &layout, uint32_t frame, size_t offset, uint8_t *dst,
                size_t size);

// True when data holds camera frame `frame` whole: every pixel and, when the layout has one,
// the footer's magic and the frame's count (the time in it is the time source's to check).
bool frame_intact(const FrameLayout &layout, uint32_t frame, const uint8_t *data);

// The first frame number in [from, from + span) that data holds whole, if any.
std::optional<uint32_t> find_frame(const FrameLayout &layout, const uint8_t *data, uint32_t from,
                                   uint32_t span);

} // namespace qorsim
