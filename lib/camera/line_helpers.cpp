// Reading a configuration file line by line and the small text helpers the keyword groups
// share. Lines are at most 1023 characters: a longer physical line comes back in pieces, each
// counted as a line, so no input can outgrow the parser's buffers.

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "camera/config_internal.h"

namespace dax::config {

std::optional<std::string_view> value_after_label(const char *line, const char *keyword) {
    if (!check_label(line, keyword)) return std::nullopt;
    return std::string_view(line + std::strlen(keyword) + 1);
}

std::string_view first_word(std::string_view text, std::string_view *rest) {
    size_t start = 0;
    while (start < text.size() && is_space(text[start]))
        ++start;
    size_t end = start;
    while (end < text.size() && !is_space(text[end]))
        ++end;
    if (rest) *rest = text.substr(end);
    return text.substr(start, end - start);
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    auto lower = [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

} // namespace dax::config

namespace {

using dax::config::kLineSize;

bool is_two_hex_digits(const char *p) {
    auto hex = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    };
    return hex(p[0]) && hex(p[1]);
}

unsigned char hex_byte(const char *p) {
    char digits[3] = {p[0], p[1], '\0'};
    return static_cast<unsigned char>(std::strtoul(digits, nullptr, 16));
}

char *next_embedded_line(const char **text, char *buf) {
    if (!text || !*text || **text == '\0') return nullptr;
    const char *src = *text;
    int n = 0;
    while (n < kLineSize - 1 && src[n] != '\0') {
        buf[n] = src[n];
        if (src[n++] == '\n') break;
    }
    buf[n] = '\0';
    *text = src + n;
    return buf;
}

// As fgets: a NUL byte read from the file stays in the buffer and so ends the line's text.
char *next_file_line(FILE *fp, char *buf) {
    if (!fp) return nullptr;
    int n = 0;
    int c = 0;
    while (n < kLineSize - 1 && (c = std::getc(fp)) != EOF) {
        buf[n++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    buf[n] = '\0';
    return n == 0 ? nullptr : buf;
}

} // namespace

extern "C" {

char *strip_extra_whitespace(char *line) {
    if (!line) return line;
    char *out = line;
    char *in = line;
    for (; *in && *in != ':'; ++in)
        if (*in != ' ' && *in != '\t') *out++ = *in;
    std::memmove(out, in, std::strlen(in) + 1);
    return line;
}

char *strip_ctrlm(char *line) {
    if (!line) return line;
    size_t n = std::strlen(line);
    if (n > 0 && line[n - 1] == '\r') line[n - 1] = '\0';
    return line;
}

int check_label(const char *line, const char *keyword) {
    if (!line || !keyword) return 0;
    size_t n = std::strlen(keyword);
    return std::strncmp(line, keyword, n) == 0 && line[n] == ':';
}

int parse_hex_str(const char *text, unsigned char *out, size_t outsize) {
    if (!out || outsize == 0) return 1;
    size_t n = 0;
    for (const char *p = text; p && n + 1 < outsize && is_two_hex_digits(p); p += 3) {
        out[n++] = hex_byte(p);
        if (p[2] != ' ') break;
    }
    out[n] = '\0';
    return 1;
}

char *get_next_string(const char **text, FILE *fp, int embedded, char *buf) {
    if (!buf) return nullptr;
    return embedded ? next_embedded_line(text, buf) : next_file_line(fp, buf);
}

} // extern "C"
