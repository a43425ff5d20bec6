// The post-processing fast loops, written once over GCC's generic vectors and compiled three
// times: 16-byte vectors for SSE2, 32 for AVX2 and 64 for AVX-512 (byte-and-word and byte
// permute). Every rearrangement is a shuffle with indices fixed at compile time, which the
// compiler turns into the best permutes of each instruction set (one vpermt2b with AVX-512).
// The loop templates are always inlined into the entry points that carry each target, so each
// copy is compiled for its instructions only and chosen at run time by processor feature.
// Loads and stores go through memcpy, since sources and runs may start at any byte; streamed
// stores, which need aligned addresses, are used only where every step's address is aligned.

#include "image/postproc_simd.h"

#include "image/simd_level.h"

#if defined(__x86_64__) && defined(__GNUC__)

// Passing wide vectors between functions of different targets changes the calling convention;
// here they are only passed between always-inlined functions.
#pragma GCC diagnostic ignored "-Wpsabi"

#include <cstring>
#include <utility>

#define DAX_INLINE [[gnu::always_inline]] inline
#define DAX_AVX2 __attribute__((target("avx2")))
#define DAX_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi")))

namespace dax::postproc {
namespace {

template <typename T, int V> struct VecOf { typedef T type __attribute__((vector_size(V))); };
// A vector of V bytes holding lanes of T.
template <typename T, int V> using Vec = typename VecOf<T, V>::type;
template <typename T, int V> constexpr size_t kLanes = V / sizeof(T);
template <typename T, int V> using Lanes = std::make_index_sequence<kLanes<T, V>>;

template <typename T, int V> DAX_INLINE Vec<T, V> load(const uint8_t *p) {
    Vec<T, V> v;
    std::memcpy(&v, p, V);
    return v;
}

template <typename T, int V> DAX_INLINE void store(uint8_t *p, const Vec<T, V> &v) {
    std::memcpy(p, &v, V);
}

// A store that bypasses the caches, to an address aligned to V: a frame larger than the caches
// is then written once, without first reading each line of it from memory.
template <typename T, int V> DAX_INLINE void stream(uint8_t *p, const Vec<T, V> &v) {
#if defined(__clang__)
    __builtin_nontemporal_store(v, reinterpret_cast<Vec<T, V> *>(p));
#else
    if constexpr (V == 16)
        asm("movntdq %1, %0" : "=m"(*reinterpret_cast<Vec<T, V> *>(p)) : "x"(v));
    else if constexpr (V == 32)
        asm("vmovntdq %1, %0" : "=m"(*reinterpret_cast<Vec<T, V> *>(p)) : "x"(v));
    else
        asm("vmovntdq %1, %0" : "=m"(*reinterpret_cast<Vec<T, V> *>(p)) : "v"(v));
#endif
}

template <bool kStream, typename T, int V> DAX_INLINE void emit(uint8_t *p, const Vec<T, V> &v) {
    if constexpr (kStream)
        stream<T, V>(p, v);
    else
        store<T, V>(p, v);
}

bool aligned(const void *p, size_t to) { return reinterpret_cast<uintptr_t>(p) % to == 0; }

// Lane i is lane `every` * i + `first` of the pair (a, b), or of lane kLanes - 1 - i when
// backward.
template <int kEvery, int kFirst, bool kBack, typename T, int V, size_t... I>
DAX_INLINE Vec<T, V> pick_lanes(const Vec<T, V> &a, const Vec<T, V> &b, std::index_sequence<I...>) {
    constexpr int n = kLanes<T, V>;
    return __builtin_shufflevector(a, b, (kEvery * (kBack ? n - 1 - int(I) : int(I)) + kFirst)...);
}

template <int kEvery, int kFirst, bool kBack, typename T, int V>
DAX_INLINE Vec<T, V> pick(const Vec<T, V> &a, const Vec<T, V> &b) {
    return pick_lanes<kEvery, kFirst, kBack, T, V>(a, b, Lanes<T, V>{});
}

// Stores the vector holding elements t .. t + lanes - 1 of a run (already reversed when the run
// is backward).
template <bool kBack, bool kStream, typename T, int V>
DAX_INLINE void put(Run r, size_t t, const Vec<T, V> &v) {
    constexpr size_t n = kLanes<T, V>;
    emit<kStream, T, V>(kBack ? r.at - sizeof(T) * (t + n - 1) : r.at + sizeof(T) * t, v);
}

// Whether every step of a run stores to aligned addresses (steps move by whole vectors).
template <typename T, int V> bool steps_aligned(Run r) {
    return aligned(r.backward ? r.at - sizeof(T) * (kLanes<T, V> - 1) : r.at, V);
}

template <typename T, int V, bool kStream, bool kBack0, bool kBack1>
DAX_INLINE size_t deal2(const uint8_t *src, size_t n, Run r0, Run r1) {
    constexpr size_t lanes = kLanes<T, V>;
    size_t t = 0;
    for (; t + lanes <= n; t += lanes) {
        Vec<T, V> a = load<T, V>(src + 2 * sizeof(T) * t),
                  b = load<T, V>(src + 2 * sizeof(T) * t + V);
        put<kBack0, kStream, T, V>(r0, t, pick<2, 0, kBack0, T, V>(a, b));
        put<kBack1, kStream, T, V>(r1, t, pick<2, 1, kBack1, T, V>(a, b));
    }
    return t;
}

// SSE2 has no byte shuffle: reversing bytes takes it longer than the plain loop, so byte runs
// read from the right are left to that loop. Its other missing shuffles leave the packed
// formats and the colour swap to the plain loops too (null in its table).
template <typename T, int V> constexpr bool kByteReversal = sizeof(T) > 1 || V > 16;

template <typename T, int V, bool kStream>
DAX_INLINE size_t deal2_ways(const uint8_t *src, size_t n, Run r0, Run r1) {
    if (r0.backward)
        return r1.backward ? deal2<T, V, kStream, true, true>(src, n, r0, r1)
                           : deal2<T, V, kStream, true, false>(src, n, r0, r1);
    return r1.backward ? deal2<T, V, kStream, false, true>(src, n, r0, r1)
                       : deal2<T, V, kStream, false, false>(src, n, r0, r1);
}

template <typename T, int V>
DAX_INLINE size_t deal2_any(const uint8_t *src, size_t n, Run r0, Run r1, bool stream) {
    if (!kByteReversal<T, V> && (r0.backward || r1.backward)) return 0;
    if (!stream || !steps_aligned<T, V>(r0) || !steps_aligned<T, V>(r1))
        return deal2_ways<T, V, false>(src, n, r0, r1);
    return deal2_ways<T, V, true>(src, n, r0, r1);
}

// Four runs in two rounds: even and odd samples, then the even and odd of each.
template <typename T, int V, bool kStream, unsigned kBack>
DAX_INLINE size_t deal4(const uint8_t *src, size_t n, const Run (&runs)[4]) {
    constexpr size_t lanes = kLanes<T, V>;
    constexpr bool b0 = kBack & 1, b1 = kBack & 2, b2 = kBack & 4, b3 = kBack & 8;
    size_t t = 0;
    for (; t + lanes <= n; t += lanes) {
        const uint8_t *s = src + 4 * sizeof(T) * t;
        Vec<T, V> a = load<T, V>(s), b = load<T, V>(s + V), c = load<T, V>(s + 2 * V),
                  d = load<T, V>(s + 3 * V);
        Vec<T, V> even_ab = pick<2, 0, false, T, V>(a, b);
        Vec<T, V> odd_ab = pick<2, 1, false, T, V>(a, b);
        Vec<T, V> even_cd = pick<2, 0, false, T, V>(c, d);
        Vec<T, V> odd_cd = pick<2, 1, false, T, V>(c, d);
        put<b0, kStream, T, V>(runs[0], t, pick<2, 0, b0, T, V>(even_ab, even_cd));
        put<b1, kStream, T, V>(runs[1], t, pick<2, 0, b1, T, V>(odd_ab, odd_cd));
        put<b2, kStream, T, V>(runs[2], t, pick<2, 1, b2, T, V>(even_ab, even_cd));
        put<b3, kStream, T, V>(runs[3], t, pick<2, 1, b3, T, V>(odd_ab, odd_cd));
    }
    return t;
}

template <typename T, int V, bool kStream, unsigned kBack = 0>
DAX_INLINE size_t deal4_ways(const uint8_t *src, size_t n, const Run (&runs)[4], unsigned back) {
    if constexpr (kBack == 16 || (kBack > 0 && !kByteReversal<T, V>)) {
        return 0;
    } else {
        if (back == kBack) return deal4<T, V, kStream, kBack>(src, n, runs);
        return deal4_ways<T, V, kStream, kBack + 1>(src, n, runs, back);
    }
}

template <typename T, int V>
DAX_INLINE size_t deal4_any(const uint8_t *src, size_t n, const Run (&runs)[4], bool stream) {
    unsigned back = 0;
    for (unsigned k = 0; k < 4; ++k) {
        back |= runs[k].backward ? 1u << k : 0u;
        stream = stream && steps_aligned<T, V>(runs[k]);
    }
    if (!stream) return deal4_ways<T, V, false>(src, n, runs, back);
    return deal4_ways<T, V, true>(src, n, runs, back);
}

template <typename T, int V, typename F, size_t... I>
DAX_INLINE Vec<T, V> constant(F, std::index_sequence<I...>) {
    return Vec<T, V>{static_cast<T>(F{}(int(I)))...};
}

// Byte j of the result is byte F(j) of the pair (a, b).
template <int V, typename F, size_t... I>
DAX_INLINE Vec<uint8_t, V> gather(const Vec<uint8_t, V> &a, const Vec<uint8_t, V> &b, F,
                                  std::index_sequence<I...>) {
    return __builtin_shufflevector(a, b, F{}(int(I))...);
}

template <int V> DAX_INLINE Vec<uint16_t, V> as_words(const Vec<uint8_t, V> &v) {
    Vec<uint16_t, V> w;
    std::memcpy(&w, &v, V);
    return w;
}

// A 12-bit pair's bytes b0 b1 b2 go to two 16-bit lanes as b0 b1 and b2 b1: the first pixel is
// then the low byte with the high nibble of the high byte, the second the low twelve bits.
template <int V> DAX_INLINE Vec<uint16_t, V> pairs12_step(const uint8_t *p) {
    Vec<uint8_t, V> bytes = load<uint8_t, V>(p);
    auto from = [](int j) { return 3 * (j / 4) + (j % 2 ? 1 : (j / 2) % 2 * 2); };
    Vec<uint16_t, V> w = as_words<V>(gather<V>(bytes, bytes, from, std::make_index_sequence<V>{}));
    auto keep = [](int i) { return i % 2 ? 0x0fff : 0x00ff; };
    auto high = [](int i) { return i % 2 ? 0 : 0x0f00; };
    return (w & constant<uint16_t, V>(keep, Lanes<uint16_t, V>{})) |
           ((w >> 4) & constant<uint16_t, V>(high, Lanes<uint16_t, V>{}));
}

// Each step makes a vector of pixels from half as many pairs, loading a whole vector of bytes.
template <int V, bool kStream>
DAX_INLINE size_t pairs12(const uint8_t *src, size_t n, uint16_t *out) {
    constexpr size_t per_step = kLanes<uint16_t, V> / 2;
    size_t i = 0;
    for (; 3 * i + V <= 3 * n; i += per_step)
        emit<kStream, uint16_t, V>(reinterpret_cast<uint8_t *>(out + 2 * i),
                                   pairs12_step<V>(src + 3 * i));
    return i;
}

template <int V, bool kStream, bool kBackFirst, bool kBackSecond>
DAX_INLINE size_t pairs12_split(const uint8_t *src, size_t n, Run first, Run second) {
    constexpr size_t lanes = kLanes<uint16_t, V>, half = lanes / 2;
    size_t i = 0;
    for (; 3 * (i + half) + V <= 3 * n; i += lanes) {
        Vec<uint16_t, V> a = pairs12_step<V>(src + 3 * i);
        Vec<uint16_t, V> b = pairs12_step<V>(src + 3 * (i + half));
        put<kBackFirst, kStream, uint16_t, V>(first, i, pick<2, 0, kBackFirst, uint16_t, V>(a, b));
        put<kBackSecond, kStream, uint16_t, V>(second, i,
                                               pick<2, 1, kBackSecond, uint16_t, V>(a, b));
    }
    return i;
}

template <int V, bool kStream>
DAX_INLINE size_t pairs12_split_ways(const uint8_t *src, size_t n, Run first, Run second) {
    if (first.backward)
        return second.backward ? pairs12_split<V, kStream, true, true>(src, n, first, second)
                               : pairs12_split<V, kStream, true, false>(src, n, first, second);
    return second.backward ? pairs12_split<V, kStream, false, true>(src, n, first, second)
                           : pairs12_split<V, kStream, false, false>(src, n, first, second);
}

// A ten-byte group holds pixel k's upper byte at k and its two low bits at bits 2(k % 4) of
// byte 8 + k / 4. Each 16-bit lane takes the upper byte low and the low-bits byte high;
// multiplying the latter by 4^(3 - k % 4) brings the pixel's two bits to bits 6 and 7.
template <int V> DAX_INLINE Vec<uint16_t, V> groups10_step(const uint8_t *p) {
    Vec<uint8_t, V> bytes = load<uint8_t, V>(p);
    auto from = [](int j) {
        int g = j / 16, k = j / 2 % 8;
        return j % 2 ? 10 * g + 8 + k / 4 : 10 * g + k;
    };
    Vec<uint16_t, V> w = as_words<V>(gather<V>(bytes, bytes, from, std::make_index_sequence<V>{}));
    auto scale = [](int i) { return 64 >> (2 * (i % 4)); };
    Vec<uint16_t, V> low =
        (((w >> 8) * constant<uint16_t, V>(scale, Lanes<uint16_t, V>{})) >> 6) & 3;
    return ((w & 0xff) << 2) | low;
}

// Each step makes a vector of pixels from a whole vector of bytes, of which it uses 5/8.
template <int V, bool kStream>
DAX_INLINE size_t groups10(const uint8_t *src, size_t n, uint16_t *out) {
    constexpr size_t per_step = kLanes<uint16_t, V> / 8;
    size_t g = 0;
    for (; 10 * g + V <= 10 * n; g += per_step) {
        Vec<uint16_t, V> px = groups10_step<V>(src + 10 * g);
        emit<kStream, uint16_t, V>(reinterpret_cast<uint8_t *>(out + 8 * g), px);
    }
    return g;
}

// A vector of upper bytes needs 5/4 of a vector of bytes: the second load ends where they end.
template <int V, bool kStream>
DAX_INLINE size_t upper10(const uint8_t *src, size_t n, uint8_t *out) {
    constexpr size_t per_step = V / 8, need = 10 * per_step;
    auto from = [](int j) {
        int at = 10 * (j / 8) + j % 8;
        return at < V ? at : at - V / 4 + V;
    };
    size_t g = 0;
    for (; 10 * g + need <= 10 * n; g += per_step) {
        const uint8_t *p = src + 10 * g;
        Vec<uint8_t, V> lo = load<uint8_t, V>(p), hi = load<uint8_t, V>(p + need - V);
        emit<kStream, uint8_t, V>(out + 8 * g,
                                  gather<V>(lo, hi, from, std::make_index_sequence<V>{}));
    }
    return g;
}

// Output part P of a step's eight packed bytes (held in every 64-bit lane): byte j is bit
// j % 8 of packed byte P * V / 8 + j / 8, spread to 0 or 255.
template <int V, bool kMsbFirst, int kPart>
DAX_INLINE Vec<uint8_t, V> spread_bits(const Vec<uint8_t, V> &packed) {
    auto from = [](int j) { return kPart * (V / 8) + j / 8; };
    auto bit = [](int j) { return kMsbFirst ? 0x80 >> (j % 8) : 1 << (j % 8); };
    Vec<uint8_t, V> spread = gather<V>(packed, packed, from, std::make_index_sequence<V>{});
    return (Vec<uint8_t, V>)((spread & constant<uint8_t, V>(bit, std::make_index_sequence<V>{})) !=
                             0);
}

template <int V, bool kMsbFirst, bool kStream, size_t... P>
DAX_INLINE void bits_step(const uint8_t *src, uint8_t *out, std::index_sequence<P...>) {
    uint64_t eight;
    std::memcpy(&eight, src, sizeof eight);
    auto packed = (Vec<uint8_t, V>)(Vec<uint64_t, V>{} + eight);
    (emit<kStream, uint8_t, V>(out + P * V, spread_bits<V, kMsbFirst, int(P)>(packed)), ...);
}

// Eight packed bytes a step, to 64 pixels.
template <int V, bool kMsbFirst, bool kStream>
DAX_INLINE size_t bits(const uint8_t *src, size_t n, uint8_t *out) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8)
        bits_step<V, kMsbFirst, kStream>(src + i, out + 8 * i, std::make_index_sequence<64 / V>{});
    return i;
}

// Three-byte pixels with their first and last bytes exchanged. A vector holds V / 3 whole
// pixels and a few bytes more; steps advance by the whole pixels, and the next step (or the
// plain loop, after the last) overwrites the bytes past them.
template <int V> DAX_INLINE size_t swap3(const uint8_t *src, size_t n, uint8_t *out) {
    constexpr size_t whole = V / 3;
    auto from = [](int j) { return j < 3 * (V / 3) ? j + 2 - 2 * (j % 3) : j; };
    size_t p = 0;
    for (; 3 * p + V <= 3 * n; p += whole) {
        Vec<uint8_t, V> v = load<uint8_t, V>(src + 3 * p);
        store<uint8_t, V>(out + 3 * p, gather<V>(v, v, from, std::make_index_sequence<V>{}));
    }
    return p;
}

// Whole lines moved as they are: only worth a loop of its own when it streams, since the
// library's memcpy does as well through the caches.
template <int V>
DAX_INLINE size_t copy_any(const uint8_t *src, size_t n, uint8_t *out, bool stream) {
    if (!stream || !aligned(out, V)) return 0;
    size_t i = 0;
    for (; i + V <= n; i += V)
        emit<true, uint8_t, V>(out + i, load<uint8_t, V>(src + i));
    return i;
}

// The single-output loops with streamed stores when asked and their output is aligned.
template <int V>
DAX_INLINE size_t pairs12_any(const uint8_t *src, size_t n, uint16_t *out, bool stream) {
    if (!stream || !aligned(out, V)) return pairs12<V, false>(src, n, out);
    return pairs12<V, true>(src, n, out);
}

template <int V>
DAX_INLINE size_t pairs12_split_any(const uint8_t *src, size_t n, Run first, Run second,
                                    bool stream) {
    if (!stream || !steps_aligned<uint16_t, V>(first) || !steps_aligned<uint16_t, V>(second))
        return pairs12_split_ways<V, false>(src, n, first, second);
    return pairs12_split_ways<V, true>(src, n, first, second);
}

template <int V>
DAX_INLINE size_t groups10_any(const uint8_t *src, size_t n, uint16_t *out, bool stream) {
    if (!stream || !aligned(out, V)) return groups10<V, false>(src, n, out);
    return groups10<V, true>(src, n, out);
}

template <int V>
DAX_INLINE size_t upper10_any(const uint8_t *src, size_t n, uint8_t *out, bool stream) {
    if (!stream || !aligned(out, V)) return upper10<V, false>(src, n, out);
    return upper10<V, true>(src, n, out);
}

template <int V, bool kMsbFirst>
DAX_INLINE size_t bits_any(const uint8_t *src, size_t n, uint8_t *out, bool stream) {
    if (!stream || !aligned(out, V)) return bits<V, kMsbFirst, false>(src, n, out);
    return bits<V, kMsbFirst, true>(src, n, out);
}

} // namespace

// Each level's entry points, carrying its target, with the loop templates inlined into them.
#define DAX_DEAL_LOOPS(level, target, V)                                                           \
    namespace {                                                                                    \
    target size_t deal2_8_##level(const uint8_t *s, size_t n, Run a, Run b, bool stream) {         \
        return deal2_any<uint8_t, V>(s, n, a, b, stream);                                          \
    }                                                                                              \
    target size_t deal2_16_##level(const uint8_t *s, size_t n, Run a, Run b, bool stream) {        \
        return deal2_any<uint16_t, V>(s, n, a, b, stream);                                         \
    }                                                                                              \
    target size_t deal4_8_##level(const uint8_t *s, size_t n, const Run (&r)[4], bool stream) {    \
        return deal4_any<uint8_t, V>(s, n, r, stream);                                             \
    }                                                                                              \
    target size_t deal4_16_##level(const uint8_t *s, size_t n, const Run (&r)[4], bool stream) {   \
        return deal4_any<uint16_t, V>(s, n, r, stream);                                            \
    }                                                                                              \
    target size_t bits_msb7_##level(const uint8_t *s, size_t n, uint8_t *o, bool stream) {         \
        return bits_any<V, true>(s, n, o, stream);                                                 \
    }                                                                                              \
    target size_t copy_##level(const uint8_t *s, size_t n, uint8_t *o, bool stream) {              \
        return copy_any<V>(s, n, o, stream);                                                       \
    }                                                                                              \
    target size_t bits_msb0_##level(const uint8_t *s, size_t n, uint8_t *o, bool stream) {         \
        return bits_any<V, false>(s, n, o, stream);                                                \
    }                                                                                              \
    }

#define DAX_PACKED_LOOPS(level, target, V)                                                         \
    namespace {                                                                                    \
    target size_t pairs12_##level(const uint8_t *s, size_t n, uint16_t *o, bool stream) {          \
        return pairs12_any<V>(s, n, o, stream);                                                    \
    }                                                                                              \
    target size_t pairs12_split_##level(const uint8_t *s, size_t n, Run a, Run b, bool stream) {   \
        return pairs12_split_any<V>(s, n, a, b, stream);                                           \
    }                                                                                              \
    target size_t groups10_##level(const uint8_t *s, size_t n, uint16_t *o, bool stream) {         \
        return groups10_any<V>(s, n, o, stream);                                                   \
    }                                                                                              \
    target size_t upper10_##level(const uint8_t *s, size_t n, uint8_t *o, bool stream) {           \
        return upper10_any<V>(s, n, o, stream);                                                    \
    }                                                                                              \
    target size_t swap3_##level(const uint8_t *s, size_t n, uint8_t *o, bool stream) {             \
        return static_cast<void>(stream), swap3<V>(s, n, o);                                       \
    }                                                                                              \
    }

DAX_DEAL_LOOPS(sse2, , 16)
DAX_DEAL_LOOPS(avx2, DAX_AVX2, 32)
DAX_PACKED_LOOPS(avx2, DAX_AVX2, 32)
DAX_DEAL_LOOPS(avx512, DAX_AVX512, 64)
DAX_PACKED_LOOPS(avx512, DAX_AVX512, 64)

namespace {

constexpr FastLoops kSse2 = {deal2_8_sse2,   deal2_16_sse2,  deal4_8_sse2, deal4_16_sse2,
                             nullptr,        nullptr,        nullptr,      nullptr,
                             bits_msb7_sse2, bits_msb0_sse2, nullptr,      copy_sse2};
constexpr FastLoops kAvx2 = {deal2_8_avx2,   deal2_16_avx2,      deal4_8_avx2,  deal4_16_avx2,
                             pairs12_avx2,   pairs12_split_avx2, groups10_avx2, upper10_avx2,
                             bits_msb7_avx2, bits_msb0_avx2,     swap3_avx2,    copy_avx2};
constexpr FastLoops kAvx512 = {deal2_8_avx512,   deal2_16_avx512, deal4_8_avx512,
                               deal4_16_avx512,  pairs12_avx512,  pairs12_split_avx512,
                               groups10_avx512,  upper10_avx512,  bits_msb7_avx512,
                               bits_msb0_avx512, swap3_avx512,    copy_avx512};

const FastLoops *loops_of(simd::Level level) {
    switch (level) {
    case simd::Level::Plain:
        return nullptr;
    case simd::Level::Sse2:
        return &kSse2;
    case simd::Level::Avx2:
        return &kAvx2;
    case simd::Level::Avx512:
        return &kAvx512;
    }
    return nullptr;
}

} // namespace

Fast fast_loops(size_t out_bytes) { return {loops_of(simd::in_use()), out_bytes >= kStreamFrom}; }

void fence_streams() { __builtin_ia32_sfence(); }

} // namespace dax::postproc

#else

namespace dax::postproc {
Fast fast_loops(size_t) { return {}; }
void fence_streams() {}
} // namespace dax::postproc

#endif
