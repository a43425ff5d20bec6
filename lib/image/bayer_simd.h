// The Bayer conversion's fast inner loops. A fast loop converts the first pixels of a row in
// whole steps and says how many; the plain loop does the rest. Conversions use them at the
// AVX-512 level of image/simd_level.h and the plain loop at every other.
#pragma once

#include <cstdint>

namespace dax::bayer {

struct RowKind {
    bool red_row;     // the row alternates red and green (else blue and green)
    bool green_first; // its first sample is green
};

// Tables a fast loop can use: the first 256 entries of each (8-bit samples), or none at all
// when every entry i of a 2^(8 + shift)-entry table is i >> shift (16-bit samples).
struct FastTables {
    bool identity = false; // 8-bit: every entry i below 256 is i in all three
    const uint8_t *red = nullptr, *green = nullptr, *blue = nullptr;
    int shift = 0;
};

// Pixels [0, returned) of a row of `pixels`, in steps of 32.
int row8_avx512(const uint8_t *p, const uint8_t *c, const uint8_t *n, uint8_t *d, int pixels,
                RowKind kind, const FastTables &t);
int row16_avx512(const uint16_t *p, const uint16_t *c, const uint16_t *n, uint8_t *d, int pixels,
                 RowKind kind, const FastTables &t);

} // namespace dax::bayer
