// `dax serial`: sends a command (or each line of standard input) to the camera of a unit and
// channel, with the channel's prefix and terminator or as hexadecimal bytes, and prints what
// the camera answers, as text or hex. It can set the line's rate first; the board keeps it.
// Or it sends a camera file's serial initialisation, as channel initialisation would.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli.h"

namespace dax_tool {
namespace {

constexpr int kReplyMax = 2048;
// Once a reply has begun, a camera that stays quiet this long has finished it.
constexpr int kReplyGapMs = 50;

struct Options {
    std::string device;
    std::vector<std::string> commands;
    bool hex_command = false;
    bool hex_reply = false;
    int timeout_ms = 1000;
    int baud = 0;          // 0: the rate the line runs at already
    std::string init_file; // send this camera file's serial initialisation
};

bool parse(int argc, char **argv, Options *o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "-x" || a == "--hex") {
            o->hex_command = true;
        } else if (a == "-r" || a == "--hex-reply") {
            o->hex_reply = true;
        } else if ((a == "-t" || a == "--timeout") && i + 1 < argc) {
            char *end = nullptr;
            long ms = std::strtol(argv[++i], &end, 10);
            if (*end || ms <= 0 || ms > 3600000) return false;
            o->timeout_ms = static_cast<int>(ms);
        } else if ((a == "-b" || a == "--baud") && i + 1 < argc) {
            char *end = nullptr;
            long baud = std::strtol(argv[++i], &end, 10);
            if (*end || baud <= 0 || baud > 1000000) return false;
            o->baud = static_cast<int>(baud);
        } else if ((a == "-i" || a == "--init") && i + 1 < argc) {
            o->init_file = argv[++i];
        } else if (a.starts_with("-")) {
            return false;
        } else if (o->device.empty()) {
            o->device = a;
        } else {
            o->commands.push_back(a);
        }
    }
    size_t commands_allowed = o->init_file.empty() ? 1 : 0;
    return !o->device.empty() && o->commands.size() <= commands_allowed;
}

// "02 a6 03" or "02a603": the bytes, or false for text that is not pairs of hex digits.
bool hex_bytes(const std::string &text, std::string *out) {
    std::string digits;
    for (char c : text)
        if (c != ' ' && c != '\t') digits += c;
    if (digits.empty() || digits.size() % 2) return false;
    for (size_t i = 0; i < digits.size(); i += 2) {
        char *end = nullptr;
        std::string pair = digits.substr(i, 2);
        long v = std::strtol(pair.c_str(), &end, 16);
        if (*end) return false;
        *out += static_cast<char>(v);
    }
    return true;
}

// Everything the camera sends until it pauses, after waiting up to timeout_ms for the start.
std::string collect_reply(QorDev *dev, int timeout_ms) {
    std::string reply;
    char buf[kReplyMax + 1];
    int wait = timeout_ms;
    while (reply.size() < kReplyMax && dax_serial_wait(dev, wait, kReplyMax) > 0) {
        int n = dax_serial_read(dev, buf, static_cast<int>(kReplyMax - reply.size()));
        if (n <= 0) break;
        reply.append(buf, static_cast<size_t>(n));
        wait = kReplyGapMs;
    }
    return reply;
}

void print_reply(const std::string &reply, bool hex) {
    if (hex) {
        for (size_t i = 0; i < reply.size(); ++i)
            std::printf("%s%02x", i ? " " : "", static_cast<unsigned char>(reply[i]));
        std::printf("\n");
        return;
    }
    std::string text;
    for (size_t i = 0; i < reply.size(); ++i) {
        if (reply[i] == '\r') {
            text += '\n';
            if (i + 1 < reply.size() && reply[i + 1] == '\n') ++i;
        } else {
            text += reply[i];
        }
    }
    if (text.empty() || text.back() != '\n') text += '\n';
    std::fputs(text.c_str(), stdout);
}

// One exchange; false when the command could not be sent or nothing came back.
bool exchange(QorDev *dev, const std::string &command, const Options &o) {
    std::string bytes;
    if (o.hex_command && !hex_bytes(command, &bytes)) {
        std::fprintf(stderr, "dax serial: '%s' is not hexadecimal bytes\n", command.c_str());
        return false;
    }
    int sent = o.hex_command
                   ? dax_serial_binary_command(dev, bytes.data(), static_cast<int>(bytes.size()))
                   : dax_serial_command(dev, command.c_str());
    if (sent != 0) {
        std::fprintf(stderr, "dax serial: sending '%s' failed\n", command.c_str());
        return false;
    }
    std::string reply = collect_reply(dev, o.timeout_ms);
    if (reply.empty()) {
        std::fprintf(stderr, "dax serial: no reply to '%s' within %d ms\n", command.c_str(),
                     o.timeout_ms);
        return false;
    }
    print_reply(reply, o.hex_reply);
    std::fflush(stdout);
    return true;
}

// The channel with the record its last initialisation stored; a channel never initialised
// (no image size in its record) talks as a camera file starts out: no prefix, CR terminator.
Channel open_serial_channel(const std::string &text) {
    Channel dev = open_channel(text, true);
    if (dev && dev->dd_p->width == 0 && dev->dd_p->height == 0) {
        // The interface revision is the board's, which the open found; the defaults lack it.
        int xilinx_rev = dev->dd_p->xilinx_rev;
        dax_dep_set_default(dev->dd_p);
        dev->dd_p->xilinx_rev = xilinx_rev;
    }
    return dev;
}

// Sends the camera file's serial initialisation with the file's own serial settings (prefix,
// terminator, format, reply timeout, rate), as channel initialisation does. Only the camera
// changes: the channel's stored record is put back afterwards, since the board's registers
// were not set up from this file.
bool send_camera_init(DaxDev *dev, const std::string &path) {
    Dependent stored = *dev->dd_p;
    Dependent file{};
    DaxInitInfo ei{};
    if (dax_readcfg(path.c_str(), &file, &ei) != 0) {
        std::fprintf(stderr, "dax serial: cannot read the camera file %s\n", path.c_str());
        return false;
    }
    file.xilinx_rev = stored.xilinx_rev;
    check_terminator(file.serial_term);
    *dev->dd_p = file;
    if (file.serial_baud > 0 && file.serial_baud != DAX_UNSET) dax_set_baud(dev, file.serial_baud);
    bool sent = true;
    if (ei.serial_init[0] == '\0') {
        std::printf("%s has no serial initialisation\n", path.c_str());
    } else {
        sent = serial_init(dev, dev->dd_p, &ei) == 0;
        std::printf("serial initialisation of %s %s\n", path.c_str(),
                    sent ? "sent" : "stopped at a malformed command");
    }
    *dev->dd_p = stored;
    qor_set_dependent(dev, dev->dd_p);
    return sent;
}

} // namespace

int run_serial(int argc, char **argv) {
    Options o;
    if (!parse(argc, argv, &o)) return kUsage;
    Channel dev = open_serial_channel(o.device);
    if (!dev) {
        std::fprintf(stderr, "dax serial: cannot open %s\n", o.device.c_str());
        return kFailed;
    }
    if (o.baud && dax_set_baud(dev.get(), o.baud) != 0) {
        std::fprintf(stderr, "dax serial: %s cannot run its line at %d baud\n", o.device.c_str(),
                     o.baud);
        return kFailed;
    }
    if (!o.init_file.empty()) return send_camera_init(dev.get(), o.init_file) ? kOk : kFailed;
    // An ASCII reply ends at a CR: the first wait ends there instead of at the timeout. Hex
    // replies have no end character, so their first wait runs the whole timeout.
    dax_set_waitchar(dev.get(), o.hex_command ? 0 : 1, '\r');
    bool all_answered = true;
    if (!o.commands.empty()) {
        all_answered = exchange(dev.get(), o.commands[0], o);
    } else {
        for (std::string line; std::getline(std::cin, line);)
            if (!line.empty()) all_answered = exchange(dev.get(), line, o) && all_answered;
    }
    return all_answered ? kOk : kFailed;
}

} // namespace dax_tool
