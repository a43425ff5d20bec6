// The post-processing routines' fast loops: each does the first whole vector steps of a row
// (or of a run of samples) and says how far it got; the routine's plain loop does the rest, so
// results are those of the plain loop to the bit for every size. A table of loops per
// instruction set; none for the plain level, and a null entry where a level has no loop that
// beats the plain one.
#pragma once

#include <algorithm>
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

// Each loop's last argument asks for stores that bypass the caches, which it uses where its
// output runs are aligned to its vectors.
struct FastLoops {
    // Samples 2t + k of `src` to run k, for t below n (8- and 16-bit samples).
    size_t (*deal2_8)(const uint8_t *src, size_t n, Run r0, Run r1, bool stream);
    size_t (*deal2_16)(const uint8_t *src, size_t n, Run r0, Run r1, bool stream);
    // Samples 4t + k of `src` to run k, for t below n.
    size_t (*deal4_8)(const uint8_t *src, size_t n, const Run (&runs)[4], bool stream);
    size_t (*deal4_16)(const uint8_t *src, size_t n, const Run (&runs)[4], bool stream);
    // 12-bit pairs in three bytes: of n pairs, pair i's two pixels to out[2i] and out[2i + 1],
    // or its first pixel to run `first` and its second to run `second`.
    size_t (*pairs12)(const uint8_t *src, size_t n, uint16_t *out, bool stream);
    size_t (*pairs12_split)(const uint8_t *src, size_t n, Run first, Run second, bool stream);
    // Full 10-bit groups of eight pixels in ten bytes, of n: the pixels, or their upper bytes.
    size_t (*groups10)(const uint8_t *src, size_t n, uint16_t *out, bool stream);
    size_t (*upper10)(const uint8_t *src, size_t n, uint8_t *out, bool stream);
    // One-bit pixels, of n bytes: each bit to a byte of 0 or 255, the first pixel in bit 7 or 0.
    size_t (*bits_msb7)(const uint8_t *src, size_t n, uint8_t *out, bool stream);
    size_t (*bits_msb0)(const uint8_t *src, size_t n, uint8_t *out, bool stream);
    // Of n three-byte pixels, each to `out` with its first and last bytes exchanged. Its steps
    // overlap (a vector holds no whole number of pixels), so it never streams.
    size_t (*swap3)(const uint8_t *src, size_t n, uint8_t *out, bool stream);
    // Of n bytes, each to `out` as it is; only when streaming.
    size_t (*copy)(const uint8_t *src, size_t n, uint8_t *out, bool stream);
};

// Frames from this size up are written past the caches: they are larger than a core's share of
// the last-level cache on the processors this runs on, so writing them through it would first
// read every line from memory only to evict it again.
constexpr size_t kStreamFrom = size_t{4} << 20;

// Orders the streamed stores before every later store.
void fence_streams();

// The loops of the instruction-set level in use (null at the plain level), and whether they
// stream, for one call of a routine. Streamed stores are ordered with later ones only by a
// fence: one is issued when the routine's Fast goes out of scope, so the frame is complete
// when the routine returns (one fence a frame rather than one a row).
struct Fast {
    const FastLoops *loops = nullptr;
    bool stream = false;

    Fast() = default;
    Fast(const FastLoops *with, bool streamed) : loops(with), stream(streamed) {}
    ~Fast() {
        if (stream) fence_streams();
    }
    Fast(const Fast &) = delete;
    Fast &operator=(const Fast &) = delete;
};

// For a routine writing `out_bytes` bytes.
Fast fast_loops(size_t out_bytes);

// Steps done by a level's loop, or none when it has none: run(fast, &FastLoops::x, args...).
template <typename Loop, typename... Args>
size_t run(const Fast &fast, Loop FastLoops::*loop, const Args &...args) {
    if (!fast.loops || !(fast.loops->*loop)) return 0;
    return (fast.loops->*loop)(args..., fast.stream);
}

template <typename T> Run forward(T *first) { return {reinterpret_cast<uint8_t *>(first), false}; }
// A run whose element 0 is at `first` and whose later elements lie to its left.
template <typename T> Run backward(T *first) { return {reinterpret_cast<uint8_t *>(first), true}; }

template <typename T> const uint8_t *bytes_of(const T *p) {
    return reinterpret_cast<const uint8_t *>(p);
}

// How many of the n steps the fast loops did (none without them), for 8- or 16-bit samples.
template <typename T> size_t deal2(const Fast &fast, const T *src, size_t n, Run r0, Run r1) {
    static_assert(sizeof(T) == 1 || sizeof(T) == 2);
    return run(fast, sizeof(T) == 1 ? &FastLoops::deal2_8 : &FastLoops::deal2_16, bytes_of(src), n,
               r0, r1);
}

// Copies a line of n samples, streamed where the fast loops can.
template <typename T> void copy_line(const Fast &fast, const T *src, size_t n, T *out) {
    size_t done = run(fast, &FastLoops::copy, bytes_of(src), n * sizeof(T),
                      reinterpret_cast<uint8_t *>(out)) /
                  sizeof(T);
    std::copy_n(src + done, n - done, out + done);
}

template <typename T> size_t deal4(const Fast &fast, const T *src, size_t n, const Run (&runs)[4]) {
    static_assert(sizeof(T) == 1 || sizeof(T) == 2);
    return run(fast, sizeof(T) == 1 ? &FastLoops::deal4_8 : &FastLoops::deal4_16, bytes_of(src), n,
               runs);
}

} // namespace dax::postproc
