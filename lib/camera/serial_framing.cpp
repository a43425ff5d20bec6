// Commands as the camera expects them on the line: ASCII text between the record's prefix and
// terminator (or inside STX/ETX), raw binary bytes, one byte given in hexadecimal, and the
// checked frames of the two framed protocols, with the reads of their replies.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "camera/serial_internal.h"

using namespace dax::serial;

namespace {

constexpr int kPulnixFormat = 2; // "PULNIX_1010": the command inside STX/ETX, no terminator
constexpr size_t kLoggedFrame = 250;
// With STX, block check and ETX added, the longest message makes a frame of 128 bytes, the size of
// the reply scratch buffer.
constexpr int kBaslerMessageMax = 125;
constexpr int kDuncanMessageMax = 126;
constexpr int kBaslerScratch = 128;
constexpr int kBaslerFirstWait = 500; // ms
constexpr int kBaslerRestWait = 50;   // ms
constexpr int kDuncanHeaderWait = 500;
constexpr int kDuncanBodyWait = 1000;

// The command's text up to its first NUL, LF or CR: a command is one line.
std::string first_line(const char *cmd) {
    std::string line;
    for (; *cmd && *cmd != '\n' && *cmd != '\r'; ++cmd)
        line += *cmd;
    return line;
}

// For the log only: the text stops at the first NUL or once it has 250 characters. The limit is
// tested before each append, so the last escape may run a few characters past it.
std::string printable(const std::string &frame) {
    std::string out;
    for (char c : frame) {
        if (c == '\0' || out.size() >= kLoggedFrame) break;
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c >= ' ' && c <= '~') {
            out += c;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "<%02x>", static_cast<unsigned char>(c));
            out += hex;
        }
    }
    return out;
}

// Goes by the binary path, which adds neither prefix nor terminator; either would break a checked
// frame.
int send_bytes(QorDev *dev, const std::string &bytes) {
    return dax_serial_binary_command(dev, bytes.data(), static_cast<int>(bytes.size()));
}

// The byte that brings the sum of the body and itself to 0 modulo 256: a body of 01 02 gives fd,
// and an empty body gives 00.
unsigned char duncan_checksum(const unsigned char *body, int n) {
    unsigned sum = 0;
    for (int i = 0; i < n; ++i)
        sum += body[i];
    return static_cast<unsigned char>(0x100 - (sum & 0xff));
}

// A reply frame that does not check out is reported and not passed on as data.
int malformed(const char *what) {
    qor_msg(QOR_MSG_CAM_WARN, "%s: malformed reply frame\n", what);
    return -1;
}

// The block check is the XOR of the bytes between STX and the check byte itself, so 81 05 is
// followed by 84. Three bytes are the least a frame can have: STX, check and ETX around an empty
// message.
bool basler_frame_checks(const unsigned char *f, int n) {
    if (n < 3 || f[0] != kStx || f[n - 1] != kEtx) return false;
    unsigned char bcc = 0;
    for (int i = 1; i < n - 2; ++i)
        bcc ^= f[i];
    return bcc == f[n - 2];
}

} // namespace

extern "C" {

// The record's prefix goes out in both formats, ahead of the STX in the framed one; the terminator
// goes only with plain commands. An empty command still sends what surrounds it.
int dax_serial_command_flagged(QorDev *dev, const char *cmd, int flag) {
    (void)flag;
    Dependent *dd = record(dev);
    if (!dd || !cmd) return -1;
    std::string frame = dd->serial_prefix;
    if (dd->serial_format == kPulnixFormat) {
        frame += static_cast<char>(kStx) + first_line(cmd) + static_cast<char>(kEtx);
    } else {
        frame += first_line(cmd) + dd->serial_term;
    }
    if (dax_debug_level())
        qor_msg(QOR_MSG_CAM_DEBUG, "dax_serial_command(\"%s\")\n", printable(frame).c_str());
    return dax_serial_write(dev, frame.data(), static_cast<int>(frame.size()));
}

int dax_serial_command(QorDev *dev, const char *cmd) {
    return dax_serial_command_flagged(dev, cmd, 0);
}

// The explicit size lets NUL bytes through, and a size of 0 is accepted.
int dax_serial_binary_command_flagged(QorDev *dev, const char *buf, int size, int flag) {
    (void)flag;
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_serial_binary_command()\n");
    if (!record(dev) || !buf || size < 0) return -1;
    std::string bytes(buf, static_cast<size_t>(size));
    return dax_serial_write(dev, bytes.data(), size);
}

int dax_serial_binary_command(QorDev *dev, const char *buf, int size) {
    return dax_serial_binary_command_flagged(dev, buf, size, 0);
}

// The first two characters are skipped unread, as the place of a "0x", and only the low byte of
// the value is sent: "0x1ff" sends ff.
void dax_serial_command_hex(QorDev *dev, const char *text) {
    if (!text || !text[0] || !text[1]) return;
    unsigned value = static_cast<unsigned>(std::strtoul(text + 2, nullptr, 16));
    char byte = static_cast<char>(value & 0xff);
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_serial_command_hex(%s),0x%x\n", text, value & 0xff);
    dax_serial_binary_command(dev, &byte, 1);
}

int dax_send_basler_frame(QorDev *dev, const unsigned char *msg, int len) {
    if (!msg || len < 0 || len > kBaslerMessageMax) return -1;
    std::string frame(1, static_cast<char>(kStx));
    unsigned char bcc = 0;
    for (int i = 0; i < len; ++i) {
        frame += static_cast<char>(msg[i]);
        bcc ^= msg[i];
    }
    frame += static_cast<char>(bcc);
    frame += static_cast<char>(kEtx);
    return send_bytes(dev, frame);
}

// The message is the command, a byte with the length and the flag in its top bit, then the data,
// low byte first. With rwflag set, len 2 and data 0x1234, the bytes after the command are 82 34
// 12. The data is an int, hence the limit of 4.
int dax_send_basler_command(QorDev *dev, int cmd, int rwflag, int len, int data) {
    if (len < 1 || len > 4) return -1;
    unsigned char msg[6];
    msg[0] = static_cast<unsigned char>(cmd);
    msg[1] = static_cast<unsigned char>((rwflag ? 0x80 : 0) | len);
    for (int i = 0; i < len; ++i)
        msg[2 + i] = static_cast<unsigned char>(static_cast<unsigned>(data) >> (8 * i));
    return dax_send_basler_frame(dev, msg, len + 2);
}

// The first two bytes of msg stand where dax_read_duncan_frame looks for the body length, low byte
// first. They are sent as given and left out of the checksum, so the caller must fill them in.
int dax_send_duncan_frame(QorDev *dev, const unsigned char *msg, int len) {
    if (!msg || len < 2 || len > kDuncanMessageMax) return -1;
    std::string frame(1, static_cast<char>(kStx));
    frame.append(reinterpret_cast<const char *>(msg), static_cast<size_t>(len));
    frame += static_cast<char>(duncan_checksum(msg + 2, len - 2));
    return send_bytes(dev, frame);
}

// An ACK or NAK is handed on through status as received; a framed reply is checked (start,
// block check, end) and kept here, only its length reaching the caller.
int dax_read_basler_frame(QorDev *dev, unsigned char *status, int count) {
    if (!record(dev)) return 0;
    ensure_enabled(dev);
    int n = wait_logged(dev, kBaslerFirstWait, count);
    if (n <= 0) return 0;
    char scratch[kBaslerScratch + 1];
    int got = dax_serial_read(dev, scratch, std::min(n, kBaslerScratch));
    auto *f = reinterpret_cast<unsigned char *>(scratch);
    if (got > 0 && (f[0] == kAck || f[0] == kNak)) {
        if (status) *status = f[0];
        return 1;
    }
    if (got <= 0 || f[0] != kStx) return got;
    int more = wait_logged(dev, kBaslerRestWait, count);
    // The second read continues behind the first in the same buffer, so it may take only what is
    // left: after 100 bytes, at most 28.
    int room = kBaslerScratch - got;
    int rest = more > 0 && room > 0 ? dax_serial_read(dev, scratch + got, std::min(more, room)) : 0;
    // A failed second read counts as no bytes, so the check then runs on what the first read
    // brought and never on a negative length.
    if (!basler_frame_checks(f, got + std::max(rest, 0))) return malformed("dax_read_basler_frame");
    return rest;
}

// Returns 0 when the header does not arrive in time, -1 for a bad frame, otherwise the length of
// the whole frame left in buf. The buffer needs room for DAX_DUNCAN_BODY_MAX bytes plus 4: three
// of header and the checksum.
int dax_read_duncan_frame(QorDev *dev, unsigned char *buf) {
    if (!record(dev) || !buf) return 0;
    ensure_enabled(dev);
    if (wait_logged(dev, kDuncanHeaderWait, 3) < 3) return 0;
    char *out = reinterpret_cast<char *>(buf);
    if (dax_serial_read_nullterm(dev, out, 3, 0) != 3 || buf[0] != kStx)
        return malformed("dax_read_duncan_frame");
    int n = buf[1] | buf[2] << 8;
    // Must come before the body is read: the length is the camera's word, and a corrupt one would
    // carry the read past the end of buf.
    if (n > DAX_DUNCAN_BODY_MAX) return malformed("dax_read_duncan_frame");
    // The checksum follows the body, so a length of 05 01, which is 261, means waiting for 262
    // bytes. Fewer within the wait make the frame malformed.
    int want = n + 1;
    int avail = wait_logged(dev, kDuncanBodyWait, want);
    int got = dax_serial_read_nullterm(dev, out + 3, std::min(avail, want), 0);
    if (got != want || duncan_checksum(buf + 3, n) != buf[3 + n])
        return malformed("dax_read_duncan_frame");
    return 3 + got;
}

} // extern "C"
