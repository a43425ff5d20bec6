// One command and its reply, shown as text a person can read, and a camera asked for the value
// of one of its settings.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "camera/serial_internal.h"

using namespace dax::serial;

namespace {

constexpr int kReplyMax = 2048;
constexpr size_t kReplyTextSize = 256;
constexpr int kHexTokens = 16;
constexpr int kShutterEs40 = 34; // exposure method of the ES 4.0, which counts milliseconds

// Reads and drops whatever is waiting, so the reply read next is this command's.
void discard_waiting(DaxDev *dev) {
    char junk[kReplyMax + 1];
    dax_serial_read(dev, junk, kReplyMax);
}

// Up to 16 blank-separated tokens of one or two hex digits, as bytes; a longer token ends the
// conversion with the bytes before it.
std::string hex_tokens(const char *cmd) {
    std::string bytes;
    const char *p = cmd;
    for (int n = 0; n < kHexTokens; ++n) {
        p += std::strspn(p, " \t");
        size_t len = std::strcspn(p, " \t");
        if (len == 0) break;
        if (len > 2) {
            qor_msg(QOR_MSG_ANY_ERROR, "hex string format error\n");
            break;
        }
        bytes +=
            static_cast<char>(len == 1 ? atoxdigit(p[0]) : atoxdigit(p[0]) * 16 + atoxdigit(p[1]));
        p += len;
    }
    return bytes;
}

void append_hex(std::string &text, const unsigned char *b, int n) {
    char two[4];
    for (int i = 0; i < n; ++i) {
        std::snprintf(two, sizeof two, "%02x", b[i]);
        if (i) text += ' ';
        text += two;
    }
}

void append_framed(std::string &text, const unsigned char *b, int n) {
    for (int i = 0; i < n; ++i) {
        switch (b[i]) {
        case kStx:
            text += "[STX]";
            break;
        case kEtx:
            text += "[ETX]";
            break;
        case kAck:
            text += "[ACK]";
            break;
        case kNak:
            text += "[NAK]";
            break;
        default:
            text += static_cast<char>(b[i]);
        }
    }
}

bool printable_lines(const unsigned char *b, int n) {
    return std::all_of(b, b + n, [](unsigned char c) {
        return (c >= 0x20 && c <= 0x7e) || c == '\r' || c == '\n';
    });
}

// One chunk of the reply as display text.
void append_chunk(std::string &text, const char *chunk, int n, int binary) {
    const auto *b = reinterpret_cast<const unsigned char *>(chunk);
    if (binary) {
        append_hex(text, b, n);
    } else if (stx_etx_str(b, n)) {
        append_framed(text, b, n);
    } else if (printable_lines(b, n)) {
        text += strip_crlf(std::string(chunk, static_cast<size_t>(n)).c_str());
    } else {
        append_hex(text, b, n);
    }
}

// Whether the reply is complete: the wait character (when one is set) came last.
bool ended_by_waitchar(DaxDev *dev, char last) {
    unsigned char ch = 0;
    return dax_get_waitchar(dev, &ch) && static_cast<unsigned char>(last) == ch;
}

} // namespace

extern "C" {

// The reply text is cut at 255 characters; the whole reply is still read off the line.
const char *serial_tx_rx(DaxDev *dev, const char *cmd, int binary) {
    static char reply_text[kReplyTextSize];
    reply_text[0] = '\0';
    if (!dev || !dev->dd_p || !cmd) return reply_text;
    const Dependent &dd = *dev->dd_p;
    discard_waiting(dev);
    if (binary) {
        std::string bytes = hex_tokens(cmd);
        dax_serial_binary_command(dev, bytes.data(), static_cast<int>(bytes.size()));
    } else {
        char line[256];
        std::snprintf(line, sizeof line, "%s\r", cmd);
        qor_msg(QOR_MSG_LIB_DEBUG, "writing <%s>\n", cmd);
        dax_serial_command(dev, line);
    }
    std::string text;
    dax_serial_wait(dev, dd.serial_timeout, 64);
    for (int total = 0, n = 1; n > 0 && total < kReplyMax;) {
        char chunk[kReplyMax + 1];
        n = dax_serial_read(dev, chunk, kReplyMax - total);
        qor_msg(QOR_MSG_LIB_DEBUG, "\nread returned %d\n", n);
        if (n <= 0) break;
        total += n;
        append_chunk(text, chunk, n, binary);
        if (dev->devid == kFiberOpticId)
            dax_serial_wait(dev, 500, 1);
        else if (ended_by_waitchar(dev, chunk[n - 1]))
            break;
        else
            dax_serial_wait(dev, dd.serial_timeout, 64);
    }
    std::snprintf(reply_text, sizeof reply_text, "%s", text.c_str());
    return reply_text;
}

int kodak_query_serial(DaxDev *dev, const char *name, int *value) {
    if (!dev || !dev->dd_p || !name || !name[0] || !value) return 0;
    char cmd[32];
    std::snprintf(cmd, sizeof cmd, "%s?", name);
    dax_serial_command(dev, cmd);
    char reply[kReplyMax + 1] = {};
    dax_read_response(dev, reply);
    int len = static_cast<int>(std::strlen(reply));
    const char *blank = std::strchr(reply, ' ');
    if (len < 5 || len > 15 || !blank) return 0;
    const char *v = blank + 1;
    if (*v != '-' && !std::isdigit(static_cast<unsigned char>(*v))) return 0;
    if (!std::strchr(v, '.')) {
        *value = std::atoi(v);
        return len;
    }
    double number = std::atof(v);
    // Exposure in milliseconds for the ES 4.0; other cameras count in units of 63.6 us.
    if (dev->dd_p->camera_shutter_timing == kShutterEs40)
        *value = std::max(1, static_cast<int>(number + 0.5));
    else
        *value = static_cast<int>(number / 0.0636 + 0.5);
    return len;
}

} // extern "C"
