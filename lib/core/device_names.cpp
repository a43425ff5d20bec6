// Device strings as users type them: "dax1", "dax0_2", "3", or a path such as "/dev/dax0_1".

#include <climits>
#include <cstring>
#include <string>

#include "core/device_names.h"
#include "libqor.h"

namespace qor {
namespace {

constexpr size_t kMaxText = 255;
constexpr size_t kMaxDigits = 79;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_path(const std::string &s) { return !s.empty() && (s[0] == '/' || s[0] == '\\'); }

// First position of the run of digits that ends at `end` (inclusive).
size_t digit_run_start(const std::string &s, size_t end) {
    size_t start = end;
    while (start > 0 && is_digit(s[start - 1]))
        --start;
    return start;
}

// Both ends are inclusive and must bound digits only. The sum is clamped to INT_MAX at each step,
// so even a 79-digit run cannot overflow.
int digit_value(const std::string &s, size_t first, size_t last) {
    long long v = 0;
    for (size_t i = first; i <= last; ++i)
        v = std::min<long long>(v * 10 + (s[i] - '0'), INT_MAX);
    return static_cast<int>(v);
}

} // namespace

ParsedDevice parse_device_string(const char *text, const char *default_name) {
    ParsedDevice out;
    std::string fallback = default_name ? default_name : "dax";
    std::string s = text ? text : "";
    if (s.size() > kMaxText || fallback.size() > kMaxText) return out;
    out.valid = true;
    out.unit = 0;
    // Without a trailing digit the whole text is the name: "dax" gives unit 0 and leaves the
    // channel at -1.
    if (s.empty() || !is_digit(s.back())) {
        out.name = s.empty() ? fallback : s;
        return out;
    }
    size_t d = digit_run_start(s, s.size() - 1);
    if (s.size() - d > kMaxDigits) return ParsedDevice{};
    int candidate = digit_value(s, d, s.size() - 1);
    size_t cut = d;
    // In "dax0_2" d is 5 and e becomes 3, giving unit 0, channel 2 and the name "dax". The
    // underscore needs a digit before it: "dax_2" is unit 2 with the name "dax_".
    if (d >= 2 && s[d - 1] == '_' && is_digit(s[d - 2])) {
        size_t e = digit_run_start(s, d - 2);
        if (d - 1 - e > kMaxDigits) return ParsedDevice{};
        out.unit = digit_value(s, e, d - 2);
        out.channel = candidate;
        cut = e;
    } else {
        out.unit = candidate;
    }
    // Digits alone, as in "3", leave nothing after the cut, so the default name steps in.
    if (!is_path(s)) s.resize(cut);
    out.name = s.empty() ? fallback : s;
    return out;
}

} // namespace qor

extern "C" {

// Returns the unit, or -1 for a text that cannot be parsed. device_name is read for the debug
// message before it is written, so it must hold text on entry.
int qor_parse_unit_channel(const char *text, char *device_name, const char *default_name,
                           int *channel) {
    qor_msg(QOR_MSG_LIB_DEBUG,
            "qor_parse_unit_channel %s dev %.255s default %s: ", text ? text : "(null)",
            device_name ? device_name : "", default_name ? default_name : "(null)");
    qor::ParsedDevice parsed = qor::parse_device_string(text, default_name);
    if (!parsed.valid) {
        qor_msg(QOR_MSG_LIB_ERROR, "Illegal QOR device name (qor_open_device):  %.255s\n",
                text ? text : "(null)");
        if (device_name) device_name[0] = '\0';
        return -1;
    }
    // No size is passed in, so the caller's buffer needs room for 255 characters and the
    // terminator.
    if (device_name) std::memcpy(device_name, parsed.name.c_str(), parsed.name.size() + 1);
    // Without a channel in the text the caller's value stays, so it can be preset to a default.
    if (channel && parsed.channel >= 0) *channel = parsed.channel;
    return parsed.unit;
}

int qor_parse_unit(const char *text, char *device_name, const char *default_name) {
    return qor_parse_unit_channel(text, device_name, default_name, nullptr);
}

} // extern "C"
