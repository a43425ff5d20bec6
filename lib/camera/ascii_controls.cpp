// Camera controls as text: a command word from the configuration record with the value put in,
// and the binary command word of serial format 1. Replies are drained so that the next
// command reads only its own.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "camera/controls_internal.h"
#include "camera/serial_internal.h"

using dax::serial::record;

namespace dax::controls {
namespace {

constexpr int kMaxConversions = 4;
constexpr int kMaxTokens = 16;
constexpr int kBinaryReplyWaitMs = 100;
constexpr int kBinaryReplyBytes = 50;

// The conversions a word holds: each '%' that is neither its first character nor escaped by
// a backslash.
int counted_conversions(const std::string &word) {
    int n = 0;
    for (size_t i = 1; i < word.size(); ++i)
        if (word[i] == '%' && word[i - 1] != '\\') ++n;
    return n;
}

// One conversion of an integer ("%d", "%04X", "%c", ...) starting at word[at]; the text it
// gives the value, with *end past it. Nothing for a conversion of anything but an integer.
std::optional<std::string> convert(const std::string &word, size_t at, int value, size_t *end) {
    size_t spec_end = word.find_first_not_of("-+ #0123456789.hl", at + 1);
    if (spec_end == std::string::npos || !std::strchr("diouxXc", word[spec_end]))
        return std::nullopt;
    std::string conversion;
    for (size_t i = at; i < spec_end; ++i)
        if (word[i] != 'h' && word[i] != 'l') conversion += word[i];
    conversion += word[spec_end];
    // Width and precision of at most two digits: a camera's field is never wider, and a
    // longer one would only make the formatter pad for nothing.
    size_t run = 0;
    for (char c : conversion)
        if ((run = std::isdigit(static_cast<unsigned char>(c)) ? run + 1 : 0) > 2)
            return std::nullopt;
    *end = spec_end + 1;
    char text[64];
    // The conversion was checked above: flags, width and precision of one integer conversion.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(text, sizeof text, conversion.c_str(), value);
#pragma GCC diagnostic pop
    return std::string(text);
}

// The word as a format with the value in each conversion; "\%" and "%%" are a plain '%'.
std::optional<std::string> format_word(const std::string &word, int value) {
    std::string out;
    for (size_t i = 0; i < word.size();) {
        if (word[i] != '%') {
            out += word[i++];
        } else if (i > 0 && word[i - 1] == '\\') {
            out.back() = '%';
            ++i;
        } else if (i + 1 < word.size() && word[i + 1] == '%') {
            out += '%';
            i += 2;
        } else {
            auto text = convert(word, i, value, &i);
            if (!text) return std::nullopt;
            out += *text;
        }
    }
    return out;
}

void report_unusable(const std::string &word, int value) {
    qor_msg(QOR_MSG_CAM_WARN, "camera command word \"%s\" makes no command of the value %d\n",
            word.c_str(), value);
}

} // namespace

std::optional<std::string> binary_word_bytes(const std::string &word, int value) {
    std::vector<std::string> tokens;
    for (size_t i = 0; (i = word.find_first_not_of(' ', i)) != std::string::npos;) {
        size_t end = std::min(word.find(' ', i), word.size());
        tokens.push_back(word.substr(i, end - i));
        i = end;
    }
    if (tokens.empty() || tokens.size() > kMaxTokens) return std::nullopt;
    std::string bytes;
    bool placed = false;
    for (const std::string &t : tokens) {
        if (t == "VL" || t == "VH") {
            bytes += static_cast<char>(t == "VL" ? value & 0xff : value >> 8 & 0xff);
            placed = true;
            continue;
        }
        if (t.size() > 2 || t.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return std::nullopt;
        bytes += static_cast<char>(std::stoi(t, nullptr, 16));
    }
    if (!placed) bytes += static_cast<char>(value & 0xff);
    return bytes;
}

int wait_and_drain(DaxDev *dev, int timeout_ms, int count, int most) {
    int avail = dax_serial_wait(dev, timeout_ms, count);
    char junk[129];
    for (int left = std::min(avail, most); left > 0;) {
        int n = dax_serial_read(dev, junk, std::min(left, 128));
        if (n <= 0) break;
        left -= n;
    }
    return avail;
}

void wait_for_reply(DaxDev *dev, int timeout_ms, int count) {
    const Dependent *dd = record(dev);
    if (dd && dd->serial_response[0] != '\0')
        wait_and_drain(dev, timeout_ms, count);
    else
        dax_serial_wait(dev, timeout_ms, count);
}

std::optional<std::string> command_text(const char *word_p, int value) {
    std::string word = word_p ? word_p : "";
    int n = counted_conversions(word);
    bool loose_end =
        !word.empty() && word.back() == '%' && (word.size() == 1 || word[word.size() - 2] == '\\');
    std::optional<std::string> text;
    if (n == 0 && !loose_end)
        text = word + " " + std::to_string(value);
    else if (n <= kMaxConversions && !loose_end)
        text = format_word(word, value);
    if (!text) report_unusable(word, value);
    return text;
}

int send_binary_word(DaxDev *dev, const char *word, int value) {
    qor_msg(QOR_MSG_CAM_DEBUG, "send_serial_binary_cmd(\"%s\", %d)\n", word, value);
    auto bytes = binary_word_bytes(word, value);
    if (!bytes) {
        report_unusable(word, value);
        return -1;
    }
    int result = dax_serial_binary_command(dev, bytes->data(), static_cast<int>(bytes->size()));
    int avail = dax_serial_wait(dev, kBinaryReplyWaitMs, 3);
    if (record(dev)->serial_response[0] == '\0') return result;
    char reply[kBinaryReplyBytes + 1];
    int n = avail > 0 ? dax_serial_read(dev, reply, std::min(avail, kBinaryReplyBytes)) : 0;
    std::string hex;
    for (int i = 0; i < n; ++i) {
        char one[4];
        std::snprintf(one, sizeof one, "%02x ", static_cast<unsigned char>(reply[i]));
        hex += one;
    }
    qor_msg(QOR_MSG_CAM_DEBUG, "serial response <%s> (%d)\n", hex.c_str(), n);
    return result;
}

} // namespace dax::controls
