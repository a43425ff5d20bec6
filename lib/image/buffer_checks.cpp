// Checks of captured data for bring-up and field diagnosis: does a buffer hold the counting
// pattern a test source sends, which bit toggles most (telling how far a stream is shifted),
// copies that undo such a shift, 32-bit half swaps for boards that deliver 64-bit words in
// the other order, and a hexadecimal dump.

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "libdax.h"

namespace {

constexpr long kDumpBytes = 256;

// Up to 64 words of the size bytes at base, from byte offset start (moved back to end at the
// buffer's end, never before its start, aligned down to a word): a buffer shorter than the
// dump is shown whole, never read past.
void dump_words(const unsigned char *base, long start, long size) {
    if (start < 0) start = 0;
    if (start + kDumpBytes > size) start = size - kDumpBytes;
    if (start < 0) start = 0;
    start &= ~3L;
    long words = (size - start) / 4;
    if (words > kDumpBytes / 4) words = kDumpBytes / 4;
    for (long i = 0; i < words; ++i) {
        uint32_t w;
        std::memcpy(&w, base + start + 4 * i, sizeof w);
        if (i % 8 == 0) std::printf("\n%ld -\t", start + 4 * i);
        std::printf("%08x ", w);
    }
    std::printf("\n");
}

void report(const unsigned char *, int index, int bufnum, unsigned value, unsigned expected) {
    std::printf("offset %d in buffer %d was %02x, s/b %02x\n", index, bufnum, value, expected);
}
void report(const unsigned short *buf, int index, int, unsigned value, unsigned expected) {
    std::printf("offset %d in buffer %p was %04x, s/b %04x\n", index,
                static_cast<const void *>(buf), value, expected);
}
void report(const uint64_t *buf, int index, int, uint64_t value, uint64_t expected) {
    std::printf("offset %d in buffer %p was %08lx, s/b %08lx\n", index,
                static_cast<const void *>(buf), static_cast<unsigned long>(value),
                static_cast<unsigned long>(expected));
}

// The first mismatch, the data around it, and a pause so an operator can read them.
template <class T> void show_first(const T *buf, int count, int index, int bufnum) {
    T expected = static_cast<T>(buf[index - 1] + 1);
    report(buf, index, bufnum, buf[index], expected);
    long size = static_cast<long>(count) * static_cast<long>(sizeof(T));
    dump_words(reinterpret_cast<const unsigned char *>(buf),
               (index - 16) * static_cast<long>(sizeof(T)), size);
    std::printf("\nfirst error - hit cr to continue");
    std::fflush(stdout);
    std::getchar();
}

// Element i must be element i - 1 plus one, wrapping, for i = 1 .. count - 2; the last
// element is not examined, as a transfer's last word may still be in flight.
template <class T> int check_counting(const T *buf, int count, int bufnum, int verbose) {
    if (count <= 2) return 0;
    int errors = 0;
    for (int i = 1; i < count - 1; ++i) {
        if (buf[i] == static_cast<T>(buf[i - 1] + 1)) continue;
        if (errors++ == 0 && verbose) show_first(buf, count, i, bufnum);
    }
    return errors;
}

template <class T> int most_toggled_bit(const T *buf, int transitions) {
    constexpr int kBits = 8 * sizeof(T);
    int counts[kBits] = {};
    for (int j = 0; j < transitions; ++j) {
        T changed = static_cast<T>(buf[j] ^ buf[j + 1]);
        for (int b = 0; b < kBits; ++b)
            counts[b] += static_cast<int>(changed >> b & 1);
    }
    int best = 0;
    for (int b = 1; b < kBits; ++b)
        if (counts[b] > counts[best]) best = b;
    return best;
}

// Bits of a 64-bit test word other than the lowest of each nibble: a correctly shifted
// stream of the nibble-counting pattern never has them.
constexpr uint64_t kNotNibbleLow = 0xEEEEEEEEEEEEEEEEull;

} // namespace

extern "C" int chkbuf(const unsigned char *buf, int count, int bufnum, int verbose) {
    return check_counting(buf, count, bufnum, verbose);
}

extern "C" int chkbuf_short(const unsigned short *buf, int count, int, int verbose) {
    return check_counting(buf, count, 0, verbose);
}

extern "C" int chkbuf_long(const uint64_t *buf, int count, int, int verbose) {
    return check_counting(buf, count, 0, verbose);
}

extern "C" int bitoffset(const unsigned char *buf) { return most_toggled_bit(buf, 256); }
extern "C" int bitoffset32(const uint32_t *buf) { return most_toggled_bit(buf, 32768); }
extern "C" int bitoffset64(const uint64_t *buf) { return most_toggled_bit(buf, 16384); }

extern "C" void cp_shift(const unsigned char *src, unsigned char *dst, int shift, int n) {
    if (shift < 0 || shift > 8) return;
    for (int i = 0; i < n - 1; ++i)
        dst[i] = static_cast<unsigned char>((src[i] * 256u + src[i + 1]) >> shift);
}

extern "C" void cp_shift32(const uint32_t *src, uint32_t *dst, int shift, int n) {
    if (shift < 0 || shift > 32) return;
    for (int i = 0; i < n - 1; ++i)
        dst[i] = static_cast<uint32_t>((uint64_t{src[i]} << 32 | src[i + 1]) >> shift);
}

extern "C" void cp_shift64(const uint64_t *src, uint64_t *dst, int shift, int n) {
    if (shift < 0 || shift > 63) return;
    uint64_t carry = 0;
    for (int i = 0; i < n; ++i) {
        uint64_t word = src[i];
        dst[i] = word >> shift | carry;
        carry = shift ? (word & ((uint64_t{1} << shift) - 1)) << (64 - shift) : 0;
        if (dst[i] & kNotNibbleLow)
            std::printf("Bad value:  %016llx %016llx\n", static_cast<unsigned long long>(word),
                        static_cast<unsigned long long>(dst[i]));
    }
}

extern "C" uint64_t iswap(uint64_t value) { return value << 32 | value >> 32; }

extern "C" void intswap(uint64_t *buf, int nbytes) {
    for (int i = 0; i < nbytes / 8; ++i)
        buf[i] = iswap(buf[i]);
}

extern "C" void dumpblk(const uint32_t *buf, int offset, int size) {
    dump_words(reinterpret_cast<const unsigned char *>(buf), offset, size);
}
