#include "description.h"

#include <sys/stat.h>

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "camera_models.h"
#include "prom_codes.h"
#include "unit_state.h"

namespace qorsim {
namespace {

std::string_view trim(std::string_view s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string_view::npos) return {};
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// A decimal or 0x-hexadecimal number within [lo, hi].
std::optional<long> parse_number(std::string_view s, long lo, long hi) {
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        base = 16;
    }
    long v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    if (ec != std::errc() || end != s.data() + s.size() || v < lo || v > hi) return std::nullopt;
    return v;
}

std::vector<std::string_view> words(std::string_view s) {
    std::vector<std::string_view> out;
    while (!(s = trim(s)).empty()) {
        size_t n = s.find_first_of(" \t");
        out.push_back(s.substr(0, n));
        s = n == std::string_view::npos ? std::string_view() : s.substr(n);
    }
    return out;
}

bool is_family_name(std::string_view s) {
    if (s.empty() || s.size() > 15) return false;
    for (char c : s)
        if (c < 'a' || c > 'z') return false;
    return true;
}

// "fault: <code> always|once|nth <n> [status]"
std::optional<Fault> parse_fault(std::string_view value, std::string *problem) {
    std::vector<std::string_view> w = words(value);
    Fault f;
    auto code = w.empty() ? std::nullopt : parse_number(w[0], 0, qor::abi::kMaxCode);
    size_t next = 2;
    if (!code || w.size() < 2) {
        *problem = "fault needs a command code and a mode";
        return std::nullopt;
    }
    f.code = static_cast<uint32_t>(*code);
    if (w[1] == "always") {
        f.mode = FaultMode::Always;
    } else if (w[1] == "once") {
        f.mode = FaultMode::Once;
    } else if (w[1] == "nth" && w.size() > 2 && parse_number(w[2], 1, 1L << 30)) {
        f.mode = FaultMode::Nth;
        f.nth = static_cast<uint32_t>(*parse_number(w[2], 1, 1L << 30));
        next = 3;
    } else {
        *problem = "bad fault mode '" + std::string(w[1]) + "' (always, once or nth N)";
        return std::nullopt;
    }
    if (w.size() > next) {
        auto status = parse_number(w[next], -4095, -1);
        if (!status || w.size() > next + 1) {
            *problem = "bad fault status (a negative error number)";
            return std::nullopt;
        }
        f.status = static_cast<int>(*status);
    }
    return f;
}

// "mezzanine: none", "mezzanine: <id 0-15>" or
// "mezzanine: extended <id> <revision> [<word> ...]"
std::optional<MezzanineDescription> parse_mezzanine(std::string_view value, std::string *problem) {
    std::vector<std::string_view> w = words(value);
    MezzanineDescription m;
    if (w.size() == 1 && w[0] == "none") return m;
    if (w.size() == 1) {
        auto id = parse_number(w[0], 0, 15);
        if (!id) {
            *problem = "bad mezzanine id '" + std::string(w[0]) + "' (0 to 15)";
            return std::nullopt;
        }
        m.kind = MezzanineDescription::Kind::Plain;
        m.id = static_cast<uint32_t>(*id);
        return m;
    }
    constexpr size_t kMaxWords = 31; // the header's count covers itself, at most 32 in all
    auto id = w.size() >= 3 ? parse_number(w[1], 0, 0xFFF) : std::nullopt;
    auto rev = w.size() >= 3 ? parse_number(w[2], 0, 0xFF) : std::nullopt;
    if (w[0] != "extended" || !id || !rev || w.size() > 3 + kMaxWords) {
        *problem = "bad mezzanine (none, an id 0 to 15, or extended <id 0-0xfff> <revision "
                   "0-0xff> and at most 31 words)";
        return std::nullopt;
    }
    m.kind = MezzanineDescription::Kind::Extended;
    m.id = static_cast<uint32_t>(*id);
    m.revision = static_cast<uint32_t>(*rev);
    for (size_t i = 3; i < w.size(); ++i) {
        auto word = parse_number(w[i], 0, 0xFFFFFFFFL);
        if (!word) {
            *problem = "bad extended id word '" + std::string(w[i]) + "'";
            return std::nullopt;
        }
        m.words.push_back(static_cast<uint32_t>(*word));
    }
    return m;
}

std::optional<MezzanineDescription::Fault> parse_mezzanine_fault(std::string_view value) {
    if (value == "garble_first") return MezzanineDescription::Fault::GarbleFirst;
    if (value == "garble_all") return MezzanineDescription::Fault::GarbleAll;
    if (value == "needs_select") return MezzanineDescription::Fault::NeedsSelect;
    return std::nullopt;
}

// "serial: <channel> loopback" or "serial: <channel> remote <its channel>"
std::optional<SerialPeerDescription> parse_serial_peer(std::string_view value,
                                                       std::string *problem) {
    std::vector<std::string_view> w = words(value);
    SerialPeerDescription p;
    auto channel = w.empty() ? std::nullopt : parse_number(w[0], 0, kMaxChannels - 1);
    if (channel && w.size() == 2 && w[1] == "loopback") {
        p.channel = static_cast<int>(*channel);
        return p;
    }
    auto remote = w.size() == 3 ? parse_number(w[2], 0, 0x7FFFFFFF) : std::nullopt;
    if (channel && remote && w[1] == "remote") {
        p.channel = static_cast<int>(*channel);
        p.kind = SerialPeerDescription::Kind::RemoteUnit;
        p.remote_channel = static_cast<int>(*remote);
        return p;
    }
    *problem = "bad serial peer (<channel> loopback, or <channel> remote <channel>)";
    return std::nullopt;
}

// The channel number that starts a camera line, and the rest of the line after it.
std::optional<std::pair<int, std::string_view>> camera_channel(std::string_view value) {
    value = trim(value);
    size_t n = value.find_first_of(" \t");
    auto channel = parse_number(value.substr(0, n), 0, kMaxChannels - 1);
    if (!channel) return std::nullopt;
    return std::pair{static_cast<int>(*channel),
                     n == std::string_view::npos ? std::string_view() : trim(value.substr(n))};
}

std::optional<CameraDescription::Kind> camera_kind(std::string_view s) {
    if (s == "ascii") return CameraDescription::Kind::Ascii;
    if (s == "smd") return CameraDescription::Kind::Smd;
    if (s == "basler") return CameraDescription::Kind::Basler;
    if (s == "duncan") return CameraDescription::Kind::Duncan;
    if (s == "specinst") return CameraDescription::Kind::SpecInst;
    return std::nullopt;
}

// "camera_fault: <channel> silent|garble|nak|extra|short|late <ms>"
bool parse_camera_fault(CameraDescription &c, std::string_view rest) {
    using Fault = CameraDescription::Fault;
    static const std::pair<std::string_view, Fault> kSimple[] = {{"silent", Fault::Silent},
                                                                 {"garble", Fault::Garble},
                                                                 {"nak", Fault::Nak},
                                                                 {"extra", Fault::Extra},
                                                                 {"short", Fault::Short}};
    std::vector<std::string_view> w = words(rest);
    for (const auto &[name, fault] : kSimple) {
        if (w.size() == 1 && w[0] == name) {
            c.fault = fault;
            return true;
        }
    }
    auto ms = w.size() == 2 && w[0] == "late" ? parse_number(w[1], 1, 600000) : std::nullopt;
    if (!ms) return false;
    c.fault = Fault::Late;
    c.late_ms = static_cast<int>(*ms);
    return true;
}

// "\xHH" as the byte it names, so that descriptions can give framing bytes; other text as it
// stands.
std::string unescape(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        auto byte = i + 3 < s.size() && s[i] == '\\' && s[i + 1] == 'x'
                        ? parse_number(std::string("0x") + std::string(s.substr(i + 2, 2)), 0, 255)
                        : std::nullopt;
        if (byte) {
            out += static_cast<char>(*byte);
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Words, where a word that starts with a double quote runs to the next one (quotes dropped).
std::optional<std::vector<std::string>> quoted_words(std::string_view s) {
    std::vector<std::string> out;
    while (!(s = trim(s)).empty()) {
        size_t end = s[0] == '"' ? s.find('"', 1) : s.find_first_of(" \t");
        if (s[0] == '"' && end == std::string_view::npos) return std::nullopt;
        if (s[0] == '"') {
            out.emplace_back(s.substr(1, end - 1));
            ++end;
        } else {
            out.emplace_back(s.substr(0, end));
        }
        s = end == std::string_view::npos ? std::string_view() : s.substr(end);
    }
    return out;
}

// "role=<exposure_us|gain|binning>[*<scale>]"
bool parse_role(std::string_view w, AsciiSetting &setting) {
    using Role = AsciiSetting::Role;
    if (!w.starts_with("role=")) return false;
    w.remove_prefix(5);
    size_t star = w.find('*');
    std::string_view name = w.substr(0, star);
    if (star != std::string_view::npos) {
        std::string scale(w.substr(star + 1));
        char *end = nullptr;
        setting.scale = std::strtod(scale.c_str(), &end);
        if (scale.empty() || *end != '\0' || !(setting.scale > 0)) return false;
    }
    setting.role = name == "exposure_us" ? Role::ExposureUs
                   : name == "gain"      ? Role::Gain
                   : name == "binning"   ? Role::Binning
                                         : Role::None;
    return setting.role != Role::None && (setting.role != Role::Binning || setting.scale == 1.0);
}

// "<name> <initial> [<set pattern>] [role=<role>[*<scale>]]"
bool parse_setting(CameraDescription &c, std::string_view rest) {
    auto w = quoted_words(rest);
    if (!w || w->size() < 2 || w->size() > 4) return false;
    AsciiSetting setting{(*w)[0], (*w)[1]};
    for (size_t i = 2; i < w->size(); ++i) {
        const std::string &word = (*w)[i];
        if (word.starts_with("role=")) {
            if (!parse_role(word, setting)) return false;
        } else if (setting.pattern.empty() && setting_pattern_valid(unescape(word))) {
            setting.pattern = unescape(word);
        } else {
            return false;
        }
    }
    c.settings.push_back(setting);
    return true;
}

// One line about a channel's camera, after the line that plugged it in. Returns false with
// *problem set.
bool camera_line(UnitDescription &u, std::string_view keyword, std::string_view value,
                 std::string *problem) {
    auto at = camera_channel(value);
    SerialPeerDescription *peer = at ? u.serial_peer(at->first) : nullptr;
    if (!peer || peer->kind != SerialPeerDescription::Kind::Camera) {
        *problem = "'" + std::string(keyword) +
                   "' needs the number of a channel given a camera "
                   "by an earlier 'camera' line";
        return false;
    }
    CameraDescription &c = peer->camera;
    std::string_view rest = at->second;
    bool ok = !rest.empty();
    if (keyword == "camera_fault") {
        ok = parse_camera_fault(c, rest);
    } else if (keyword == "camera_command") {
        // "<command> = <reply>"; a command whose reply is empty answers the line end alone.
        size_t eq = rest.find(" =");
        ok = eq != std::string_view::npos && eq > 0 &&
             (eq + 2 == rest.size() || rest[eq + 2] == ' ');
        if (ok)
            c.commands.emplace_back(unescape(trim(rest.substr(0, eq))),
                                    unescape(trim(rest.substr(eq + 2))));
    } else if (keyword == "camera_setting") {
        ok = parse_setting(c, rest);
    } else if (keyword == "camera_status") {
        c.status_commands.push_back(unescape(rest));
    } else if (keyword == "camera_framing") {
        ok = rest == "stx" || rest == "cr";
        c.stx_framing = rest == "stx";
    } else if (keyword == "camera_register") {
        std::vector<std::string_view> w = words(rest);
        auto reg = w.size() == 2 ? parse_number(w[0], 0, 0x3F) : std::nullopt;
        auto byte = w.size() == 2 ? parse_number(w[1], 0, 0xFF) : std::nullopt;
        ok = reg && byte;
        if (ok) c.registers.emplace_back(static_cast<int>(*reg), static_cast<int>(*byte));
    } else if (keyword == "camera_error") {
        c.error_reply = unescape(rest);
    } else if (keyword == "camera_ok") {
        c.ok_reply = unescape(rest);
    } else if (keyword == "camera_prefix") {
        c.prefix = unescape(rest);
    } else if (keyword == "camera_baud") {
        auto baud = parse_number(rest, 300, 1000000);
        ok = baud.has_value();
        if (ok) c.baud = static_cast<int>(*baud);
    } else if (keyword == "camera_program") {
        auto bytes = parse_number(rest, 1, 1 << 24);
        ok = bytes.has_value();
        if (ok) c.program_bytes = static_cast<int>(*bytes);
    } else if (keyword == "camera_reply_end") {
        ok = rest == "cr" || rest == "crlf";
        c.crlf = rest == "crlf";
    } else {
        *problem = "unknown keyword '" + std::string(keyword) + "'";
        return false;
    }
    if (!ok) *problem = "bad " + std::string(keyword) + " '" + std::string(value) + "'";
    return ok;
}

// "camera: <channel> ascii|basler|duncan|specinst|smd [<type>]"
bool plug_camera(UnitDescription &u, std::string_view value, std::string *problem) {
    auto at = camera_channel(value);
    std::vector<std::string_view> w = at ? words(at->second) : std::vector<std::string_view>{};
    auto kind = !w.empty() ? camera_kind(w[0]) : std::nullopt;
    auto smd_type = kind == CameraDescription::Kind::Smd && w.size() == 2
                        ? parse_number(w[1], 0, 0xFF)
                        : std::optional<long>(0x11);
    if (!kind || !smd_type || w.size() > (kind == CameraDescription::Kind::Smd ? 2u : 1u)) {
        *problem = "bad camera '" + std::string(value) +
                   "' (<channel> ascii, basler, duncan, specinst, or smd [<type>])";
        return false;
    }
    if (u.serial_peer(at->first)) {
        *problem = "channel " + std::to_string(at->first) + " already has a serial peer";
        return false;
    }
    SerialPeerDescription p;
    p.channel = at->first;
    p.kind = SerialPeerDescription::Kind::Camera;
    p.camera.kind = *kind;
    p.camera.smd_type = static_cast<int>(*smd_type);
    u.serial_peers.push_back(p);
    return true;
}

// "camera_image: <channel> <sensor width> <sensor height>"
bool plug_camera_image(UnitDescription &u, std::string_view value, std::string *problem) {
    std::vector<std::string_view> w = words(value);
    auto channel = w.size() == 3 ? parse_number(w[0], 0, kMaxChannels - 1) : std::nullopt;
    auto width = w.size() == 3 ? parse_number(w[1], 1, 65536) : std::nullopt;
    auto height = w.size() == 3 ? parse_number(w[2], 1, 65536) : std::nullopt;
    if (!channel || !width || !height) {
        *problem = "bad camera_image '" + std::string(value) +
                   "' (<channel> <sensor width 1-65536> <sensor height 1-65536>)";
        return false;
    }
    if (u.camera_image(static_cast<int>(*channel))) {
        *problem = "channel " + std::to_string(*channel) + " already has a camera image";
        return false;
    }
    CameraImageDescription c;
    c.channel = static_cast<int>(*channel);
    c.sensor_width = static_cast<uint32_t>(*width);
    c.sensor_height = static_cast<uint32_t>(*height);
    u.camera_images.push_back(c);
    return true;
}

// "camera_timing: <channel> <pixel clock MHz> <hblank> <vblank> <exposure us>"
bool image_timing(CameraImageDescription &c, const std::vector<std::string_view> &w) {
    if (w.size() != 4) return false;
    auto pclk = parse_number(w[0], 0, 1000);
    auto hb = parse_number(w[1], 0, 1 << 20), vb = parse_number(w[2], 0, 1 << 20);
    auto exposure = parse_number(w[3], 0, 60000000);
    if (!pclk || !hb || !vb || !exposure) return false;
    c.pixel_clock_mhz = static_cast<uint32_t>(*pclk);
    c.hblank = static_cast<uint32_t>(*hb);
    c.vblank = static_cast<uint32_t>(*vb);
    c.exposure_us = static_cast<uint32_t>(*exposure);
    return true;
}

// "camera_trigger: <channel> free|start|external|serial <text>"
bool image_trigger(CameraImageDescription &c, const std::vector<std::string_view> &w) {
    using T = CameraImageDescription::Trigger;
    if (w.size() == 1 && w[0] == "free")
        c.trigger = T::Free;
    else if (w.size() == 1 && w[0] == "start")
        c.trigger = T::Start;
    else if (w.size() == 1 && w[0] == "external")
        c.trigger = T::External;
    else if (w.size() == 2 && w[0] == "serial")
        c.trigger = T::Serial, c.trigger_text = w[1];
    else
        return false;
    return true;
}

// "camera_image_fault: <channel> stop <frame>|drop <every n>|bad_footer <frame>|overrun <frame>"
bool image_fault(CameraImageDescription &c, const std::vector<std::string_view> &w) {
    auto n = w.size() == 2 ? parse_number(w[1], 1, 0x7FFFFFFF) : std::nullopt;
    if (!n) return false;
    if (w[0] == "stop")
        c.faults.stop_after = *n;
    else if (w[0] == "drop" && *n > 1)
        c.faults.drop_every = static_cast<uint32_t>(*n);
    else if (w[0] == "bad_footer")
        c.faults.bad_footer = *n;
    else if (w[0] == "overrun")
        c.faults.overrun_at = *n;
    else
        return false;
    return true;
}

// A line about a channel's camera image, after its camera_image line.
bool camera_image_line(UnitDescription &u, std::string_view keyword, std::string_view value,
                       std::string *problem) {
    auto at = camera_channel(value);
    CameraImageDescription *c = at ? u.camera_image(at->first) : nullptr;
    if (!c) {
        *problem = "'" + std::string(keyword) +
                   "' needs the number of a channel given a camera image by an earlier "
                   "'camera_image' line";
        return false;
    }
    // "camera_readout: <channel> <statement>": the sensor readout, a statement a line.
    if (keyword == "camera_readout") return c->readout.add(at->second, problem);
    std::vector<std::string_view> w = words(at->second);
    bool ok = keyword == "camera_timing"    ? image_timing(*c, w)
              : keyword == "camera_trigger" ? image_trigger(*c, w)
                                            : image_fault(*c, w);
    if (!ok) *problem = "bad " + std::string(keyword) + " '" + std::string(value) + "'";
    return ok;
}

bool is_camera_image_keyword(std::string_view k) {
    return k == "camera_timing" || k == "camera_trigger" || k == "camera_image_fault" ||
           k == "camera_readout";
}

// "strobe: line|one_shot|none"
bool strobe_line(UnitDescription &u, std::string_view value, std::string *problem) {
    using S = UnitDescription::Strobe;
    if (value == "line")
        u.strobe = S::Line;
    else if (value == "one_shot")
        u.strobe = S::OneShot;
    else if (value == "none")
        u.strobe = S::None;
    else {
        *problem = "bad strobe '" + std::string(value) + "' (line, one_shot or none)";
        return false;
    }
    return true;
}

// "prom: <code>", "prom_straps: <0-3>", "prom_chip: <manufacturer> <device>" (an SPI chip:
// "prom_chip: <signature>"), "prom_image: <file>", "prom_fault: stuck_busy".
bool flash_line(UnitDescription &u, std::string_view keyword, std::string_view value,
                std::string *problem) {
    FlashDescription &f = u.flash;
    std::vector<std::string_view> w = words(value);
    if (keyword == "prom") {
        auto code = parse_number(value, 0, qor::prom::kCodeCount - 1);
        if (!code) {
            *problem = "bad prom code '" + std::string(value) + "' (0 to 24)";
            return false;
        }
        const qor::prom::Code &c = qor::prom::kCodes[*code];
        if ((c.type == qor::prom::kTypeF16) != qor::prom::has_f16_port(u.devid)) {
            *problem = "prom code " + std::string(value) +
                       (c.type == qor::prom::kTypeF16
                            ? " needs a board with the 16-bit flash interface (device id 71, "
                              "160, 161 or 162)"
                            : " cannot sit behind this board's 16-bit flash interface");
            return false;
        }
        f.code = static_cast<int>(*code);
        return true;
    }
    if (f.code < 0) {
        *problem = "'" + std::string(keyword) + "' needs an earlier 'prom' line";
        return false;
    }
    if (keyword == "prom_straps") {
        auto straps = parse_number(value, 0, qor::prom::kStrapMask);
        if (!straps) {
            *problem = "bad prom_straps '" + std::string(value) + "' (0 to 3)";
            return false;
        }
        f.straps = static_cast<uint32_t>(*straps);
        return true;
    }
    if (keyword == "prom_chip") {
        auto a = w.empty() ? std::nullopt : parse_number(w[0], 0, 0xFF);
        auto b = w.size() == 2 ? parse_number(w[1], 0, 0xFF) : std::nullopt;
        if (!a || w.size() > 2 || (w.size() == 2 && !b)) {
            *problem = "bad prom_chip '" + std::string(value) +
                       "' (<manufacturer> <device>, or an SPI signature)";
            return false;
        }
        f.manufacturer = b ? static_cast<int>(*a) : -1;
        f.device = static_cast<int>(b ? *b : *a);
        return true;
    }
    if (keyword == "prom_image") {
        struct stat st;
        std::string path(value);
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            *problem = "prom_image '" + path + "' is not a readable file";
            return false;
        }
        f.image = path;
        return true;
    }
    if (keyword == "prom_fault" && value == "stuck_busy") {
        f.stuck_busy = true;
        return true;
    }
    *problem = "bad " + std::string(keyword) + " '" + std::string(value) + "'";
    return false;
}

// "fpga_policy: accept_all | refuse_all | refuse_first <k> | signature <hex bytes>",
// "fpga_personality: <device id>".
bool fpga_line(UnitDescription &u, std::string_view keyword, std::string_view value,
               std::string *problem) {
    using Policy = FpgaPortDescription::Policy;
    FpgaPortDescription &f = u.fpga;
    std::vector<std::string_view> w = words(value);
    if (keyword == "fpga_personality") {
        auto id = parse_number(value, 1, 0xFFFF);
        if (!id) {
            *problem = "bad fpga_personality '" + std::string(value) + "' (a device id 1-0xffff)";
            return false;
        }
        f.personality = static_cast<uint32_t>(*id);
        return true;
    }
    if (keyword != "fpga_policy") {
        *problem = "unknown keyword '" + std::string(keyword) + "'";
        return false;
    }
    auto k =
        w.size() == 2 && w[0] == "refuse_first" ? parse_number(w[1], 1, 1L << 30) : std::nullopt;
    if (w.size() == 1 && (w[0] == "accept_all" || w[0] == "refuse_all")) {
        f.policy = w[0] == "accept_all" ? Policy::AcceptAll : Policy::RefuseAll;
        return true;
    }
    if (k) {
        f.policy = Policy::RefuseFirst;
        f.refuse_first = static_cast<uint32_t>(*k);
        return true;
    }
    if (w.size() == 2 && w[0] == "signature" && w[1].size() % 2 == 0 && w[1].size() <= 64) {
        f.signature.clear();
        for (size_t i = 0; i < w[1].size(); i += 2) {
            auto byte = parse_number("0x" + std::string(w[1].substr(i, 2)), 0, 0xFF);
            if (!byte) break;
            f.signature.push_back(static_cast<uint8_t>(*byte));
        }
        if (!f.signature.empty() && f.signature.size() * 2 == w[1].size()) {
            f.policy = Policy::Signature;
            return true;
        }
    }
    *problem = "bad fpga_policy '" + std::string(value) +
               "' (accept_all, refuse_all, refuse_first <k> or signature <1-32 hex bytes>)";
    return false;
}

// "cable: <simulator> <channel> <grabber> <channel>", boards by name ("dax1 0 dax0 0").
struct CableLine {
    std::string from;
    int from_channel;
    std::string to;
    int to_channel;
};

std::optional<CableLine> parse_cable(std::string_view value, std::string *problem) {
    std::vector<std::string_view> w = words(value);
    auto a = w.size() == 4 ? parse_number(w[1], 0, kMaxChannels - 1) : std::nullopt;
    auto b = w.size() == 4 ? parse_number(w[3], 0, kMaxChannels - 1) : std::nullopt;
    if (!a || !b) {
        *problem = "bad cable '" + std::string(value) +
                   "' (<simulator> <channel> <grabber> <channel>, as dax1 0 dax0 0)";
        return std::nullopt;
    }
    return CableLine{std::string(w[0]), static_cast<int>(*a), std::string(w[2]),
                     static_cast<int>(*b)};
}

class Parser {
  public:
    // Applies one "keyword: value" line; false with *problem set when it is wrong.
    bool line(std::string_view keyword, std::string_view value, std::string *problem) {
        if (keyword == "cable") {
            auto c = parse_cable(value, problem);
            if (c) cables_.push_back(*c);
            return c.has_value();
        }
        if (keyword == "board") {
            if (!is_family_name(value)) {
                *problem = "bad board family '" + std::string(value) + "' (lower-case letters)";
                return false;
            }
            UnitDescription u;
            u.family = value;
            u.number = counts_[u.family]++;
            desc_.units.push_back(u);
            has_id_.push_back(false);
            return true;
        }
        if (desc_.units.empty()) {
            *problem = "'" + std::string(keyword) + "' before the first 'board' line";
            return false;
        }
        return unit_line(desc_.units.back(), keyword, value, problem);
    }

    // Fills in what the lines left to the device id; false when a unit has none.
    bool finish(std::string *problem) {
        for (size_t i = 0; i < desc_.units.size(); ++i) {
            UnitDescription &u = desc_.units[i];
            if (!has_id_[i]) {
                *problem = "board " + u.name() + " has no device_id";
                return false;
            }
            if (u.channels == 0) {
                int n = qor::abi::dma_channels_for_id(u.devid);
                u.channels = n == qor::abi::kChannelsFromProm ? 4 : n;
            }
            for (const SerialPeerDescription &p : u.serial_peers) {
                if (p.channel >= u.channels) {
                    *problem = "board " + u.name() + " has no channel " +
                               std::to_string(p.channel) + " for its serial peer";
                    return false;
                }
            }
            for (const CameraImageDescription &c : u.camera_images) {
                if (c.channel >= u.channels) {
                    *problem = "board " + u.name() + " has no channel " +
                               std::to_string(c.channel) + " for its camera image";
                    return false;
                }
            }
        }
        return connect_cables(problem);
    }

    Description take() { return std::move(desc_); }

  private:
    bool unit_line(UnitDescription &u, std::string_view keyword, std::string_view value,
                   std::string *problem) {
        if (keyword == "device_id") {
            auto id = parse_number(value, 0, 0xFFFF);
            if (!id) {
                *problem = "bad device id '" + std::string(value) + "'";
                return false;
            }
            u.devid = static_cast<uint32_t>(*id);
            has_id_.back() = true;
            return true;
        }
        if (keyword == "channels") {
            auto n = parse_number(value, 1, kMaxChannelsPerBoard);
            if (!n) {
                *problem = "bad channel count '" + std::string(value) + "'";
                return false;
            }
            u.channels = static_cast<int>(*n);
            return true;
        }
        if (keyword == "mezzanine") {
            auto m = parse_mezzanine(value, problem);
            if (!m) return false;
            u.mezzanine = *m;
            return true;
        }
        if (keyword == "mezzanine_fault") {
            auto f = parse_mezzanine_fault(value);
            if (!f || u.mezzanine.kind != MezzanineDescription::Kind::Extended) {
                *problem = "bad mezzanine_fault '" + std::string(value) +
                           "' (garble_first, garble_all or needs_select, after an extended "
                           "mezzanine)";
                return false;
            }
            u.mezzanine.fault = *f;
            return true;
        }
        if (keyword == "serial") {
            auto p = parse_serial_peer(value, problem);
            if (!p) return false;
            u.serial_peers.push_back(*p);
            return true;
        }
        if (is_peripheral_keyword(keyword))
            return peripheral_line(u.periph, keyword, value, problem);
        if (keyword == "camera") return plug_camera(u, value, problem);
        if (keyword == "camera_image") return plug_camera_image(u, value, problem);
        if (is_camera_image_keyword(keyword)) return camera_image_line(u, keyword, value, problem);
        if (keyword.starts_with("camera_")) return camera_line(u, keyword, value, problem);
        if (keyword == "baud_register") {
            if (value != "missing" && value != "present") {
                *problem = "bad baud_register '" + std::string(value) + "' (missing or present)";
                return false;
            }
            u.baud_register_missing = value == "missing";
            return true;
        }
        if (keyword == "interface_revision") {
            auto n = parse_number(value, 0, 255);
            if (!n) {
                *problem = "bad interface_revision '" + std::string(value) + "' (0 to 255)";
                return false;
            }
            u.interface_revision = static_cast<uint32_t>(*n);
            return true;
        }
        if (keyword == "register_window") {
            if (value != "wraps" && value != "full") {
                *problem = "bad register_window '" + std::string(value) + "' (wraps or full)";
                return false;
            }
            u.register_window_wraps = value == "wraps";
            return true;
        }
        if (keyword == "serial_transmit_space") {
            auto n = parse_number(value, 1, 65536);
            if (!n) {
                *problem = "bad serial_transmit_space '" + std::string(value) + "' (1 to 65536)";
                return false;
            }
            u.serial_transmit_space = static_cast<size_t>(*n);
            return true;
        }
        if (keyword == "strobe") return strobe_line(u, value, problem);
        if (keyword == "pci_config") {
            if (value != "locked" && value != "normal") {
                *problem = "bad pci_config '" + std::string(value) + "' (locked or normal)";
                return false;
            }
            u.pci_config_locked = value == "locked";
            return true;
        }
        if (keyword.starts_with("prom")) return flash_line(u, keyword, value, problem);
        if (keyword.starts_with("fpga_")) return fpga_line(u, keyword, value, problem);
        if (keyword.starts_with("timecode_") || keyword.starts_with("irig_"))
            return timecode_line(u, keyword, value, problem);
        if (keyword == "fault") {
            auto f = parse_fault(value, problem);
            if (!f) return false;
            f->board = u.name();
            u.faults.push_back(*f);
            return true;
        }
        *problem = "unknown keyword '" + std::string(keyword) + "'";
        return false;
    }

    UnitDescription *unit_named(const std::string &name) {
        for (UnitDescription &u : desc_.units)
            if (u.name() == name) return &u;
        return nullptr;
    }

    // A cable runs from a simulator's channel to a grabber's channel without a camera image of
    // its own; each end takes one cable.
    bool connect_cables(std::string *problem) {
        for (const CableLine &c : cables_) {
            UnitDescription *from = unit_named(c.from), *to = unit_named(c.to);
            std::string what = "cable " + c.from + " " + std::to_string(c.from_channel) + " " +
                               c.to + " " + std::to_string(c.to_channel);
            if (!from || !to || c.from_channel >= from->channels || c.to_channel >= to->channels) {
                *problem = what + ": no such board or channel";
                return false;
            }
            if (!is_simulator_id(from->devid) || is_simulator_id(to->devid)) {
                *problem = what + ": a cable runs from a Camera Link simulator to a grabber";
                return false;
            }
            if (from->cable_out(c.from_channel) || to->cable_in(c.to_channel) ||
                to->camera_image(c.to_channel)) {
                *problem = what + ": an end already has a cable or a camera image";
                return false;
            }
            std::string name = c.from + "_" + std::to_string(c.from_channel);
            from->cables_out.push_back({c.from_channel, name});
            to->cables_in.push_back({c.to_channel, name});
        }
        return true;
    }

    static bool is_simulator_id(uint32_t devid) { return devid == 74 || devid == 155; }

    static constexpr long kMaxChannelsPerBoard = 34;
    std::vector<CableLine> cables_;
    Description desc_;
    std::map<std::string, int> counts_;
    std::vector<bool> has_id_; // per unit: a device_id line was seen
};

} // namespace

std::optional<Description> parse_description(std::string_view text, const std::string &source,
                                             std::string *error) {
    Parser parser;
    std::string problem;
    int number = 0;
    while (!text.empty()) {
        size_t nl = text.find('\n');
        std::string_view raw = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        ++number;
        std::string_view line = trim(raw.substr(0, raw.find('#')));
        if (line.empty()) continue;
        size_t colon = line.find(':');
        bool ok = colon != std::string_view::npos;
        if (!ok)
            problem = "expected 'keyword: value'";
        else
            ok = parser.line(trim(line.substr(0, colon)), trim(line.substr(colon + 1)), &problem);
        if (!ok) {
            *error = source + ":" + std::to_string(number) + ": " + problem;
            return std::nullopt;
        }
    }
    if (!parser.finish(&problem)) {
        *error = source + ": " + problem;
        return std::nullopt;
    }
    return parser.take();
}

std::optional<std::string> selected_text(const std::string &selection) {
    if (auto preset = preset_text(selection)) return std::string(*preset);
    struct stat st;
    if (::stat(selection.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    std::ifstream in(selection, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace qorsim
