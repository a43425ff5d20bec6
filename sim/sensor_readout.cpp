/*
 * Turns a textual description of a sensor's readout into a pixel order and link bytes. Statements
 * are parsed one by one into a SensorReadout, whose tap places stay sums of w and h until a window
 * size is given. send_order then places the taps and walks sections, steps, groups and turns to
 * list raster indices. send looks those indices up in the raster and writes samples or packed
 * lines through a pointer that the packers advance. raw_bytes sizes that output, so its formulas
 * and the packers' loops have to agree byte for byte.
 */
#include "sensor_readout.h"

#include <algorithm>
#include <charconv>

namespace qorsim {
namespace {

// The pieces are views into s, so they last only as long as its text. Blank pieces are dropped,
// which lets doubled spaces and a trailing ';' pass.
std::vector<std::string_view> split(std::string_view s, char at) {
    std::vector<std::string_view> out;
    while (!s.empty()) {
        size_t n = s.find(at);
        std::string_view piece = s.substr(0, n);
        size_t b = piece.find_first_not_of(" \t\r\n");
        if (b != std::string_view::npos)
            out.push_back(piece.substr(b, piece.find_last_not_of(" \t\r\n") - b + 1));
        s = n == std::string_view::npos ? std::string_view() : s.substr(n + 1);
    }
    return out;
}

// Numbers in a readout are no larger than a sensor's side, so places stay far from overflow.
constexpr int kLargest = 65536;

std::optional<int> whole(std::string_view s) {
    int v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole piece has to be used up, so "12a" is refused. from_chars takes a leading minus but
    // no plus, so a tap's step can be "-1" but not "+1".
    if (ec != std::errc() || end != s.data() + s.size() || v < -kLargest || v > kLargest)
        return std::nullopt;
    return v;
}

// "[times](w|h)[/parts]" or a number.
std::optional<Extent::Term> parse_term(std::string_view s) {
    size_t at = s.find_first_of("wh");
    if (at == std::string_view::npos) {
        auto n = whole(s);
        if (!n) return std::nullopt;
        return Extent::Term{*n, 0, 1};
    }
    Extent::Term t{1, s[at], 1};
    if (at > 0) {
        auto times = whole(s.substr(0, at));
        if (!times) return std::nullopt;
        t.times = *times;
    }
    std::string_view rest = s.substr(at + 1);
    if (!rest.empty()) {
        auto parts = rest[0] == '/' ? whole(rest.substr(1)) : std::nullopt;
        // Extent::at divides by parts, so it must be at least 1. Text after the letter that does
        // not begin with '/', as in "w2", is refused here too.
        if (!parts || *parts < 1) return std::nullopt;
        t.parts = *parts;
    }
    return t;
}

// Each sign goes with the term after it: "3w/4-1" becomes 3 of w/4 and the number -1. A doubled or
// trailing sign leaves an empty term, which parse_term refuses.
std::optional<Extent> parse_extent(std::string_view s) {
    Extent e;
    while (!s.empty()) {
        int sign = 1;
        if (s[0] == '+' || s[0] == '-') {
            sign = s[0] == '-' ? -1 : 1;
            s.remove_prefix(1);
        } else if (!e.terms.empty()) {
            return std::nullopt;
        }
        size_t n = s.find_first_of("+-");
        auto term = parse_term(s.substr(0, n));
        if (!term) return std::nullopt;
        term->times *= sign;
        e.terms.push_back(*term);
        s = n == std::string_view::npos ? std::string_view() : s.substr(n);
    }
    if (e.terms.empty()) return std::nullopt;
    return e;
}

std::optional<TapSpec> parse_tap(const std::vector<std::string_view> &w) {
    if (w.size() != 7 || w[0] != "tap") return std::nullopt;
    auto x = parse_extent(w[1]), pixels = parse_extent(w[3]);
    auto y = parse_extent(w[4]), lines = parse_extent(w[6]);
    auto dx = whole(w[2]), dy = whole(w[5]);
    // A step of 0 is refused because inside() divides by the step.
    if (!x || !pixels || !y || !lines || !dx || !dy || *dx == 0 || *dy == 0) return std::nullopt;
    return TapSpec{*x, *pixels, *y, *lines, *dx, *dy};
}

std::optional<Packing> parse_packing(std::string_view s) {
    if (s == "12") return Packing::Pairs12;
    if (s == "10") return Packing::Groups10;
    if (s == "1top") return Packing::BitsTopFirst;
    if (s == "1bottom") return Packing::BitsBottomFirst;
    return std::nullopt;
}

Tap place(const TapSpec &t, int w, int h) {
    return {t.x.at(w, h), t.dx, t.pixels.at(w, h), t.y.at(w, h), t.dy, t.lines.at(w, h)};
}

// The first and last of the n places start + i * step (step not 0) that lie in [0, size);
// first > last when none does. Worked out rather than walked, as a tap may be placed far
// outside the window.
std::pair<int64_t, int64_t> inside(int64_t start, int64_t step, int64_t n, int64_t size) {
    // Counting down from start is counting up from its mirror image: start 9, step -2 in size 10
    // becomes start 0, step 2, and the same values of i stay inside.
    if (step < 0) return inside(size - 1 - start, -step, n, size);
    // Rounds up to the first place not below 0, while last rounds down. With start -5, step 3, n
    // 10 and size 8, first is 7 / 3 = 2 (place 1) and last is 12 / 3 = 4 (place 7).
    int64_t first = start >= 0 ? 0 : (-start + step - 1) / step;
    int64_t last = start >= size ? -1 : (size - 1 - start) / step;
    return {first, std::min(last, n - 1)};
}

// The pixels tap sends in step s.
void tap_line(const Tap &t, int s, int w, int h, std::vector<uint32_t> &out) {
    out.clear();
    int64_t y = t.y + int64_t{s} * t.dy;
    // A tap that has finished, or whose row is outside the window, leaves out empty, and
    // take_turns then passes it over.
    if (s >= t.lines || y < 0 || y >= h) return;
    auto [first, last] = inside(t.x, t.dx, t.pixels, w);
    for (int64_t i = first; i <= last; ++i)
        out.push_back(static_cast<uint32_t>(y * w + t.x + i * t.dx));
}

// Goes round the lines, taking up to turn entries from each, until a round takes nothing. Lines
// {0,1,2,3} and {4,5} with turn 1 give 0,4,1,5,2,3. turn has to be at least 1, or the first round
// would end it with nothing sent.
void take_turns(const std::vector<std::vector<uint32_t>> &lines, size_t turn,
                std::vector<uint32_t> &out) {
    std::vector<size_t> next(lines.size(), 0);
    for (bool any = true; any;) {
        any = false;
        for (size_t k = 0; k < lines.size(); ++k)
            for (size_t n = 0; n < turn && next[k] < lines[k].size(); ++n, any = true)
                out.push_back(lines[k][next[k]++]);
    }
}

// The low byte goes first. out is a reference, here and in the packers, so the caller's position
// moves on with each byte.
void put_sample(uint32_t v, int bytes, uint8_t *&out) {
    *out++ = static_cast<uint8_t>(v);
    if (bytes == 2) *out++ = static_cast<uint8_t>(v >> 8);
}

// 0xABC and 0x123 become BC A1 23. The last pixel of an odd width is not sent, matching w / 2 in
// raw_bytes.
void pack_pairs12(const uint32_t *line, int w, uint8_t *&out) {
    for (int i = 0; i + 1 < w; i += 2) {
        uint32_t a = line[i], b = line[i + 1];
        *out++ = static_cast<uint8_t>(a);
        *out++ = static_cast<uint8_t>(((a >> 8) & 0xF) << 4 | ((b >> 8) & 0xF));
        *out++ = static_cast<uint8_t>(b);
    }
}

// A width of 10 gives 8 upper bytes and 2 low-bit bytes, then 2 upper bytes with no low bits, as
// two pixels are no whole four: 12 bytes, the w + w / 4 of raw_bytes.
void pack_groups10(const uint32_t *line, int w, uint8_t *&out) {
    for (int x0 = 0; x0 < w; x0 += 8) {
        int n = std::min(8, w - x0);
        for (int k = 0; k < n; ++k)
            *out++ = static_cast<uint8_t>(line[x0 + k] >> 2);
        for (int four = 0; four < n / 4; ++four) {
            uint8_t low = 0;
            for (int k = 0; k < 4; ++k)
                low |= static_cast<uint8_t>((line[x0 + 4 * four + k] & 3) << 2 * k);
            *out++ = low;
        }
    }
}

// Only bit 0 of a value counts, and pixels beyond the last whole eight are not sent.
void pack_bits(const uint32_t *line, int w, bool top_first, uint8_t *&out) {
    for (int x0 = 0; x0 + 8 <= w; x0 += 8) {
        uint8_t byte = 0;
        for (int k = 0; k < 8; ++k)
            if (line[x0 + k] & 1) byte |= static_cast<uint8_t>(1u << (top_first ? 7 - k : k));
        *out++ = byte;
    }
}

} // namespace

// The division comes before the multiplication: for w = 1026, "3w/4-1" is 3 * 256 - 1 = 767, where
// multiplying first would give 768. The sum is kept in 64 bits and clamped before it is narrowed
// to int.
int Extent::at(int w, int h) const {
    int64_t v = 0;
    for (const Term &t : terms)
        v += t.of == 0 ? t.times : int64_t{t.times} * ((t.of == 'w' ? w : h) / t.parts);
    constexpr int64_t kFar = int64_t{1} << 20; // beyond any window, few enough steps to walk
    return static_cast<int>(std::clamp(v, -kFar, kFar));
}

bool SensorReadout::add(std::string_view statement, std::string *problem) {
    std::vector<std::string_view> w = split(statement, ' ');
    std::string_view first = w.empty() ? std::string_view() : w[0];
    bool then = first == "then", after = first == "after";
    if (then || after) w.erase(w.begin());
    if (!w.empty() && w[0] == "tap") {
        auto tap = parse_tap(w);
        // Checked before sections is touched, so a refused statement changes nothing. "then" needs
        // a section whose step it can extend.
        if (!tap || (then && sections.empty())) {
            *problem = "bad tap '" + std::string(statement) +
                       "' ([then|after] tap <x> <dx> <pixels> <y> <dy> <lines>)";
            return false;
        }
        // A new section starts empty, so the next line also opens its first group. The statements
        // tap A, tap B, then tap C, after tap D build {{A,B},{C}} and {{D}}.
        if (sections.empty() || after) sections.emplace_back();
        if (sections.back().empty() || then) sections.back().emplace_back();
        sections.back().back().push_back(*tap);
        return true;
    }
    // Unlike taps, which add up, a later turn or pack statement replaces the earlier one.
    if (w.size() == 2 && w[0] == "turn" && parse_extent(w[1])) {
        turn = parse_extent(w[1]);
        return true;
    }
    if (w.size() == 2 && w[0] == "pack" && parse_packing(w[1])) {
        packing = *parse_packing(w[1]);
        return true;
    }
    *problem = "bad readout '" + std::string(statement) +
               "' (tap ..., then tap ..., after tap ..., turn <pixels>, pack 12|10|1top|1bottom)";
    return false;
}

int SensorReadout::packed_bits() const {
    switch (packing) {
    case Packing::Pairs12:
        return 12;
    case Packing::Groups10:
        return 10;
    case Packing::BitsTopFirst:
    case Packing::BitsBottomFirst:
        return 1;
    case Packing::None:
        break;
    }
    return 0;
}

std::vector<Tap> SensorReadout::taps(int w, int h) const {
    std::vector<Tap> out;
    for (const auto &section : sections)
        for (const auto &group : section)
            for (const TapSpec &t : group)
                out.push_back(place(t, w, h));
    return out;
}

std::vector<uint32_t> SensorReadout::send_order(int w, int h) const {
    std::vector<uint32_t> out;
    out.reserve(static_cast<size_t>(w) * h);
    if (raster_order()) {
        out.resize(static_cast<size_t>(w) * h);
        for (uint32_t i = 0; i < out.size(); ++i)
            out[i] = i;
        return out;
    }
    // An extent such as "w/2-8" can come to 0 or less in a small window; take_turns needs at least
    // 1.
    size_t per_turn = static_cast<size_t>(std::max(1, turn ? turn->at(w, h) : 1));
    for (const auto &section : sections) {
        std::vector<std::vector<Tap>> groups;
        int64_t steps = 0; // up to the last in which a tap sends a row of the window
        for (const auto &group : section) {
            groups.emplace_back();
            for (const TapSpec &t : group) {
                const Tap &tap = groups.back().emplace_back(place(t, w, h));
                // Steps past the last visible row would send nothing, so they are not walked: a
                // tap from row 0 with dy 1 and 1000 lines takes 8 steps in a window of height 8. A
                // tap that never enters the window adds none, as inside() then gives a last of -1
                // or one before first.
                steps = std::max<int64_t>(steps, inside(tap.y, tap.dy, tap.lines, h).second + 1);
            }
        }
        for (int s = 0; s < steps; ++s)
            for (const std::vector<Tap> &group : groups) {
                std::vector<std::vector<uint32_t>> lines(group.size());
                for (size_t k = 0; k < group.size(); ++k)
                    tap_line(group[k], s, w, h, lines[k]);
                // Within a step, one group's lines are sent completely before the next group's
                // begin.
                take_turns(lines, per_turn, out);
            }
    }
    return out;
}

// When packed, the size follows from the window alone and sent is not used; unpacked, taps that
// overlap or miss pixels make it differ from w * h samples.
size_t SensorReadout::raw_bytes(size_t sent, int w, int h, int sample_bytes) const {
    size_t lines = static_cast<size_t>(h);
    switch (packing) {
    case Packing::Pairs12:
        return lines * (w / 2) * 3;
    case Packing::Groups10:
        return lines * (w + w / 4);
    case Packing::BitsTopFirst:
    case Packing::BitsBottomFirst:
        return lines * (w / 8);
    case Packing::None:
        break;
    }
    return sent * sample_bytes;
}

// Packed pixels go out line by line: each w pixels of the sending order make one line.
void SensorReadout::send(const std::vector<uint32_t> &raster, const std::vector<uint32_t> &order,
                         int w, int h, int sample_bytes, uint8_t *out) const {
    if (packing == Packing::None) {
        for (uint32_t i : order)
            put_sample(raster[i], sample_bytes, out);
        return;
    }
    std::vector<uint32_t> line(static_cast<size_t>(w));
    // Packs whole lines only, and at most h of them, because raw_bytes leaves room for h lines
    // even when overlapping taps make the order longer. Lines are cut from the sending order, so
    // one may mix pixels of several rows.
    for (size_t at = 0; at + line.size() <= order.size() && at / w < static_cast<size_t>(h);
         at += line.size()) {
        for (size_t x = 0; x < line.size(); ++x)
            line[x] = raster[order[at + x]];
        if (packing == Packing::Pairs12)
            pack_pairs12(line.data(), w, out);
        else if (packing == Packing::Groups10)
            pack_groups10(line.data(), w, out);
        else
            pack_bits(line.data(), w, packing == Packing::BitsTopFirst, out);
    }
}

// Stops at the first bad statement. Text with no statements gives a readout without taps, which
// sends the raster in order and unpacked.
std::optional<SensorReadout> parse_readout(std::string_view text, std::string *problem) {
    SensorReadout r;
    for (std::string_view statement : split(text, ';'))
        if (!r.add(statement, problem)) return std::nullopt;
    return r;
}

std::vector<uint8_t> read_out(const SensorReadout &r, const std::vector<uint32_t> &raster, int w,
                              int h, int sample_bytes) {
    std::vector<uint32_t> order = r.send_order(w, h);
    // Starts zeroed, so when packing, lines the order is too short to fill stay 0.
    std::vector<uint8_t> out(r.raw_bytes(order.size(), w, h, sample_bytes));
    r.send(raster, order, w, h, sample_bytes, out.data());
    return out;
}

} // namespace qorsim
