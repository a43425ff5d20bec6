#include "postproc_support.h"

#include <algorithm>
#include <cstring>
#include <random>

namespace pptest {

Raster random_raster(int w, int h, int bytes, int bits, uint32_t seed) {
    Raster r{w, h, bytes, {}};
    std::mt19937 gen(seed);
    std::uniform_int_distribution<uint32_t> value(0, (1u << bits) - 1);
    r.px.resize(static_cast<size_t>(w) * h);
    for (uint32_t &v : r.px)
        v = value(gen);
    return r;
}

namespace {

void put(Bytes &out, uint32_t v, int bytes) {
    if (bytes == 2) {
        auto s = static_cast<uint16_t>(v);
        uint8_t b[2];
        std::memcpy(b, &s, 2);
        out.insert(out.end(), b, b + 2);
        return;
    }
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

} // namespace

Bytes serialise(const Raster &r) {
    Bytes out;
    for (uint32_t v : r.px)
        put(out, v, r.bytes);
    return out;
}

Bytes in_order(const Raster &r, const Indices &order) {
    Bytes out;
    for (size_t i : order)
        put(out, r.px[i], r.bytes);
    return out;
}

Indices columns(const Raster &r, int y, int from, int to) {
    Indices out;
    if (from < 0 || to < 0 || from >= r.w || to >= r.w) return out;
    int step = from <= to ? 1 : -1;
    for (int x = from; x != to + step; x += step)
        out.push_back(r.at(x, y));
    return out;
}

Indices rows(const Raster &r, int from, int to) {
    Indices out;
    if (from < 0 || to < 0 || from >= r.h || to >= r.h) return out;
    int step = from <= to ? 1 : -1;
    for (int y = from; y != to + step; y += step) {
        Indices line = columns(r, y, 0, r.w - 1);
        out.insert(out.end(), line.begin(), line.end());
    }
    return out;
}

Indices take_turns(const std::vector<Indices> &taps, size_t per_turn) {
    Indices out;
    std::vector<size_t> next(taps.size(), 0);
    for (bool any = true; any;) {
        any = false;
        for (size_t k = 0; k < taps.size(); ++k)
            for (size_t n = 0; n < per_turn && next[k] < taps[k].size(); ++n, any = true)
                out.push_back(taps[k][next[k]++]);
    }
    return out;
}

Indices concat(const std::vector<Indices> &parts) {
    Indices out;
    for (const Indices &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Indices line_pairs(const Raster &r, const Indices &first_rows, const Indices &second_rows) {
    std::vector<Indices> taps(2);
    for (size_t y : first_rows)
        taps[0] = concat({taps[0], rows(r, static_cast<int>(y), static_cast<int>(y))});
    for (size_t y : second_rows)
        taps[1] = concat({taps[1], rows(r, static_cast<int>(y), static_cast<int>(y))});
    return take_turns(taps, 1);
}

Indices whole_lines(const Raster &r, const Indices &first_tap_rows,
                    const Indices &second_tap_rows) {
    std::vector<Indices> taps(2);
    for (size_t y : first_tap_rows)
        taps[0] = concat({taps[0], rows(r, static_cast<int>(y), static_cast<int>(y))});
    for (size_t y : second_tap_rows)
        taps[1] = concat({taps[1], rows(r, static_cast<int>(y), static_cast<int>(y))});
    return take_turns(taps, static_cast<size_t>(r.w));
}

// kind 0: from both ends inward, the odd width's middle pixel sent last by the right tap;
// 1: from the start and from the middle rightward; 2: from the middle outward.
Indices two_taps_per_line(const Raster &r, int kind) {
    Indices out;
    int half = r.w / 2;
    for (int y = 0; y < r.h; ++y) {
        std::vector<Indices> taps;
        if (kind == 0)
            taps = {columns(r, y, 0, half - 1), columns(r, y, r.w - 1, half)};
        else if (kind == 1)
            taps = {columns(r, y, 0, half - 1), columns(r, y, half, r.w - 1)};
        else
            taps = {columns(r, y, half - 1, 0), columns(r, y, half, r.w - 1)};
        out = concat({out, take_turns(taps, 1)});
    }
    return out;
}

// kind 0: a pair from each end inward; 1: four bands rightward; 2: four bands, the last two
// leftward. Pixels no group covers follow the groups, left to right.
Indices four_taps_per_line(const Raster &r, int kind) {
    Indices out;
    int q = r.w / 4;
    for (int y = 0; y < r.h; ++y) {
        if (q == 0) {
            out = concat({out, columns(r, y, 0, r.w - 1)});
            continue;
        }
        Indices line;
        if (kind == 0) {
            Indices left = columns(r, y, 0, 2 * q - 1), right;
            for (int t = 0; t < q; ++t)
                right = concat({right, columns(r, y, r.w - 2 - 2 * t, r.w - 1 - 2 * t)});
            line = take_turns({left, right}, 2);
            if (r.w % 4 != 0) line = concat({line, columns(r, y, 2 * q, r.w - 2 * q - 1)});
        } else {
            bool inward = kind == 2;
            line = take_turns(
                {columns(r, y, 0, q - 1), columns(r, y, q, 2 * q - 1),
                 inward ? columns(r, y, 3 * q - 1, 2 * q) : columns(r, y, 2 * q, 3 * q - 1),
                 inward ? columns(r, y, 4 * q - 1, 3 * q) : columns(r, y, 3 * q, 4 * q - 1)},
                1);
            if (r.w % 4 != 0) line = concat({line, columns(r, y, 4 * q, r.w - 1)});
        }
        out = concat({out, line});
    }
    return out;
}

// layout[k] says where tap k reads in a row pair: 0 top row from the left, 1 bottom row from
// the left, 2 top row from the right, 3 bottom row from the right; each tap half a row.
Indices two_row_taps(const Raster &r, const int (&layout)[4]) {
    Indices out;
    int half = r.w / 2;
    for (int i = 0; i < r.h / 2; ++i) {
        int top = i, bottom = r.h - 1 - i;
        std::vector<Indices> taps;
        for (int where : layout) {
            int y = where % 2 == 0 ? top : bottom;
            taps.push_back(where < 2 ? columns(r, y, 0, half - 1) : columns(r, y, r.w - 1, half));
        }
        out = concat({out, take_turns(taps, 1)});
    }
    return out;
}

Indices line_taps(const Raster &r, const std::vector<DaxInterleaveTap> &taps) {
    Indices out;
    int n = static_cast<int>(taps.size());
    for (int y = 0; y < r.h; ++y) {
        std::vector<Indices> sends;
        for (int k = 0; k < n; ++k) {
            Indices tap;
            for (int p = 0; p < r.w / n; ++p)
                tap.push_back(r.at(taps[k].startx + p * taps[k].dx, y));
            sends.push_back(tap);
        }
        out = concat({out, take_turns(sends, 1)});
    }
    return out;
}

// Pairs (A, B) of 12-bit pixels as A's low byte, A's and B's high nibbles, B's low byte. The
// inverted-right camera pairs the right tap's pixel (A, from the right edge) with the left's.
Bytes pack_12bit_pairs(const Raster &r, bool inverted_right) {
    Bytes out;
    for (int y = 0; y < r.h; ++y)
        for (int i = 0; i < r.w / 2; ++i) {
            uint32_t a = inverted_right ? r.px[r.at(r.w - 1 - i, y)] : r.px[r.at(2 * i, y)];
            uint32_t b = inverted_right ? r.px[r.at(i, y)] : r.px[r.at(2 * i + 1, y)];
            out.push_back(static_cast<uint8_t>(a));
            out.push_back(static_cast<uint8_t>((a >> 8) << 4 | (b >> 8)));
            out.push_back(static_cast<uint8_t>(b));
        }
    return out;
}

// Groups of up to eight pixels: their upper eight bits, then a byte of low bits per complete
// four pixels.
Bytes pack_10bit(const Raster &r) {
    Bytes out;
    for (int y = 0; y < r.h; ++y)
        for (int x0 = 0; x0 < r.w; x0 += 8) {
            int n = std::min(8, r.w - x0);
            for (int k = 0; k < n; ++k)
                out.push_back(static_cast<uint8_t>(r.px[r.at(x0 + k, y)] >> 2));
            for (int quad = 0; quad < n / 4; ++quad) {
                uint8_t low = 0;
                for (int k = 0; k < 4; ++k)
                    low |= static_cast<uint8_t>((r.px[r.at(x0 + 4 * quad + k, y)] & 3) << 2 * k);
                out.push_back(low);
            }
        }
    return out;
}

// One bit a pixel (a pixel of 255 is a set bit), a line in width / 8 bytes.
Bytes pack_bits(const Raster &r, bool msb_first) {
    Bytes out;
    for (int y = 0; y < r.h; ++y)
        for (int x0 = 0; x0 + 8 <= r.w; x0 += 8) {
            uint8_t byte = 0;
            for (int k = 0; k < 8; ++k)
                if (r.px[r.at(x0 + k, y)] != 0)
                    byte |= static_cast<uint8_t>(1u << (msb_first ? 7 - k : k));
            out.push_back(byte);
        }
    return out;
}

Bytes swap_bgr(const Raster &r) {
    Bytes out;
    for (uint32_t v : r.px) {
        out.push_back(static_cast<uint8_t>(v >> 16));
        out.push_back(static_cast<uint8_t>(v >> 8));
        out.push_back(static_cast<uint8_t>(v));
    }
    return out;
}

// The even rows as one field and the odd rows as the next, each field as long as its rows.
// The first field starts offset pixels late: its first offset pixels (zero in the raster) are
// not sent, and it is padded at its end to its full length.
Bytes two_fields(const Raster &r, int offset_pixels) {
    Bytes even, odd;
    for (int y = 0; y + 1 < r.h; y += 2) {
        Bytes top = in_order(r, rows(r, y, y)), next = in_order(r, rows(r, y + 1, y + 1));
        even.insert(even.end(), top.begin(), top.end());
        odd.insert(odd.end(), next.begin(), next.end());
    }
    size_t field = even.size();
    Bytes out(even.begin() + static_cast<std::ptrdiff_t>(offset_pixels) * r.bytes, even.end());
    out.resize(field, 0);
    out.insert(out.end(), odd.begin(), odd.end());
    return out;
}

} // namespace pptest
