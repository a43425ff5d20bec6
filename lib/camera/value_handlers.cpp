// The value handlers of the keyword catalogue: each recognises one "keyword:" line, converts its
// value and stores it, or says why the value cannot be used. Results: 1 stored, 0 not this
// keyword (or rejected while the parse goes on), -1 malformed (the parse stops).

#include <algorithm>
#include <string>

#include "camera/config_internal.h"

using namespace dax::config;

namespace {

int malformed(const char *line, const char *keyword, const char *path) {
    qor_msg(QOR_MSG_LIB_DEBUG, "Error in parsing %s.\nExpected:\n\n\t%s: <parameter>\n", path,
            keyword);
    qor_msg(QOR_MSG_LIB_DEBUG, "\nGot:\n\n\t%s\n", line);
    return -1;
}

bool usable(const char *line, const char *keyword, const void *dest) {
    return line && keyword && dest;
}

// Shared shape of the numeric handlers: find the value, read it, store it or report.
template <class T, class Reader>
int numeric(const char *line, const char *keyword, T *dest, const char *path, Reader read) {
    if (!usable(line, keyword, dest)) return 0;
    auto value = value_after_label(line, keyword);
    if (!value) return 0;
    auto number = read(*value);
    if (!number) return malformed(line, keyword, path);
    *dest = static_cast<T>(*number);
    return 1;
}

std::optional<int32_t> decimal(std::string_view v) { return read_decimal(v); }
std::optional<uint32_t> unsigned_decimal(std::string_view v) { return read_unsigned(v); }

void store_text(std::string_view text, char *dest, int size) {
    size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(dest, text.data(), n);
    dest[n] = '\0';
}

} // namespace

extern "C" {

int check_int_method(const char *line, const char *keyword, int32_t *dest, const char *path) {
    return numeric(line, keyword, dest, path, decimal);
}

int check_byte_method(const char *line, const char *keyword, uint8_t *dest, const char *path) {
    return numeric(line, keyword, dest, path, unsigned_decimal);
}

int check_ushort_method(const char *line, const char *keyword, uint16_t *dest, const char *path) {
    return numeric(line, keyword, dest, path, unsigned_decimal);
}

int check_ulong_method(const char *line, const char *keyword, uint32_t *dest, const char *path) {
    return numeric(line, keyword, dest, path, unsigned_decimal);
}

int check_float_method(const char *line, const char *keyword, float *dest, const char *path) {
    return numeric(line, keyword, dest, path, read_float);
}

// A missing or unreadable hexadecimal value does not stop the parse: the line goes on to draw
// the "unrecognized argument" warning.
int check_hex_method(const char *line, const char *keyword, uint32_t *dest, const char *path) {
    if (!usable(line, keyword, dest)) return 0;
    auto value = value_after_label(line, keyword);
    if (!value) return 0;
    auto number = read_hex_token(*value);
    if (!number || *number > UINT32_MAX) {
        qor_msg(QOR_MSG_LIB_DEBUG, "Error in parsing %s.  Expected:\n\n\t%s: <hex_parameter>\n",
                path, keyword);
        qor_msg(QOR_MSG_LIB_DEBUG, "\nGot:\n\n\t%s\n", line);
        return 0;
    }
    *dest = static_cast<uint32_t>(*number);
    return 1;
}

// A path cut to fit its field would name some other file, so a path that does not fit is
// refused rather than truncated.
int check_path_method(const char *line, const char *keyword, char *dest, int size,
                      const char *path) {
    if (!usable(line, keyword, dest) || size < 1) return 0;
    auto value = value_after_label(line, keyword);
    if (!value) return 0;
    std::string_view token = first_word(*value);
    if (token.empty()) return malformed(line, keyword, path);
    if (token.size() > static_cast<size_t>(size - 1)) {
        qor_msg(QOR_MSG_CAM_ERROR, "Error in parsing %s.  '%s' path exceeds %d char max\n", path,
                keyword, size - 1);
        return -1;
    }
    store_text(token, dest, size);
    return 1;
}

int check_str_method(const char *line, const char *keyword, char *dest, int size,
                     const char *path) {
    if (!usable(line, keyword, dest) || size < 3 || !check_label(line, keyword)) return 0;
    const char *colon = std::strchr(line, ':');
    const char *open = std::strchr(colon, '"');
    char close = '"';
    if (!open) {
        open = std::strchr(colon, '<');
        close = '>';
    }
    if (!open) return 0;
    size_t span = std::strlen(open);
    if (span > static_cast<size_t>(size))
        qor_msg(QOR_MSG_CAM_ERROR,
                "WARNING parsing %s: '%s' arg exceeds %d char max (truncating)\n", path, keyword,
                size - 3);
    if (!std::strchr(open + 1, close)) {
        qor_msg(QOR_MSG_LIB_DEBUG,
                "Error in parsing %s.\nExpected:\n\n\t%s: \"command\" (up to %d chars);\n", path,
                keyword, size - 2);
        qor_msg(QOR_MSG_LIB_DEBUG, "\nGot:\n\n\t%s, %d chars\n", open, static_cast<int>(span));
        return 0;
    }
    std::string_view text(open + 1);
    if (text.size() > static_cast<size_t>(size))
        text = text.substr(0, static_cast<size_t>(size - 1));
    if (auto cut = text.rfind(close); cut != std::string_view::npos) text = text.substr(0, cut);
    if (close == '"') {
        store_text(text, dest, size);
    } else {
        std::string bytes(text);
        parse_hex_str(bytes.c_str(), reinterpret_cast<unsigned char *>(dest),
                      static_cast<size_t>(size));
    }
    return 1;
}

} // extern "C"
