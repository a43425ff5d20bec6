// Small text helpers of the serial initialisation: showing replies with their line ends
// visible, recognising framed replies, hexadecimal digits and terminator escapes.

#include <cstdio>
#include <cstring>
#include <string>

#include "camera/serial_internal.h"

using namespace dax::serial;

namespace {

// The visible form's room; a longer one is cut at a whole character.
constexpr size_t kVisibleSize = 256;

} // namespace

extern "C" {

const char *strip_crlf(const char *text) {
    static char visible[kVisibleSize];
    size_t n = 0;
    for (const char *p = text ? text : ""; *p; ++p) {
        const char *piece = *p == '\r' ? "\\r" : *p == '\n' ? "\\n" : nullptr;
        size_t len = piece ? 2 : 1;
        if (n + len >= kVisibleSize) break;
        if (piece)
            std::memcpy(visible + n, piece, len);
        else
            visible[n] = *p;
        n += len;
    }
    visible[n] = '\0';
    return visible;
}

int stx_etx_str(const unsigned char *buf, int len) {
    if (!buf || len < 2 || buf[0] != kStx || buf[len - 1] != kEtx) return 0;
    for (int i = 1; i < len - 1; ++i) {
        unsigned char c = buf[i];
        if (c != kAck && c != kNak && (c < 0x20 || c > 0x7e)) return 0;
    }
    return 1;
}

int atoxdigit(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

const char *grepit(const char *text, const char *pattern) {
    if (!text || !pattern) return nullptr;
    const char *at = std::strstr(text, pattern);
    return at ? at + std::strlen(pattern) : nullptr;
}

int is_hex_byte_command(const char *cmd) {
    return cmd && std::strlen(cmd) == 4 && cmd[0] == '0' && (cmd[1] == 'x' || cmd[1] == 'X');
}

// The caller's buffer must hold what lies between the quotes; an identity line is short.
int findid(const char *line, char *out) {
    if (!line || !out || std::strncmp(line, "id:", 3) != 0 || std::strlen(line) < 4) return 0;
    return std::sscanf(line + 4, " \"%[^\"]\"", out) == 1 ? 1 : 0;
}

// Pairs are read from the start, two characters at a time, so "x\\r" (a pair "x\\", then "r")
// decodes to nothing. The result is never longer than the text, so it fits in place.
void check_terminator(char *term) {
    if (!term) return;
    std::string result;
    size_t len = std::strlen(term);
    for (size_t i = 0; i + 1 < len; i += 2) {
        if (term[i] != '\\') continue;
        if (term[i + 1] == 'r') result += '\r';
        if (term[i + 1] == 'n') result += '\n';
        if (term[i + 1] == '0') result += '\0';
    }
    if (result.empty() || result[0] == '\0') return;
    std::memcpy(term, result.data(), result.size());
    term[result.size()] = '\0';
}

} // extern "C"
