// Virtual cameras on memory for the post-processing tests: a raster image of known pixels, and
// the raw orders cameras deliver it in, each built from a description of how the camera's taps
// read the sensor (which pixels each tap sends, in what order, and how the taps take turns), not
// from the routine's index arithmetic. Buffers are exactly as large as the data they hold, so a
// routine that strays outside them shows under AddressSanitizer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "libdax.h"

namespace pptest {

using Bytes = std::vector<uint8_t>;
using Indices = std::vector<size_t>;

// width x height pixels of `bytes` bytes each (1, 2 or 3), pseudo-random below 2^bits.
struct Raster {
    int w, h, bytes;
    std::vector<uint32_t> px;
    size_t at(int x, int y) const { return static_cast<size_t>(y) * w + x; }
};

Raster random_raster(int w, int h, int bytes, int bits, uint32_t seed);
// Pixels in native sample layout (bytes per pixel each).
Bytes serialise(const Raster &r);
// Raw samples in the order of raster indices `order`, in the raster's sample size.
Bytes in_order(const Raster &r, const Indices &order);

// A tap's pixels, in the order it sends them: from..to inclusive, either way; none when either
// end lies outside the image.
Indices columns(const Raster &r, int y, int from, int to);
Indices rows(const Raster &r, int from, int to); // whole rows
// The taps take turns, each sending `per_turn` pixels a turn; an exhausted tap is skipped.
Indices take_turns(const std::vector<Indices> &taps, size_t per_turn);
Indices concat(const std::vector<Indices> &parts);

// Camera raw orders, one per family of readouts.
Indices line_pairs(const Raster &r, const Indices &first_rows, const Indices &second_rows);
Indices whole_lines(const Raster &r, const Indices &first_tap_rows, const Indices &second_tap_rows);
Indices two_taps_per_line(const Raster &r, int kind);
Indices four_taps_per_line(const Raster &r, int kind);
Indices two_row_taps(const Raster &r, const int (&layout)[4]);
Indices line_taps(const Raster &r, const std::vector<DaxInterleaveTap> &taps);

// Packed formats.
Bytes pack_12bit_pairs(const Raster &r, bool inverted_right);
Bytes pack_10bit(const Raster &r);
Bytes pack_bits(const Raster &r, bool msb_first);
Bytes swap_bgr(const Raster &r);
Bytes two_fields(const Raster &r, int offset_pixels);

} // namespace pptest
