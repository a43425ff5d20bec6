// The Bayer conversion's fast inner loops and how a conversion picks them. A fast loop converts
// the first pixels of a row in whole steps and says how many; the plain loop does the rest.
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

// Whether this processor runs the AVX-512 loops (foundation, byte-and-word and byte-permute).
bool avx512_runs();
// Pixels [0, returned) of a row of `pixels`, in steps of 32.
int row8_avx512(const uint8_t *p, const uint8_t *c, const uint8_t *n, uint8_t *d, int pixels,
                RowKind kind, const FastTables &t);
int row16_avx512(const uint16_t *p, const uint16_t *c, const uint16_t *n, uint8_t *d, int pixels,
                 RowKind kind, const FastTables &t);

// The loops conversions use: the fastest this processor runs, unless a test pins the plain
// one to compare against.
enum class Loops { Plain, Avx512 };
Loops loops_in_use();
void pin_loops(Loops loops);
void unpin_loops();

} // namespace dax::bayer
