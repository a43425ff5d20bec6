// `dax twowire`: read or write byte registers of a two-wire device, on a hand-driven bus or
// through the serial device controller. `dax clock`: show or set a board's output clock, from
// the synthesizer its model carries.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli.h"

namespace dax_tool {
namespace {

// A number in any C base ("0x50", "80"), within [low, high].
bool number(const std::string &text, long low, long high, long *out) {
    char *end = nullptr;
    long v = std::strtol(text.c_str(), &end, 0);
    if (text.empty() || *end != '\0' || v < low || v > high) return false;
    *out = v;
    return true;
}

// A frequency in Hz, with an optional k, M or G (and an optional "Hz"): "40M", "12.5kHz".
bool frequency(const std::string &text, double *hz) {
    char *end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    std::string unit = end;
    if (unit.size() >= 2 && unit.substr(unit.size() - 2) == "Hz") unit.resize(unit.size() - 2);
    double scale = unit.empty() ? 1 : unit == "k" ? 1e3 : unit == "M" ? 1e6 : unit == "G" ? 1e9 : 0;
    if (end == text.c_str() || scale == 0 || !(v > 0)) return false;
    *hz = v * scale;
    return true;
}

struct TwoWireOptions {
    bool controller = false; // -c BASE: through the serial device controller at BASE
    long base = 0;
    long count = 1;
    std::vector<std::string> words; // DEVICE, BUS or SELECT, [ADDRESS,] REG, [VALUE]
};

bool parse_two_wire(int argc, char **argv, TwoWireOptions *o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if ((a == "-c" || a == "--controller") && i + 1 < argc) {
            o->controller = true;
            if (!number(argv[++i], 0, 0xFC, &o->base)) return false;
        } else if ((a == "-n" || a == "--count") && i + 1 < argc) {
            if (!number(argv[++i], 1, 256, &o->count)) return false;
        } else if (a.starts_with("-") && a.size() > 1) {
            return false;
        } else {
            o->words.push_back(a);
        }
    }
    size_t needed = o->controller ? 3 : 4;
    return o->words.size() == needed || o->words.size() == needed + 1;
}

void print_bytes(long first, const std::vector<uint8_t> &bytes) {
    for (size_t i = 0; i < bytes.size(); ++i)
        std::printf("%02lx: %02x\n", (first + static_cast<long>(i)) & 0xFF, bytes[i]);
}

int through_controller(QorDev *dev, const TwoWireOptions &o, long select, long reg,
                       const long *value) {
    uint32_t base = 0x01010000u + static_cast<uint32_t>(o.base);
    if (value) {
        if (qor_serial_dev_reg_write(dev, base, static_cast<int>(select), static_cast<int>(reg),
                                     static_cast<int>(*value)) < 0)
            return kFailed;
        // The write finishes in the background; a read waits for it and shows what it left.
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(o.count));
    if (qor_serial_dev_reg_read_block(dev, base, static_cast<int>(select), static_cast<int>(reg),
                                      static_cast<int>(o.count), bytes.data()) < 0)
        return kFailed;
    print_bytes(reg, bytes);
    return kOk;
}

int on_bus(QorDev *dev, const TwoWireOptions &o, long bus_number, long address, long reg,
           const long *value) {
    const QorTwoWire *bus = qor_open_two_wire(dev, static_cast<int>(bus_number));
    if (value && qor_two_wire_write_byte(dev, bus, static_cast<int>(address), static_cast<int>(reg),
                                         static_cast<int>(*value)) != 0)
        return kFailed;
    std::vector<uint8_t> bytes(static_cast<size_t>(o.count));
    if (qor_two_wire_read(dev, bus, static_cast<int>(address), static_cast<int>(reg),
                          static_cast<int>(o.count), bytes.data()) != o.count)
        return kFailed;
    print_bytes(reg, bytes);
    return kOk;
}

// The Camera Link simulator board's Si570 sits behind its serial device controller at offset
// 0x70, device select 0.
constexpr uint32_t kSimulatorBoard = 155;
constexpr uint32_t kSi570Base = 0x70;
constexpr int kSi570Select = 0;
// A board whose PROM has part type 14 carries the 125 MHz part; the others the 100 MHz one.
constexpr int kPart125 = 14;

// The boards that carry an AV9110 with the FPGA dividers after it.
bool has_av9110(uint32_t id) {
    static const uint32_t kIds[] = {17, 18, 19,  22,  33,  34,  35,  37,  38,  39,
                                    58, 59, 64,  65,  68,  69,  70,  71,  78,  80,
                                    81, 96, 150, 151, 152, 154, 156, 160, 161, 162};
    for (uint32_t k : kIds)
        if (k == id) return true;
    return false;
}

struct ClockOptions {
    double nominal = 0; // Hz; 0: by the board's PROM
    std::string device;
    std::string target;
};

bool parse_clock(int argc, char **argv, ClockOptions *o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if ((a == "-n" || a == "--nominal") && i + 1 < argc) {
            if (!frequency(argv[++i], &o->nominal)) return false;
        } else if (a.starts_with("-")) {
            return false;
        } else if (o->device.empty()) {
            o->device = a;
        } else if (o->target.empty()) {
            o->target = a;
        } else {
            return false;
        }
    }
    return !o->device.empty();
}

int si570_clock(QorDev *dev, const ClockOptions &o, const double *target) {
    double nominal = o.nominal;
    if (nominal == 0) nominal = qor_flash_prom_detect(dev, nullptr) == kPart125 ? 125e6 : 100e6;
    if (target && qor_si570_set_clock(dev, kSi570Base, kSi570Select, nullptr, nominal, *target) < 0)
        return kFailed;
    QorSi570Regs regs;
    double hz = qor_si570_get_clock(dev, kSi570Base, kSi570Select, &regs, nominal);
    if (hz <= 0) return kFailed;
    std::printf("%s: Si570 %s %.6f MHz (HS_DIV %d, N1 %d, RFREQ %.9f)\n", o.device.c_str(),
                target ? "set to" : "at", hz / 1e6, regs.hs_div + 4, regs.n1 + 1,
                qor_si570_rfreq(static_cast<uint32_t>(regs.rfreq_int),
                                static_cast<uint32_t>(regs.rfreq_frac)));
    return kOk;
}

int av9110_clock(QorDev *dev, const ClockOptions &o, const double *target) {
    if (!target) {
        std::fprintf(stderr,
                     "dax clock: an AV9110 cannot be read back; set it with dax clock %s "
                     "FREQUENCY\n",
                     o.device.c_str());
        return kFailed;
    }
    QorPllSettings s{};
    double hz = qor_find_vco_frequency(dev, &s, 0, *target, 0);
    if (hz <= 0) {
        std::fprintf(stderr, "dax clock: no AV9110 setting comes near %g Hz\n", *target);
        return kFailed;
    }
    // The reference the search chose for the board, recovered from the setting it found.
    double xtal = hz * s.m * s.r * s.h * 2.0 * s.l * s.x / (s.v * s.n);
    qor_set_pll_clock(dev, std::round(xtal), &s, 0);
    std::printf("%s: AV9110 set to %.6f MHz (M %d, N %d, V %d, R %d; FPGA H %d, L %d, X %d)\n",
                o.device.c_str(), hz / 1e6, s.m, s.n, s.v, s.r, s.h, s.l, s.x);
    return kOk;
}

} // namespace

int run_twowire(int argc, char **argv) {
    TwoWireOptions o;
    if (!parse_two_wire(argc, argv, &o)) return kUsage;
    const std::vector<std::string> &w = o.words;
    long first = 0, address = 0, reg = 0, value = 0;
    size_t at = o.controller ? 2 : 3;
    bool ok = number(w[1], 0, o.controller ? 0xFF : 4, &first) &&
              (o.controller || number(w[2], 0, 0x7F, &address)) && number(w[at], 0, 0xFF, &reg);
    bool writes = w.size() > at + 1;
    if (!ok || (writes && !number(w[at + 1], 0, 0xFF, &value))) return kUsage;
    Handle dev = open_device(w[0]);
    if (!dev) return kFailed;
    const long *v = writes ? &value : nullptr;
    return o.controller ? through_controller(dev.get(), o, first, reg, v)
                        : on_bus(dev.get(), o, first, address, reg, v);
}

int run_clock(int argc, char **argv) {
    ClockOptions o;
    if (!parse_clock(argc, argv, &o)) return kUsage;
    double target = 0;
    if (!o.target.empty() && !frequency(o.target, &target)) return kUsage;
    Handle dev = open_device(o.device);
    if (!dev) return kFailed;
    const double *t = o.target.empty() ? nullptr : &target;
    if (dev->devid == kSimulatorBoard) return si570_clock(dev.get(), o, t);
    if (has_av9110(dev->devid)) return av9110_clock(dev.get(), o, t);
    std::fprintf(stderr, "dax clock: %s (device id %u) has no clock synthesizer dax knows\n",
                 o.device.c_str(), static_cast<unsigned>(dev->devid));
    return kFailed;
}

} // namespace dax_tool
