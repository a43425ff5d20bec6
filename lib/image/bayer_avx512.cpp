// The Bayer conversion's inner loop with AVX-512 (BW and VBMI): 32 output pixels a step, sums
// in 16-bit lanes, the two sites of a row told apart by a lane mask, the colour tables looked up
// 64 bytes at a time with byte permutes (a 256-entry table is four registers), and the three
// colour planes woven into blue-green-red bytes with one more permute. Results are those of the
// plain loop to the bit; the caller finishes what is left of a row (fewer than 32 pixels) with
// the plain loop. Compiled for these instructions only inside this file and chosen at run time,
// so the library runs on any x86-64.

#include "image/bayer_simd.h"

#if defined(__x86_64__) && defined(__GNUC__)

// GCC 12's AVX-512 headers start some conversions from deliberately undefined registers and
// then warn about them.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

#include <array>

#define DAX_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi")))

namespace dax::bayer {
namespace {

// Byte j of the 96 output bytes of 32 pixels comes from pixel j / 3 of plane j % 3, the planes
// being blue at 0, green at 32 and red at 64 of a two-register table.
constexpr std::array<uint8_t, 128> kWeave = [] {
    std::array<uint8_t, 128> idx{};
    for (int j = 0; j < 96; ++j)
        idx[j] = static_cast<uint8_t>(32 * (j % 3) + j / 3);
    return idx;
}();

struct Lut {
    __m512i q0, q1, q2, q3; // entries 0-63, 64-127, 128-191, 192-255
};

DAX_AVX512 Lut load_lut(const uint8_t *t) {
    return {_mm512_loadu_si512(t), _mm512_loadu_si512(t + 64), _mm512_loadu_si512(t + 128),
            _mm512_loadu_si512(t + 192)};
}

// Bit 7 of each index picks the upper or lower half; the permutes use bits 0-6.
DAX_AVX512 __m512i lookup(const Lut &t, __m512i idx) {
    __m512i lo = _mm512_permutex2var_epi8(t.q0, idx, t.q1);
    __m512i hi = _mm512_permutex2var_epi8(t.q2, idx, t.q3);
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(idx), lo, hi);
}

// The three values of 32 pixels in 16-bit lanes: the row's own colour, green and the other.
struct Sites {
    __m512i own, green, other;
};

// h: left plus right; v: above plus below; d: the four diagonals. Green sites take their own
// sample as green, half of h as the row's colour and half of v as the other; colour sites take
// their sample, a quarter of h + v as green and a quarter of d.
DAX_AVX512 Sites sites(__m512i cc, __m512i h, __m512i v, __m512i d, __mmask32 green) {
    __m512i own = _mm512_mask_blend_epi16(green, cc, _mm512_srli_epi16(h, 1));
    __m512i g = _mm512_mask_blend_epi16(green, _mm512_srli_epi16(_mm512_adds_epu16(h, v), 2), cc);
    __m512i other =
        _mm512_mask_blend_epi16(green, _mm512_srli_epi16(d, 2), _mm512_srli_epi16(v, 1));
    return {own, g, other};
}

DAX_AVX512 __m512i widen(const uint8_t *p) {
    return _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)));
}

DAX_AVX512 __m512i load16(const uint16_t *p) { return _mm512_loadu_si512(p); }

// Writes 32 pixels from three planes of 32 bytes (in the low halves).
DAX_AVX512 void weave(uint8_t *d, __m512i b, __m512i g, __m512i r, __m512i idx0, __m512i idx1) {
    __m512i bg = _mm512_inserti64x4(b, _mm512_castsi512_si256(g), 1);
    _mm512_storeu_si512(d, _mm512_permutex2var_epi8(bg, idx0, r));
    __m512i rest = _mm512_permutex2var_epi8(bg, idx1, r);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(d + 64), _mm512_castsi512_si256(rest));
}

DAX_AVX512 __m512i narrow(__m512i x) { return _mm512_castsi256_si512(_mm512_cvtepi16_epi8(x)); }

// The top 8 bits of a sample of 8 + shift bits, capped at 255 for samples past that.
DAX_AVX512 __m512i top(__m512i x, __m128i shift) {
    return narrow(_mm512_min_epu16(_mm512_srl_epi16(x, shift), _mm512_set1_epi16(255)));
}

struct RowJob {
    bool red_row;
    bool green_first;
    int pixels;
    uint8_t *d;
};

// The mask of green lanes: steps start at even x, so lane parity is pixel parity.
__mmask32 green_lanes(bool green_first) { return green_first ? 0x55555555u : 0xAAAAAAAAu; }

DAX_AVX512 int row8(const uint8_t *p, const uint8_t *c, const uint8_t *n, const RowJob &job,
                    const FastTables &t) {
    __mmask32 green = green_lanes(job.green_first);
    __m512i idx0 = _mm512_loadu_si512(kWeave.data()), idx1 = _mm512_loadu_si512(kWeave.data() + 64);
    Lut red = load_lut(t.red), grn = load_lut(t.green), blue = load_lut(t.blue);
    int x = 0;
    for (; x + 32 <= job.pixels; x += 32) {
        __m512i h = _mm512_add_epi16(widen(c + x - 1), widen(c + x + 1));
        __m512i v = _mm512_add_epi16(widen(p + x), widen(n + x));
        __m512i d = _mm512_add_epi16(_mm512_add_epi16(widen(p + x - 1), widen(p + x + 1)),
                                     _mm512_add_epi16(widen(n + x - 1), widen(n + x + 1)));
        Sites s = sites(widen(c + x), h, v, d, green);
        __m512i own = narrow(s.own), g = narrow(s.green), other = narrow(s.other);
        __m512i r = job.red_row ? own : other, b = job.red_row ? other : own;
        if (!t.identity) {
            r = lookup(red, r);
            g = lookup(grn, g);
            b = lookup(blue, b);
        }
        weave(job.d + 3 * x, b, g, r, idx0, idx1);
    }
    return x;
}

// Tables that map a sample to its top 8 bits: a shift and a cap at 255, which is also what the
// plain loop's clamp to the last entry gives. Sums saturate where the plain loop's int sums
// would pass 65535, which happens only when the average is past the tables' end anyway.
DAX_AVX512 int row16(const uint16_t *p, const uint16_t *c, const uint16_t *n, const RowJob &job,
                     const FastTables &t) {
    __mmask32 green = green_lanes(job.green_first);
    __m512i idx0 = _mm512_loadu_si512(kWeave.data()), idx1 = _mm512_loadu_si512(kWeave.data() + 64);
    __m128i shift = _mm_cvtsi32_si128(t.shift);
    int x = 0;
    for (; x + 32 <= job.pixels; x += 32) {
        __m512i h = _mm512_adds_epu16(load16(c + x - 1), load16(c + x + 1));
        __m512i v = _mm512_adds_epu16(load16(p + x), load16(n + x));
        __m512i d = _mm512_adds_epu16(_mm512_adds_epu16(load16(p + x - 1), load16(p + x + 1)),
                                      _mm512_adds_epu16(load16(n + x - 1), load16(n + x + 1)));
        Sites s = sites(load16(c + x), h, v, d, green);
        __m512i own = top(s.own, shift), g = top(s.green, shift), other = top(s.other, shift);
        weave(job.d + 3 * x, job.red_row ? other : own, g, job.red_row ? own : other, idx0, idx1);
    }
    return x;
}

} // namespace

int row8_avx512(const uint8_t *p, const uint8_t *c, const uint8_t *n, uint8_t *d, int pixels,
                RowKind kind, const FastTables &t) {
    return row8(p, c, n, {kind.red_row, kind.green_first, pixels, d}, t);
}

int row16_avx512(const uint16_t *p, const uint16_t *c, const uint16_t *n, uint8_t *d, int pixels,
                 RowKind kind, const FastTables &t) {
    return row16(p, c, n, {kind.red_row, kind.green_first, pixels, d}, t);
}

} // namespace dax::bayer

#else

namespace dax::bayer {
int row8_avx512(const uint8_t *, const uint8_t *, const uint8_t *, uint8_t *, int, RowKind,
                const FastTables &) {
    return 0;
}
int row16_avx512(const uint16_t *, const uint16_t *, const uint16_t *, uint8_t *, int, RowKind,
                 const FastTables &) {
    return 0;
}
} // namespace dax::bayer

#endif
