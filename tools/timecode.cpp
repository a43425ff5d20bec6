// `dax timecode`: the timecode microcontroller and IRIG time of a board. With no setting it
// shows the time the IRIG registers hold (camera boards), a time packet from the
// microcontroller and, when asked, its firmware version; with one it sends that setting.
// The microcontroller has no command that reports its settings, so what is set is confirmed
// by its acknowledgement, not read back.

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "cli.h"

namespace dax_tool {
namespace {

constexpr uint32_t kCameraBase0 = 0xB1;
constexpr uint32_t kCameraBase1 = 0x71;
constexpr int kPacketStart = 0x82;
constexpr int kTimeFields = 5;
constexpr int kNotMaster = 0x80; // link status: another board drives the link
// Bytes read looking for a time packet: the microcontroller sends one a second, and anything
// queued before it (an answer, an older packet) is skipped.
constexpr int kSearchBytes = 256;

struct Options {
    std::string device;
    std::vector<std::string> setting; // empty: show
    long base = -1;                   // -1: the board's own link
    bool version = false;
    int watch = 0;
};

bool parse_long(const std::string &text, long *value) {
    char *end = nullptr;
    long v = std::strtol(text.c_str(), &end, 0);
    if (text.empty() || *end) return false;
    *value = v;
    return true;
}

bool parse(int argc, char **argv, Options *o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "-v" || a == "--version") {
            o->version = true;
        } else if ((a == "-b" || a == "--base") && i + 1 < argc) {
            if (!parse_long(argv[++i], &o->base) || o->base < 0 || o->base > 0xFF) return false;
        } else if ((a == "-w" || a == "--watch") && i + 1 < argc) {
            long n = 0;
            if (!parse_long(argv[++i], &n) || n < 1 || n > 1000000) return false;
            o->watch = static_cast<int>(n);
        } else if (a.starts_with("-") && a.size() > 1 && !std::isdigit(a[1])) {
            return false;
        } else if (o->device.empty()) {
            o->device = a;
        } else {
            o->setting.push_back(a);
        }
    }
    return !o->device.empty() && o->setting.size() <= 3;
}

bool is_camera_board(QorDev *dev) { return dev->devtype == QOR_FAMILY_DAX; }

// Camera boards carry timecode units on these models only.
bool has_timecode(QorDev *dev) {
    uint32_t id = dev->devid;
    return !is_camera_board(dev) || id == 145 || id == 146 || id == 147 || id >= 158;
}

uint32_t link_base(QorDev *dev, const Options &o) {
    if (o.base >= 0) return static_cast<uint32_t>(o.base);
    if (!is_camera_board(dev)) return 0;
    return dev->channel_no == 0 ? kCameraBase0 : kCameraBase1;
}

std::string utc_text(uint64_t seconds) {
    time_t t = static_cast<time_t>(seconds);
    struct tm parts {};
    char text[64] = "not a time";
    if (gmtime_r(&t, &parts)) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
    return text;
}

void show_registers(QorDev *dev) {
    DaxIrigTime t{};
    dax_irig_get_current(dev, &t);
    dax_irig_process_time(&t);
    std::printf("%-16s %u.%06u s (%s), %u clocks of %u a second\n", "IRIG registers", t.seconds,
                t.clock_rate ? static_cast<unsigned>(uint64_t{t.clocks} * 1000000 / t.clock_rate)
                             : 0u,
                utc_text(t.seconds).c_str(), t.clocks, t.clock_rate);
    std::printf("%-16s 0x%02x (%s%s), %s\n", "IRIG status", t.status,
                (t.status & DAX_IRIG_STATUS_LOCKED) ? "locked" : "no signal",
                (t.status & DAX_IRIG_STATUS_ERROR) ? ", error latched" : "",
                dax_irig_is_slave(dev) ? "slave" : "master");
}

// The next time packet: the output is switched on, and bytes are read to a packet start.
bool show_packet(QorDev *dev) {
    if (qor_set_timecode_enable(dev, 1) != 0) return false;
    for (int i = 0; i < kSearchBytes; ++i) {
        int b = qor_spi_get_byte(dev);
        if (b < 0) break;
        if (b != kPacketStart) continue;
        uint64_t value = qor_spi_get_time_pkt(dev);
        if (value == 0) continue;
        uint32_t w = static_cast<uint32_t>(value);
        if (value >> 56 == kTimeFields)
            std::printf("%-16s day %u of (20)%02u, %02u:%02u:%02u (raw fields)\n", "time packet",
                        w >> 17 & 0x1FF, w >> 26 & 0x3F, w >> 12 & 0x1F, w >> 6 & 0x3F, w & 0x3F);
        else
            std::printf("%-16s %u s (%s)\n", "time packet", w, utc_text(w).c_str());
        return true;
    }
    std::printf("%-16s none received\n", "time packet");
    return false;
}

int show(QorDev *dev, const Options &o, const std::string &name) {
    std::printf("%-16s %s, SPI base 0x%02x\n", "timecode unit", name.c_str(), dev->spi_reg_base);
    bool ok = true;
    if (o.version) {
        int v = qor_get_timecode_version(dev);
        ok = v >= 0;
        if (ok) std::printf("%-16s %d\n", "firmware", v);
    }
    if (is_camera_board(dev)) show_registers(dev);
    ok = show_packet(dev) && ok;
    return ok ? kOk : kFailed;
}

bool on_off(const std::string &text, int *on) {
    if (text != "on" && text != "off") return false;
    *on = text == "on";
    return true;
}

// Sends one setting; kUsage for a setting that is not one.
int send_setting(QorDev *dev, const std::vector<std::string> &s) {
    const std::string &what = s[0];
    int on = 0;
    long n = 0;
    int rc;
    if (what == "enable" && s.size() == 2 && on_off(s[1], &on))
        rc = qor_set_timecode_enable(dev, on);
    else if (what == "raw" && s.size() == 2 && on_off(s[1], &on))
        rc = qor_set_timecode_raw(dev, on);
    else if (what == "offset" && s.size() == 2 && parse_long(s[1], &n) && n >= 0 && n <= 255)
        rc = qor_set_timecode_seconds_offset(dev, static_cast<int>(n));
    else if (what == "year" && s.size() == 2 && s[1] == "off")
        rc = qor_disable_timecode_programmable_year(dev);
    else if (what == "year" && s.size() == 2 && parse_long(s[1], &n) && n > 0 && n < 65536)
        rc = qor_enable_timecode_programmable_year(dev, static_cast<int>(n));
    else if (what == "clock" && s.size() == 3 && (s[1] == "internal" || s[1] == "external") &&
             parse_long(s[2], &n) && n > 0 && n <= 0xFFFFFFFFL)
        rc = qor_set_msp430_clock(dev, s[1] == "external", static_cast<uint32_t>(n));
    else
        return kUsage;
    if (rc != 0) {
        std::fprintf(stderr, "dax timecode: the microcontroller did not take '%s'\n", what.c_str());
        return kFailed;
    }
    std::printf("%s set\n", what.c_str());
    return kOk;
}

} // namespace

int run_timecode(int argc, char **argv) {
    Options o;
    if (!parse(argc, argv, &o)) return kUsage;
    // The library's reports of the link go to both streams; line by line they stay in order.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Handle dev = open_device(o.device);
    if (!dev) {
        std::fprintf(stderr, "dax timecode: cannot open %s\n", o.device.c_str());
        return kFailed;
    }
    if (!has_timecode(dev.get()) && o.base < 0) {
        std::fprintf(stderr, "dax timecode: %s (device id %u) has no timecode unit\n",
                     o.device.c_str(), dev->devid);
        return kFailed;
    }
    dev->spi_reg_base = link_base(dev.get(), o);
    if (qor_spi_get_stat(dev.get()) & kNotMaster)
        std::fprintf(stderr, "dax timecode: %s is not the link's master; it may be read-only\n",
                     o.device.c_str());
    if (o.watch) {
        if (qor_set_timecode_enable(dev.get(), 1) != 0) return kFailed;
        return qor_spi_display_time(dev.get(), o.watch) == 0 ? kOk : kFailed;
    }
    if (!o.setting.empty()) return send_setting(dev.get(), o.setting);
    return show(dev.get(), o, o.device);
}

} // namespace dax_tool
