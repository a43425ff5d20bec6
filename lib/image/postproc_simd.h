// The post-processing routines' fast loops: each does the first whole vector steps of a row
// (or of a run of samples) and says how far it got; the routine's plain loop does the rest, so
// results are those of the plain loop to the bit for every size. A table of loops per
// instruction set; none for the plain level.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dax::postproc {

// Where a routine's output run goes: element t at `at` + t, or at `at` - t when backward
// (a tap read out from the right-hand end). Byte addresses, since 16-bit runs may start at
// any byte (a byte image handled two bytes at a time).
struct Run {
    uint8_t *at;
    bool backward;
};

struct FastLoops {
    // Samples 2t + k of `src` to run k, for t below n (8- and 16-bit samples).
    size_t (*deal2_8)(const uint8_t *src, size_t n, Run r0, Run r1);
    size_t (*deal2_16)(const uint8_t *src, size_t n, Run r0, Run r1);
    // Samples 4t + k of `src` to run k, for t below n.
    size_t (*deal4_8)(const uint8_t *src, size_t n, const Run (&runs)[4]);
    size_t (*deal4_16)(const uint8_t *src, size_t n, const Run (&runs)[4]);
    // 12-bit pairs in three bytes: of n pairs, pair i's two pixels to out[2i] and out[2i + 1],
    // or its first pixel to run `first` and its second to run `second`.
    size_t (*pairs12)(const uint8_t *src, size_t n, uint16_t *out);
    size_t (*pairs12_split)(const uint8_t *src, size_t n, Run first, Run second);
    // Full 10-bit groups of eight pixels in ten bytes, of n: the pixels, or their upper bytes.
    size_t (*groups10)(const uint8_t *src, size_t n, uint16_t *out);
    size_t (*upper10)(const uint8_t *src, size_t n, uint8_t *out);
    // One-bit pixels, of n bytes: each bit to a byte of 0 or 255, the first pixel in bit 7 or 0.
    size_t (*bits_msb7)(const uint8_t *src, size_t n, uint8_t *out);
    size_t (*bits_msb0)(const uint8_t *src, size_t n, uint8_t *out);
    // Of n three-byte pixels, each to `out` with its first and last bytes exchanged.
    size_t (*swap3)(const uint8_t *src, size_t n, uint8_t *out);
};

// The loops of the instruction-set level in use; null at the plain level.
const FastLoops *fast_loops();

template <typename T> Run forward(T *first) { return {reinterpret_cast<uint8_t *>(first), false}; }
// A run whose element 0 is at `first` and whose later elements lie to its left.
template <typename T> Run backward(T *first) { return {reinterpret_cast<uint8_t *>(first), true}; }

template <typename T> const uint8_t *bytes_of(const T *p) {
    return reinterpret_cast<const uint8_t *>(p);
}

// How many of the n steps the fast loops did (none without them), for 8- or 16-bit samples.
template <typename T> size_t deal2(const FastLoops *fast, const T *src, size_t n, Run r0, Run r1) {
    static_assert(sizeof(T) == 1 || sizeof(T) == 2);
    if (!fast) return 0;
    return (sizeof(T) == 1 ? fast->deal2_8 : fast->deal2_16)(bytes_of(src), n, r0, r1);
}

template <typename T>
size_t deal4(const FastLoops *fast, const T *src, size_t n, const Run (&runs)[4]) {
    static_assert(sizeof(T) == 1 || sizeof(T) == 2);
    if (!fast) return 0;
    return (sizeof(T) == 1 ? fast->deal4_8 : fast->deal4_16)(bytes_of(src), n, runs);
}

} // namespace dax::postproc
