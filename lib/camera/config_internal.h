// Shared by the configuration parser's files: number reading with the formatted-input rules
// made safe for any input, typed stores into the record by field offset, and the catalogue
// listings the tests walk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "libdax.h"

namespace dax::config {

// Size of a line buffer: 1023 characters and the terminator.
inline constexpr int kLineSize = 1024;

// The text after "keyword:" when the line begins with it, else nothing.
std::optional<std::string_view> value_after_label(const char *line, const char *keyword);

// Number readers in the manner of "%d", "%u", "%x" and "%f": white space skipped, text after the
// number ignored. Where the formatted-input rules would overflow or make no finite number,
// these report nothing read, so huge values are malformed instead of undefined. `rest`
// receives what follows the number.
std::optional<int32_t> read_decimal(std::string_view text, std::string_view *rest = nullptr);
std::optional<uint32_t> read_unsigned(std::string_view text, std::string_view *rest = nullptr);
std::optional<float> read_float(std::string_view text);
// One token converted as hexadecimal, with or without "0x"; conversion stops at the first
// character that is not a hexadecimal digit. Nothing when there is no token or it does not
// start with a digit (a value such as "zz" is malformed, not 0); a value that needs more than
// 32 bits reads as 2^32.
std::optional<uint64_t> read_hex_token(std::string_view text);

// The first white-space-delimited word of text, and what follows it.
std::string_view first_word(std::string_view text, std::string_view *rest = nullptr);
bool is_space(char c);
bool equal_ignoring_case(std::string_view a, std::string_view b);

// Typed access to a field of a record by byte offset; the records are plain data, so a copy
// of the bytes is the whole store.
template <class T, class Record> void store(Record &r, std::size_t offset, T value) {
    std::memcpy(reinterpret_cast<unsigned char *>(&r) + offset, &value, sizeof value);
}
template <class T, class Record> T load(const Record &r, std::size_t offset) {
    T value;
    std::memcpy(&value, reinterpret_cast<const unsigned char *>(&r) + offset, sizeof value);
    return value;
}
template <class Record> char *text_field(Record &r, std::size_t offset) {
    return reinterpret_cast<char *>(&r) + offset;
}

// Names the catalogue accepts, in the order they are tried, for tests that prove every one
// is wired.
std::vector<const char *> general_keywords();
std::vector<const char *> simulator_keywords();
std::vector<const char *> method_names();

} // namespace dax::config
