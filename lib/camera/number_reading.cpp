// Reading numbers out of configuration values. Camera files are written by hand and copied
// between machines, so a value may be anything: the readers follow the formatted-input rules
// the file syntax was defined with, but refuse what those rules leave undefined (a decimal
// beyond its type, a value that is not a finite number) instead of storing garbage.

#include <algorithm>
#include <charconv>
#include <cmath>

#include "camera/config_internal.h"

namespace dax::config {

namespace {

constexpr uint64_t kMagnitudeCap = uint64_t{1} << 33;
constexpr uint64_t kHexCap = uint64_t{UINT32_MAX} + 1;

std::string_view skip_space(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && is_space(text[i]))
        ++i;
    return text.substr(i);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_digit(char c) {
    if (is_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Sign and decimal digits; the magnitude saturates just above every 32-bit range so that a
// long run of digits cannot overflow the reader itself.
struct Decimal {
    bool negative = false;
    uint64_t magnitude = 0;
};

std::optional<Decimal> read_sign_and_digits(std::string_view text, std::string_view *rest) {
    text = skip_space(text);
    Decimal d;
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) d.negative = text[i++] == '-';
    size_t first = i;
    for (; i < text.size() && is_digit(text[i]); ++i)
        d.magnitude =
            std::min(d.magnitude * 10 + static_cast<uint64_t>(text[i] - '0'), kMagnitudeCap);
    if (i == first) return std::nullopt;
    if (rest) *rest = text.substr(i);
    return d;
}

} // namespace

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::optional<int32_t> read_decimal(std::string_view text, std::string_view *rest) {
    auto d = read_sign_and_digits(text, rest);
    if (!d) return std::nullopt;
    int64_t v =
        d->negative ? -static_cast<int64_t>(d->magnitude) : static_cast<int64_t>(d->magnitude);
    if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(v);
}

// As "%u": a minus sign negates modulo 2^32, so "-1" reads as 4294967295.
std::optional<uint32_t> read_unsigned(std::string_view text, std::string_view *rest) {
    auto d = read_sign_and_digits(text, rest);
    if (!d || d->magnitude > UINT32_MAX) return std::nullopt;
    auto v = static_cast<uint32_t>(d->magnitude);
    return d->negative ? 0u - v : v;
}

std::optional<float> read_float(std::string_view text) {
    text = skip_space(text);
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    if (!text.empty() && text[0] == '+') return std::nullopt;
    float v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<uint64_t> read_hex_token(std::string_view text) {
    std::string_view token = first_word(text);
    if (token.size() >= 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X'))
        token.remove_prefix(2);
    if (token.empty() || hex_digit(token[0]) < 0) return std::nullopt;
    uint64_t v = 0;
    for (char c : token) {
        int digit = hex_digit(c);
        if (digit < 0) break;
        v = std::min(v * 16 + static_cast<uint64_t>(digit), kHexCap);
    }
    return v;
}

} // namespace dax::config
