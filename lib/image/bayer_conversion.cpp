// Bilinear Bayer demosaicing into blue-green-red bytes. Each output pixel takes its own colour
// from its sample and the two others from the average of the neighbours that carry them; the
// colour tables then map each value, so the inner loop is additions, shifts and lookups.
//
// Output row k and column j are centred on input row k + 1 and column j + 1: the row pointers a
// row converter gets point one column into their rows, so that x - 1 is always inside. The
// last two output rows and the last four output columns are not written and keep what they
// held.

#include <algorithm>
#include <cstdint>

#include "image/bayer.h"
#include "image/bayer_simd.h"
#include "image/simd_level.h"
#include "libdax.h"

namespace {

using dax::bayer::Phase;

// The colour tables as one conversion reads them. A sample at or past the tables' end (16-bit
// data through 8-bit tables, a corrupt frame) takes the last entry instead of reading past it.
// `fast` is set when the fast loops run here and can serve these tables.
template <typename Sample> struct Tables {
    const unsigned char *red = dax_red_lut;
    const unsigned char *green = dax_green_lut;
    const unsigned char *blue = dax_blue_lut;
    int last = bayer_current_base_size - 1;
    dax::bayer::FastTables fast_tables;
    const dax::bayer::FastTables *fast = nullptr;

    Tables() {
        if (dax::simd::in_use() != dax::simd::Level::Avx512) return;
        if (sizeof(Sample) == 1 ? serve_bytes() : serve_words()) fast = &fast_tables;
    }
    int at(int value) const { return std::min(value, last); }

  private:
    // Whether entry i of all three tables is i >> shift for i below `entries`.
    bool shifted(int entries, int shift) const {
        for (int i = 0; i < entries; ++i)
            if (red[i] != i >> shift || green[i] != i >> shift || blue[i] != i >> shift)
                return false;
        return true;
    }
    bool serve_bytes() {
        if (last < 255) return false;
        fast_tables = {shifted(256, 0), red, green, blue, 0};
        return true;
    }
    // Word samples are served by a shift alone, for tables of 2^8 to 2^14 entries, whose
    // averages cannot pass 16 bits before they pass the tables' end.
    bool serve_words() {
        int size = last + 1;
        int bits = 8;
        while (bits < 14 && (1 << bits) < size)
            ++bits;
        if ((1 << bits) != size || !shifted(size, bits - 8)) return false;
        fast_tables = {false, red, green, blue, bits - 8};
        return true;
    }
};

int fast_row(const uint8_t *p, const uint8_t *c, const uint8_t *n, uint8_t *d, int pixels,
             dax::bayer::RowKind kind, const dax::bayer::FastTables &t) {
    return dax::bayer::row8_avx512(p, c, n, d, pixels, kind, t);
}
int fast_row(const uint16_t *p, const uint16_t *c, const uint16_t *n, uint8_t *d, int pixels,
             dax::bayer::RowKind kind, const dax::bayer::FastTables &t) {
    return dax::bayer::row16_avx512(p, c, n, d, pixels, kind, t);
}

enum class RowColour { Red, Blue };

// Four output pixels a step. The green-first forms make max(1, ceil((W - 4) / 4)) steps and the
// others none below W = 6, else max(1, ceil((W - 5) / 4)): both W - 4 pixels when W is a
// multiple of 4. For other widths the count is capped so that the last step's right-hand
// neighbours (column x + 2 of the row) stay inside the row.
int steps(int width, bool green_first) {
    auto ceil4 = [](int n) { return (n + 3) / 4; };
    int formula = green_first ? std::max(1, ceil4(width - 4))
                              : (width < 6 ? 0 : std::max(1, ceil4(width - 5)));
    return std::min(formula, std::max(0, (width - 2) / 4));
}

// p, c and n are the rows above, at and below the output row. Within row c colours alternate
// between the row's own colour (red or blue) and green; the rows above and below carry green
// and the other colour.
template <typename Sample, RowColour kColour, bool kGreenFirst>
void convert_row(const Sample *p, const Sample *c, const Sample *n, unsigned char *d, int width,
                 const Tables<Sample> &t) {
    const unsigned char *own_lut = kColour == RowColour::Red ? t.red : t.blue;
    const unsigned char *other_lut = kColour == RowColour::Red ? t.blue : t.red;
    constexpr int kOwn = kColour == RowColour::Red ? 2 : 0;
    constexpr int kOther = 2 - kOwn;
    int pixels = 4 * steps(width, kGreenFirst);
    int x = t.fast ? fast_row(p, c, n, d, pixels, {kColour == RowColour::Red, kGreenFirst}, *t.fast)
                   : 0;
    for (d += 3 * x; x < pixels; ++x, d += 3) {
        int own, green, other;
        if (((x & 1) == 0) == kGreenFirst) {
            green = c[x];
            own = (c[x - 1] + c[x + 1]) >> 1;
            other = (p[x] + n[x]) >> 1;
        } else {
            own = c[x];
            green = (c[x - 1] + c[x + 1] + p[x] + n[x]) >> 2;
            other = (p[x - 1] + p[x + 1] + n[x - 1] + n[x + 1]) >> 2;
        }
        d[kOwn] = own_lut[t.at(own)];
        d[1] = t.green[t.at(green)];
        d[kOther] = other_lut[t.at(other)];
    }
}

template <typename Sample>
using RowConverter = void (*)(const Sample *, const Sample *, const Sample *, unsigned char *, int,
                              const Tables<Sample> &);

// The converters of the two rows of a pair (input rows 2q + 1 and 2q + 2) for a phase.
template <typename Sample> struct RowPair { RowConverter<Sample> first, second; };

template <typename Sample> RowPair<Sample> row_pair(Phase phase) {
    using enum RowColour;
    if (phase.green_first && phase.red_first)
        return {convert_row<Sample, Blue, true>, convert_row<Sample, Red, false>};
    if (phase.green_first)
        return {convert_row<Sample, Red, true>, convert_row<Sample, Blue, false>};
    if (phase.red_first) return {convert_row<Sample, Blue, false>, convert_row<Sample, Red, true>};
    return {convert_row<Sample, Red, false>, convert_row<Sample, Blue, true>};
}

// Rows are made in pairs while 2q + 1 < H - 1: H - 2 rows for an even height. For an odd height
// the last pair's second row would need the row below the image, so only its first is made.
template <typename Sample>
void convert_image(const Sample *src, int width, int height, int pitch, unsigned char *dst,
                   Phase phase) {
    RowPair<Sample> rows = row_pair<Sample>(phase);
    Tables<Sample> tables;
    auto in = [&](int row) { return src + static_cast<ptrdiff_t>(row) * pitch + 1; };
    auto out = [&](int row) { return dst + static_cast<ptrdiff_t>(row) * 3 * pitch; };
    for (int q = 0; 2 * q + 1 < height - 1; ++q) {
        rows.first(in(2 * q), in(2 * q + 1), in(2 * q + 2), out(2 * q), width, tables);
        if (2 * q + 3 < height)
            rows.second(in(2 * q + 1), in(2 * q + 2), in(2 * q + 3), out(2 * q + 1), width, tables);
    }
}

// A row converted on its own builds tables for 8-bit samples when none were set, as an 8-bit
// image conversion would.
template <typename Sample, RowColour kColour, bool kGreenFirst>
void exported_row(const Sample *p, const Sample *c, const Sample *n, unsigned char *d, int width) {
    dax::bayer::ensure_tables(8, dax::bayer::phase_of(-1));
    convert_row<Sample, kColour, kGreenFirst>(p, c, n, d, width, Tables<Sample>{});
}

} // namespace

extern "C" {

int convert_bayer_image_8_BGR(const unsigned char *src, int width, int height, int pitch,
                              unsigned char *dst, int order) {
    Phase phase = dax::bayer::phase_of(order);
    dax::bayer::ensure_tables(8, phase);
    convert_image(src, width, height, pitch, dst, phase);
    return 0;
}

// A depth of 8 means the buffer holds bytes after all.
int convert_bayer_image_16_BGR(const unsigned short *src, int width, int height, int pitch,
                               unsigned char *dst, int order, int depth) {
    if (depth == 8)
        return convert_bayer_image_8_BGR(reinterpret_cast<const unsigned char *>(src), width,
                                         height, pitch, dst, order);
    Phase phase = dax::bayer::phase_of(order);
    dax::bayer::ensure_tables(depth, phase);
    convert_image(src, width, height, pitch, dst, phase);
    return 0;
}

void convert_red_row_8(const unsigned char *p, const unsigned char *c, const unsigned char *n,
                       unsigned char *d, int width) {
    exported_row<unsigned char, RowColour::Red, false>(p, c, n, d, width);
}
void convert_red_row_8_green(const unsigned char *p, const unsigned char *c, const unsigned char *n,
                             unsigned char *d, int width) {
    exported_row<unsigned char, RowColour::Red, true>(p, c, n, d, width);
}
void convert_blue_row_8(const unsigned char *p, const unsigned char *c, const unsigned char *n,
                        unsigned char *d, int width) {
    exported_row<unsigned char, RowColour::Blue, false>(p, c, n, d, width);
}
void convert_blue_row_8_green(const unsigned char *p, const unsigned char *c,
                              const unsigned char *n, unsigned char *d, int width) {
    exported_row<unsigned char, RowColour::Blue, true>(p, c, n, d, width);
}
void convert_red_row_16(const unsigned short *p, const unsigned short *c, const unsigned short *n,
                        unsigned char *d, int width) {
    exported_row<unsigned short, RowColour::Red, false>(p, c, n, d, width);
}
void convert_red_row_16_green(const unsigned short *p, const unsigned short *c,
                              const unsigned short *n, unsigned char *d, int width) {
    exported_row<unsigned short, RowColour::Red, true>(p, c, n, d, width);
}
void convert_blue_row_16(const unsigned short *p, const unsigned short *c, const unsigned short *n,
                         unsigned char *d, int width) {
    exported_row<unsigned short, RowColour::Blue, false>(p, c, n, d, width);
}
void convert_blue_row_16_green(const unsigned short *p, const unsigned short *c,
                               const unsigned short *n, unsigned char *d, int width) {
    exported_row<unsigned short, RowColour::Blue, true>(p, c, n, d, width);
}

} // extern "C"
