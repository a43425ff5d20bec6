// The description lines of the timecode units:
//   irig_time: <seconds> [<clocks> <clocks a second>] [hold]
//   timecode_version: <0-127>
//   timecode_fault: <unit> silent|nak|bad_check|bad_escape|raw_zero|long_packet|not_master

#include <charconv>
#include <utility>

#include "description.h"

namespace qorsim {
namespace {

// Takes decimal, or hex after 0x or 0X, and gives nothing on an empty string, a sign, a stray
// character or a value past 64 bits.
std::optional<uint64_t> number(std::string_view s) {
    int base = 10;
    // A bare "0x" fails the size test, stays decimal and is refused below at the 'x'.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        base = 16;
    }
    uint64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    // from_chars stops quietly at the first character it can't use, so the end check is what
    // refuses "12ab".
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// The words are views into the caller's text, valid only as long as it is. Runs of blanks yield no
// empty words.
std::vector<std::string_view> split(std::string_view s) {
    std::vector<std::string_view> out;
    while (!s.empty()) {
        size_t b = s.find_first_not_of(" \t");
        if (b == std::string_view::npos) break;
        s.remove_prefix(b);
        size_t e = s.find_first_of(" \t");
        out.push_back(s.substr(0, e));
        s = e == std::string_view::npos ? std::string_view() : s.substr(e);
    }
    return out;
}

std::optional<IrigTime> parse_clock(std::string_view value) {
    std::vector<std::string_view> w = split(value);
    IrigTime t;
    t.running = true;
    // Taken off first so that the count below sees numbers only; "hold" alone leaves none and is
    // refused.
    if (!w.empty() && w.back() == "hold") {
        t.running = false;
        w.pop_back();
    }
    if (w.size() != 1 && w.size() != 3) return std::nullopt;
    auto seconds = number(w[0]);
    if (!seconds || *seconds > UINT32_MAX) return std::nullopt;
    t.seconds = *seconds;
    if (w.size() == 3) {
        auto clocks = number(w[1]), rate = number(w[2]);
        // Clocks are the fraction of a second, so they stay below the rate: "10 500 1000" is 10.5
        // s. This bound also makes the narrowing of clocks below lossless.
        if (!clocks || !rate || *rate == 0 || *rate > UINT32_MAX || *clocks >= *rate)
            return std::nullopt;
        t.clocks = static_cast<uint32_t>(*clocks);
        t.clock_rate = static_cast<uint32_t>(*rate);
    }
    return t;
}

std::optional<TimecodeFault> fault_named(std::string_view s) {
    static const std::pair<std::string_view, TimecodeFault> kFaults[] = {
        {"silent", TimecodeFault::Silent},       {"nak", TimecodeFault::Nak},
        {"bad_check", TimecodeFault::BadCheck},  {"bad_escape", TimecodeFault::BadEscape},
        {"raw_zero", TimecodeFault::RawZero},    {"long_packet", TimecodeFault::LongPacket},
        {"not_master", TimecodeFault::NotMaster}};
    for (const auto &[name, fault] : kFaults)
        if (name == s) return fault;
    return std::nullopt;
}

bool parse_fault(TimecodeDescription &d, std::string_view value) {
    std::vector<std::string_view> w = split(value);
    if (w.size() != 2) return false;
    auto unit = number(w[0]);
    auto fault = fault_named(w[1]);
    if (!unit || !fault) return false;
    // Lines add up in order, and the link's lookup takes the first entry that matches its unit, so
    // an earlier line wins over a later one.
    d.faults.emplace_back(static_cast<uint32_t>(*unit), *fault);
    return true;
}

} // namespace

// A refused line leaves the description as it was and sets problem; on success problem is
// untouched. A repeated irig_time or timecode_version replaces the earlier value.
bool timecode_line(UnitDescription &u, std::string_view keyword, std::string_view value,
                   std::string *problem) {
    TimecodeDescription &d = u.timecode;
    bool ok = false;
    if (keyword == "irig_time") {
        auto clock = parse_clock(value);
        if (clock) d.clock = *clock;
        ok = clock.has_value();
    } else if (keyword == "timecode_version") {
        auto v = number(value);
        // The firmware answers 0x80 | version, which leaves seven bits: 127 goes out as 0xFF.
        if (v && *v <= 127) d.version = static_cast<uint32_t>(*v);
        ok = v && *v <= 127;
    } else if (keyword == "timecode_fault") {
        ok = parse_fault(d, value);
    } else {
        *problem = "unknown keyword '" + std::string(keyword) + "'";
        return false;
    }
    if (!ok) *problem = "bad " + std::string(keyword) + " '" + std::string(value) + "'";
    return ok;
}

} // namespace qorsim
