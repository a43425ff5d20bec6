// A camera's serial initialisation: the command lists of its configuration file sent over the
// Camera Link serial lines in the form the camera expects (ASCII lines, single hexadecimal
// bytes, raw binary runs, Basler or Duncan frames), paced, with every reply read and shown.
// Replies are never judged: a camera that does not answer gets the rest of the list anyway,
// as it may simply be slow to wake.

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "camera/serial_internal.h"

using namespace dax::serial;

namespace {

constexpr int kDrainBytes = 256;
constexpr int kCommandMax = 31; // characters in one command of a list
constexpr int kDefaultPauseMs = 500;
constexpr int kHexBytePauseMs = 10; // byte commands are for cameras that take them quickly
constexpr int kFramedPauseMs = 50;

void sleep_ms(int ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int wanted(const DaxDev *dev, int count) { return dev->devid == kFiberOpticId ? 0 : count; }

// Waits up to timeout_ms for want bytes and reads what came, at most max.
std::string read_reply(DaxDev *dev, int timeout_ms, int want, int max) {
    int avail = dax_serial_wait(dev, timeout_ms, want);
    std::vector<char> buf(static_cast<size_t>(max) + 1);
    int n = avail > 0 ? dax_serial_read(dev, buf.data(), std::min(avail, max)) : 0;
    return std::string(buf.data(), static_cast<size_t>(std::max(n, 0)));
}

void drain(DaxDev *dev, const Dependent &dd) {
    read_reply(dev, dd.serial_timeout, kDrainBytes, kDrainBytes);
}

// A Kodak camera of the "i" series is asked for its identity first; one that does not answer
// is not sent the list.
bool kodak_answers(DaxDev *dev) {
    dax_serial_command(dev, "TRM?");
    dax_serial_wait(dev, 500, 40);
    dax_serial_command(dev, "TRM?");
    dax_serial_wait(dev, 500, 40);
    read_reply(dev, 0, 0, kDrainBytes);
    dax_serial_command(dev, "IDN?");
    qor_msg(QOR_MSG_LIB_INFO, "IDN? ");
    std::string id = read_reply(dev, 1000, 60, kDrainBytes);
    if (id.size() >= 21) {
        qor_msg(QOR_MSG_LIB_INFO, "%s\n", id.c_str());
    } else if (!id.empty()) {
        qor_msg(QOR_MSG_LIB_INFO, "%s (unexpected response!)\n", id.c_str());
    } else {
        qor_msg(QOR_MSG_LIB_INFO, "<no response from camera -- check cables and connections>\n");
        return false;
    }
    return true;
}

// Splits a colon-separated list into its commands: "\:" keeps a colon in the command, every
// backslash is dropped, empty commands vanish. False at a command longer than kCommandMax, with
// the commands before it in *out.
bool split_list(const char *list, std::vector<std::string> *out) {
    std::string cmd;
    char before = '\0';
    for (const char *p = list; *p; before = *p++) {
        if (*p == ':' && before != '\\') {
            if (!cmd.empty()) out->push_back(cmd);
            cmd.clear();
        } else if (*p != '\\') {
            if (cmd.size() == kCommandMax) return false;
            cmd += *p;
        }
    }
    return true;
}

void send_ascii(DaxDev *dev, const Dependent &dd, const std::string &cmd, bool hamamatsu) {
    if (is_hex_byte_command(cmd.c_str())) {
        qor_msg(QOR_MSG_LIB_DEBUG, "%s\n", cmd.c_str());
        dax_serial_command_hex(dev, cmd.c_str());
        int avail = dax_serial_wait(dev, dd.serial_timeout, wanted(dev, 128));
        if (avail > 0) read_reply(dev, 0, 0, avail);
    } else if (hamamatsu) {
        qor_msg(QOR_MSG_LIB_DEBUG, "%s", strip_crlf(cmd.c_str()));
        std::fflush(stdout);
        std::string reply = serial_tx_rx(dev, cmd.c_str(), 0);
        qor_msg(QOR_MSG_LIB_DEBUG, " <%s>\n", strip_crlf(reply.c_str()));
    } else {
        qor_msg(QOR_MSG_LIB_DEBUG, "%s ", cmd.c_str());
        dax_serial_command(dev, cmd.c_str());
        std::string reply = read_reply(dev, dd.serial_timeout, wanted(dev, 16), kDrainBytes);
        qor_msg(QOR_MSG_LIB_DEBUG, " <%s>", strip_crlf(reply.c_str()));
        qor_msg(QOR_MSG_LIB_DEBUG, "\n");
    }
}

int send_ascii_list(DaxDev *dev, Dependent *dd, const DaxInitInfo *ei) {
    bool hamamatsu = std::strstr(dd->cameratype, "Hamamatsu") && dev->devid != kFiberOpticId;
    drain(dev, *dd);
    if (dev->dd_p && dev->dd_p->startup_delay > 0) sleep_ms(dev->dd_p->startup_delay);
    qor_msg(QOR_MSG_LIB_INFO, "sending serial init commands to camera....\n");
    if (dax_is_kodak_i(dev) && !kodak_answers(dev)) {
        qor_set_dependent(dev, dd);
        return 0;
    }
    bool delay_set = ei->serial_init_delay != DAX_UNSET;
    int pause = delay_set ? ei->serial_init_delay : kDefaultPauseMs;
    std::vector<std::string> commands;
    bool whole = split_list(ei->serial_init, &commands);
    for (const std::string &cmd : commands) {
        if (is_hex_byte_command(cmd.c_str()) && !delay_set) pause = kHexBytePauseMs;
        send_ascii(dev, *dd, cmd, hamamatsu);
        sleep_ms(pause);
    }
    if (!whole) {
        qor_msg(QOR_MSG_ANY_ERROR, "ERROR: serial command too long\n");
        return -1;
    }
    qor_set_dependent(dev, dd);
    return 0;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool is_hex_digit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// "0102 3" is the bytes 01 02 and then 03: two digits a byte, an odd last digit a byte alone.
std::string hex_run_bytes(const std::string &run) {
    std::string bytes;
    for (size_t i = 0; i < run.size(); i += 2) {
        int v = atoxdigit(run[i]);
        if (i + 1 < run.size()) v = v * 16 + atoxdigit(run[i + 1]);
        bytes += static_cast<char>(v);
    }
    return bytes;
}

// Sends one framed command of hex digit pairs; false (with the sender's message) when it is
// malformed.
enum class Framing { Basler, Duncan };

bool send_framed(DaxDev *dev, const Dependent &dd, const std::string &cmd, Framing framing) {
    if (cmd.size() > kCommandMax) {
        qor_msg(QOR_MSG_ANY_ERROR, "ERROR: serial command too long\n");
        return false;
    }
    // The two senders word their complaints differently; the misspelt one is what a log
    // parser may already look for.
    bool odd = cmd.size() % 2 != 0;
    if (odd || !std::all_of(cmd.begin(), cmd.end(), is_hex_digit)) {
        qor_msg(QOR_MSG_ANY_ERROR, odd && framing == Framing::Basler
                                       ? "serial_binary format string error: odd nibble count\n"
                                       : "serial_binrary format string error: odd nibble count\n");
        return false;
    }
    std::string bytes = hex_run_bytes(cmd);
    const auto *msg = reinterpret_cast<const unsigned char *>(bytes.data());
    int len = static_cast<int>(bytes.size());
    if (framing == Framing::Basler)
        dax_send_basler_frame(dev, msg, len);
    else
        dax_send_duncan_frame(dev, msg, len);
    int avail = dax_serial_wait(dev, dd.serial_timeout, wanted(dev, 128));
    if (avail > 0) read_reply(dev, 0, 0, avail);
    sleep_ms(kFramedPauseMs);
    return true;
}

int send_framed_list(DaxDev *dev, Dependent *dd, const DaxInitInfo *ei, Framing framing) {
    drain(dev, *dd);
    qor_msg(QOR_MSG_LIB_INFO, framing == Framing::Basler
                                  ? "sending Basler A202k framed commands to camera:\n"
                                  : "sending DuncanTech framed commands to camera:\n");
    std::string list = ei->serial_init;
    if (list.empty() || list.back() != ':') list += ':';
    for (size_t from = 0, at; (at = list.find(':', from)) != std::string::npos; from = at + 1)
        if (!send_framed(dev, *dd, list.substr(from, at - from), framing)) return -1;
    qor_set_dependent(dev, dd);
    return 0;
}

} // namespace

extern "C" {

int serial_init(DaxDev *dev, Dependent *dd, DaxInitInfo *ei) {
    if (!dev || !dd || !ei) return -1;
    qor_msg(QOR_MSG_LIB_INFO, "sending serial init....\n");
    if (dd->serial_format == 5) return serial_init_duncan_binary(dev, dd, ei);
    if (dd->serial_format == 4) return serial_init_basler_binary(dev, dd, ei);
    if (dd->serial_format == 1) return serial_init_binary(dev, dd, ei);
    return send_ascii_list(dev, dd, ei);
}

int serial_init_binary(DaxDev *dev, Dependent *dd, DaxInitInfo *ei) {
    if (!dev || !dd || !ei) return -1;
    const char *text = ei->serial_binit ? ei->serial_binit : ei->serial_init;
    dax_serial_wait(dev, dd->serial_timeout, 128);
    std::string run;
    for (size_t i = 0;; ++i) {
        char c = text[i];
        if (is_hex_digit(c)) {
            run += c;
            continue;
        }
        if (c != '\0' && !is_blank(c)) {
            qor_msg(QOR_MSG_CAM_WARN, "serial_binit: hex string format error on buf[%d] ('%c')\n",
                    static_cast<int>(i), c);
            std::printf("%s\n", text);
            return -1;
        }
        if (!run.empty()) {
            std::string bytes = hex_run_bytes(run);
            dax_serial_binary_command(dev, bytes.data(), static_cast<int>(bytes.size()));
            int avail = dax_serial_wait(dev, dd->serial_timeout, 256);
            if (avail > 0) read_reply(dev, 0, 0, avail);
            run.clear();
        }
        if (c == '\0') break;
    }
    qor_set_dependent(dev, dd);
    return 0;
}

int serial_init_basler_binary(DaxDev *dev, Dependent *dd, DaxInitInfo *ei) {
    if (!dev || !dd || !ei) return -1;
    return send_framed_list(dev, dd, ei, Framing::Basler);
}

int serial_init_duncan_binary(DaxDev *dev, Dependent *dd, DaxInitInfo *ei) {
    if (!dev || !dd || !ei) return -1;
    return send_framed_list(dev, dd, ei, Framing::Duncan);
}

} // extern "C"
