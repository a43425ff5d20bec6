// Spectral Instruments cameras boot from the host: after a break on the serial line their
// loader takes the camera's program a byte at a time, echoing each byte, and the program then
// takes its parameters as a command character (echoed) and two 32-bit numbers (answered "Y").

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <sys/stat.h>

#include "camera/serial_internal.h"

using dax::serial::kFiberOpticId;

namespace {

constexpr int kDotEvery = 200;
constexpr int kEchoWaitMs = 50;
constexpr int kSettleMs = 500;
constexpr int kExtraReplyPauseMs = 2000;

struct FileCloser {
    void operator()(FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

bool exists(const char *path) {
    struct stat st;
    return ::stat(path, &st) == 0;
}

// The fiber-optic interface's remote unit is told to pass the download through.
void remote(DaxDev *dev, const char *cmd) {
    qor_send_msg(dev, 0, cmd, static_cast<uint32_t>(std::strlen(cmd)));
    qor_usleep(kSettleMs * 1000);
}

// The wait character the caller had, put back when the exchange ends.
class SavedWaitChar {
  public:
    explicit SavedWaitChar(DaxDev *dev) : dev_(dev) { enabled_ = dax_get_waitchar(dev, &ch_); }
    ~SavedWaitChar() { dax_set_waitchar(dev_, enabled_, ch_); }
    SavedWaitChar(const SavedWaitChar &) = delete;
    SavedWaitChar &operator=(const SavedWaitChar &) = delete;

  private:
    DaxDev *dev_;
    int enabled_ = 0;
    unsigned char ch_ = 0;
};

constexpr int kNoWaitChar = -1;

// Sends bytes with the wait character set to `until` (unless kNoWaitChar) and reads what comes
// back within wait_ms (at most max bytes); returns the count read and the first byte in *first
// (0 when none). The one exchange of downloads, parameter files and single parameters.
int send_answered(DaxDev *dev, const std::string &bytes, int until, int wait_ms, int want, int max,
                  unsigned char *first) {
    if (until != kNoWaitChar) dax_set_waitchar(dev, 1, until);
    dax_serial_binary_command(dev, bytes.data(), static_cast<int>(bytes.size()));
    int avail = dax_serial_wait(dev, wait_ms, want);
    char reply[65] = {};
    int n = avail > 0 ? dax_serial_read(dev, reply, std::min({avail, max, 64})) : 0;
    *first = n > 0 ? static_cast<unsigned char>(reply[0]) : 0;
    return std::max(n, 0);
}

struct DownloadCount {
    int sent = 0, replies = 0;
    bool extra = false;
};

void download_bytes(DaxDev *dev, FILE *f, DownloadCount *count) {
    for (int ch; (ch = std::fgetc(f)) != EOF;) {
        if (count->sent % kDotEvery == 0) {
            qor_msg(QOR_MSG_LIB_INFO, ".");
            std::fflush(stdout);
        }
        unsigned char first = 0;
        auto byte = static_cast<unsigned char>(ch);
        int n = send_answered(dev, std::string(1, static_cast<char>(ch)), byte, kEchoWaitMs, 1, 64,
                              &first);
        ++count->sent;
        count->replies += n;
        if (n > 1) {
            count->extra = true;
            qor_msg(QOR_MSG_CAM_WARN, "specinst_download wrote %x read %x ret %d! \n", ch, first,
                    n);
            qor_msg(QOR_MSG_CAM_WARN, "specinst_download: ret %d s/b 1, read <", n);
            qor_msg(QOR_MSG_CAM_WARN, "%c", first);
            qor_msg(QOR_MSG_CAM_WARN, ">\n");
            qor_usleep(kExtraReplyPauseMs * 1000);
        }
    }
}

void report_download(const DownloadCount &count) {
    if (count.extra) {
        qor_msg(QOR_MSG_LIB_INFO, "Spectral Instruments program download got extra bytes...???\n");
    } else if (count.replies < count.sent) {
        qor_msg(QOR_MSG_ANY_ERROR, "Spectral Instruments program download apparently FAILED\n");
        qor_msg(QOR_MSG_ANY_ERROR, "Wrote %d bytes, got %d responses (continuing anyway)\n",
                count.sent, count.replies);
    }
}

// Opens a camera file for binary reading, or says why not with the messages given.
File open_camera_file(const char *path, const char *missing, const char *unreadable) {
    if (!exists(path)) {
        qor_msg(QOR_MSG_ANY_ERROR, missing, path);
        return nullptr;
    }
    File f(std::fopen(path, "rb"));
    if (!f) {
        qor_msg(QOR_MSG_ANY_ERROR, "%s: %s", path, std::strerror(errno));
        qor_msg(QOR_MSG_ANY_ERROR, unreadable, path);
    }
    return f;
}

void drain(DaxDev *dev, int timeout_ms, int want, int max) {
    dax_serial_wait(dev, timeout_ms, want);
    char junk[257];
    dax_serial_read(dev, junk, std::min(max, 256));
}

// A number as 4 bytes, most significant byte first.
std::string be32(unsigned long v) {
    std::string bytes;
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes += static_cast<char>((v >> shift) & 0xff);
    return bytes;
}

// One parameter: its command character, echoed, then its two numbers, answered "Y".
bool send_parameter(DaxDev *dev, char cmd, unsigned long a, unsigned long b, int reply_ms) {
    unsigned char got = 0;
    auto c = static_cast<unsigned char>(cmd);
    int n = send_answered(dev, std::string(1, cmd), c, 500, 2, 2, &got);
    if (n != 1 || got != c) {
        qor_msg(QOR_MSG_ANY_ERROR,
                "specinst_setparams: invalid or missing serial response (sent %c, ret %d resp "
                "%02x), aborting\n",
                cmd, n, got);
        return false;
    }
    n = send_answered(dev, be32(a) + be32(b), 'Y', reply_ms, 2, 2, &got);
    if (n != 1 || got != 'Y') {
        qor_msg(QOR_MSG_ANY_ERROR,
                "invalid or missing serial response (sent %04lx %04lx ret %d resp %02x), "
                "aborting\n",
                a, b, n, got);
        return false;
    }
    return true;
}

// Sends every parameter line of f; false at the first malformed line or bad answer.
bool send_parameters(DaxDev *dev, FILE *f, const char *path, int reply_ms) {
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
        line[std::strcspn(line, "\r\n")] = '\0';
        if (line[0] == '\0' || line[0] == '#') continue;
        char cmd = 0;
        unsigned long a = 0, b = 0;
        if (std::sscanf(line, "%c %lu %lu", &cmd, &a, &b) != 3) {
            qor_msg(QOR_MSG_CAM_WARN, "\ninvalid format in parameter file <%s> '%s' -- ignored\n",
                    path, line);
            return false;
        }
        qor_msg(QOR_MSG_LIB_INFO, ".");
        std::fflush(stdout);
        if (!send_parameter(dev, cmd, a, b, reply_ms)) return false;
    }
    return true;
}

} // namespace

extern "C" int specinst_download(DaxDev *dev, const char *path) {
    if (!dev || !dev->dd_p || !path) return -1;
    qor_msg(QOR_MSG_LIB_INFO, "SpecInst download <%s>", path);
    std::fflush(stdout);
    File f = open_camera_file(path, "ERROR: Failed camera download (%s)\n",
                              "\nERROR: couldn't open camera download file <%s>");
    if (!f) return -1;
    dax_send_break(dev);
    qor_usleep(kSettleMs * 1000);
    if (dev->devid == kFiberOpticId) {
        remote(dev, "e 0");
        remote(dev, "cf");
        remote(dev, "cw 100");
        dax_flush_fifo(dev);
    }
    int avail = dax_serial_wait_next(dev, dev->dd_p->serial_timeout, 256);
    char junk[257];
    dax_serial_read(dev, junk, avail > 0 ? std::min(avail, 256) : 3);
    DownloadCount count;
    {
        SavedWaitChar saved(dev);
        download_bytes(dev, f.get(), &count);
        qor_msg(QOR_MSG_LIB_INFO, "done\n");
    }
    report_download(count);
    qor_usleep(kSettleMs * 1000);
    return 0;
}

extern "C" int specinst_setparams(DaxDev *dev, const char *path) {
    if (!dev || !dev->dd_p || !path) return -1;
    qor_msg(QOR_MSG_LIB_INFO, "SpecInst setparams <%s>", path);
    std::fflush(stdout);
    int reply_ms = 150;
    if (dev->devid == kFiberOpticId) {
        remote(dev, "cb 19200");
        remote(dev, "cw 8000");
        dax_set_baud(dev, 19200);
        reply_ms = 500;
    }
    drain(dev, reply_ms, 2, 64);
    File f = open_camera_file(path, "\nERROR: Failed camera setparams (%s) - aborting\n",
                              "\ncouldn't open camera parameter file <%s> - aborting");
    if (!f) return -1;
    drain(dev, 1000, 64, 64);
    {
        SavedWaitChar saved(dev);
        if (!send_parameters(dev, f.get(), path, reply_ms)) return -1;
    }
    qor_msg(QOR_MSG_LIB_INFO, "done\n");
    return 0;
}

// One parameter of the running program: 'G', echoed, then the parameter and its value, each
// given time to be answered; the value is answered "Y". No wait character: every answer is
// given its whole time, so a camera that answers twice is seen to.
extern "C" int dax_specinst_setparam(DaxDev *dev, int param, int value) {
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_specinst_setparam(%c %04x %04x)\n", 'G', param, value);
    if (!dev || !dev->dd_p) return -1;
    constexpr int kWaitMs = 200, kWant = 31;
    unsigned char r1 = 0, r2 = 0, r3 = 0;
    int n1 = send_answered(dev, "G", kNoWaitChar, kWaitMs, kWant, kWant, &r1);
    send_answered(dev, be32(static_cast<unsigned>(param)), kNoWaitChar, kWaitMs, kWant, kWant, &r2);
    int n3 = send_answered(dev, be32(static_cast<unsigned>(value)), kNoWaitChar, kWaitMs, kWant,
                           kWant, &r3);
    if (n1 == 1 && r1 == 'G' && n3 == 1 && r3 == 'Y') return 0;
    qor_msg(QOR_MSG_CAM_INFO, "invalid or missing serial response from specinst\n");
    return -1;
}
