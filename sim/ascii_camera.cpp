// A camera driven by text commands, one per line (ended by CR, an LF ignored; or framed by
// STX and ETX). Its command set comes from the board description: fixed commands answer their
// reply; settings store a value and answer it to "<name>?" (or "<name> <value>" to
// "?<name>"); status queries answer every setting, "<name> <value>" a line; anything else gets
// the error reply. A setting is set by "<name> <value>" or by the pattern the description
// gives it ("@IT%d", ":GM%02X", "EXP %t"). A reply may hold "\n" to answer several lines; each ends
// in CR or CR LF (framed: STX, the reply, ETX). Settings keep their values in the board's state, so
// a later process reads them back, and a setting with a role also keeps the picture state its value
// gives: the value times the role's scale as the exposure in microseconds or the gain in
// hundredths; for binning, n is "nxn" and two digits are the vertical then the horizontal factor
// (as "BIN 42" is 2x4).

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "camera_models.h"

namespace qorsim {
namespace {

constexpr char kStx = 0x02;
constexpr char kEtx = 0x03;

enum class Conversion { Decimal, Hex, Time };

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The conversion at pattern[at] ('%' then flags, width and the letter), with *next past it.
std::optional<Conversion> conversion_at(const std::string &pattern, size_t at, size_t *next) {
    size_t letter = pattern.find_first_not_of("-+ #0123456789", at + 1);
    if (letter == std::string::npos) return std::nullopt;
    *next = letter + 1;
    switch (pattern[letter]) {
    case 'd':
        return Conversion::Decimal;
    case 'x':
    case 'X':
        return Conversion::Hex;
    case 't':
        return Conversion::Time;
    default:
        return std::nullopt;
    }
}

// The text a conversion takes from the start of `text`: as many characters as fit it.
size_t span(Conversion c, std::string_view text) {
    size_t n = 0;
    if (c == Conversion::Decimal) {
        if (!text.empty() && text[0] == '-') ++n;
        while (n < text.size() && is_digit(text[n]))
            ++n;
        return n == 1 && text[0] == '-' ? 0 : n;
    }
    if (c == Conversion::Hex) {
        while (n < text.size() && is_hex(text[n]))
            ++n;
        return n;
    }
    for (char sep : {':', '.', '\0'}) {
        size_t start = n;
        while (n < text.size() && is_digit(text[n]))
            ++n;
        if (n == start) return 0;
        if (sep == '\0') break;
        if (n == text.size() || text[n] != sep) return 0;
        ++n;
    }
    return n;
}

std::optional<long long> number(Conversion c, const std::string &text) {
    if (c == Conversion::Decimal) return std::strtoll(text.c_str(), nullptr, 10);
    if (c == Conversion::Hex) return std::strtoll(text.c_str(), nullptr, 16);
    long long m = 0, s = 0, ms = 0;
    if (std::sscanf(text.c_str(), "%lld:%lld.%lld", &m, &s, &ms) != 3) return std::nullopt;
    return m * 60000 + s * 1000 + ms;
}

// A value a command gave a setting: its text as sent, and what it counts.
struct Matched {
    std::string text;
    Conversion conversion;
};

// Whether `cmd` is the pattern with a value in it; every conversion must give the same value.
std::optional<Matched> match(const std::string &pattern, std::string_view cmd) {
    std::optional<Matched> first;
    size_t at = 0;
    for (size_t i = 0; i < pattern.size();) {
        if (pattern[i] != '%' || (i + 1 < pattern.size() && pattern[i + 1] == '%')) {
            if (at >= cmd.size() || cmd[at] != pattern[i]) return std::nullopt;
            ++at;
            i += pattern[i] == '%' ? 2 : 1;
            continue;
        }
        auto c = conversion_at(pattern, i, &i);
        size_t n = c ? span(*c, cmd.substr(at)) : 0;
        if (n == 0) return std::nullopt;
        Matched m{std::string(cmd.substr(at, n)), *c};
        at += n;
        if (first && number(first->conversion, first->text) != number(m.conversion, m.text))
            return std::nullopt;
        if (!first) first = m;
    }
    if (at != cmd.size() || !first) return std::nullopt;
    return first;
}

std::string binning_text(long long v) {
    if (v >= 1 && v <= 9) return std::to_string(v) + "x" + std::to_string(v);
    if (v >= 11 && v <= 99 && v % 10 != 0)
        return std::to_string(v % 10) + "x" + std::to_string(v / 10);
    return {};
}

class AsciiCamera final : public SerialPeer {
  public:
    AsciiCamera(const CameraDescription &d, std::unique_ptr<SettingStore> settings)
        : d_(d), settings_(std::move(settings)) {
        for (const AsciiSetting &s : d_.settings)
            by_name_[s.name] = &s;
    }

    std::string receive(std::string_view bytes) override {
        std::string answer;
        for (char c : bytes) {
            if (d_.stx_framing && c == kStx) {
                line_.clear();
            } else if (c == (d_.stx_framing ? kEtx : '\r')) {
                answer += reply_lines(command(line_));
                line_.clear();
            } else if (c != '\n' || d_.stx_framing) {
                line_ += c;
            }
        }
        return answer;
    }

  private:
    std::string command(const std::string &line) {
        if (line.compare(0, d_.prefix.size(), d_.prefix) != 0) return d_.error_reply;
        std::string cmd = line.substr(d_.prefix.size());
        for (const auto &[text, reply] : d_.commands)
            if (cmd == text) return reply;
        for (const std::string &text : d_.status_commands)
            if (cmd == text) return status();
        if (auto answer = query(cmd)) return *answer;
        for (const AsciiSetting &s : d_.settings) {
            if (s.pattern.empty()) continue;
            if (auto m = match(s.pattern, cmd))
                return set(s, m->text, number(m->conversion, m->text));
        }
        size_t space = cmd.find(' ');
        if (space == std::string::npos || space + 1 == cmd.size()) return d_.error_reply;
        auto it = by_name_.find(cmd.substr(0, space));
        if (it == by_name_.end() || !it->second->pattern.empty()) return d_.error_reply;
        std::string value = cmd.substr(space + 1);
        char *end = nullptr;
        long long n = std::strtoll(value.c_str(), &end, 10);
        return set(*it->second, value, *end == '\0' ? std::optional(n) : std::nullopt);
    }

    // Every setting, "<name> <value>" a line.
    std::string status() {
        std::string lines;
        for (const AsciiSetting &s : d_.settings)
            lines += (lines.empty() ? "" : "\\n") + s.name + " " +
                     settings_->get(s.name).value_or(s.initial);
        return lines;
    }

    // "<name>?" answers the value, "?<name>" the name and the value.
    std::optional<std::string> query(const std::string &cmd) {
        bool after = !cmd.empty() && cmd.back() == '?';
        bool before = !cmd.empty() && cmd.front() == '?';
        if (!after && !before) return std::nullopt;
        std::string name = after ? cmd.substr(0, cmd.size() - 1) : cmd.substr(1);
        auto it = by_name_.find(name);
        if (it == by_name_.end()) return std::nullopt;
        std::string value = settings_->get(name).value_or(it->second->initial);
        return after ? value : name + " " + value;
    }

    std::string set(const AsciiSetting &s, const std::string &text, std::optional<long long> n) {
        if (!settings_->set(s.name, text)) return d_.error_reply;
        if (n) keep_state(s, *n);
        return d_.ok_reply;
    }

    void keep_state(const AsciiSetting &s, long long n) {
        auto scaled = std::to_string(std::llround(static_cast<double>(n) * s.scale));
        if (s.role == AsciiSetting::Role::ExposureUs) settings_->set(kStateExposureUs, scaled);
        if (s.role == AsciiSetting::Role::Gain) settings_->set(kStateGain, scaled);
        std::string bin = binning_text(n);
        if (s.role == AsciiSetting::Role::Binning && !bin.empty())
            settings_->set(kStateBinning, bin);
    }

    std::string reply_lines(const std::string &reply) const {
        if (d_.stx_framing) return kStx + reply + kEtx;
        std::string end = d_.crlf ? "\r\n" : "\r";
        std::string out;
        size_t from = 0;
        for (size_t at; (at = reply.find("\\n", from)) != std::string::npos; from = at + 2)
            out += reply.substr(from, at - from) + end;
        return out + reply.substr(from) + end;
    }

    CameraDescription d_;
    std::unique_ptr<SettingStore> settings_;
    std::map<std::string, const AsciiSetting *> by_name_; // into d_.settings
    std::string line_;
};

} // namespace

bool setting_pattern_valid(const std::string &pattern) {
    int conversions = 0;
    for (size_t i = 0; i < pattern.size();) {
        if (pattern[i] != '%') {
            ++i;
        } else if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            i += 2;
        } else if (conversion_at(pattern, i, &i)) {
            ++conversions;
        } else {
            return false;
        }
    }
    return conversions > 0;
}

std::unique_ptr<SerialPeer> make_ascii_camera(const CameraDescription &camera,
                                              std::unique_ptr<SettingStore> settings) {
    return std::make_unique<AsciiCamera>(camera, std::move(settings));
}

} // namespace qorsim
