// Description lines for the board's peripherals:
//   "two_wire: <bus 0-3> <address> eeprom|registers|si570 [<value>]"
//   "serial_device: <base> <select> eeprom|registers|si570 [<value>]"
//   "serial_device: <base> <select> two_wire <bus> <address>"  (a device already on a bus)
//   "two_wire_fault: <bus> <address> no_ack|stretch <samples>|hold <pulses>"
//   "two_wire_fault: <bus> sda_stuck"
//   "clock: av9110 [<crystal MHz>]" or "clock: none"
// An EEPROM's value is its board-type byte, an Si570's its nominal frequency in MHz.

#include <cerrno>
#include <cstdlib>
#include <set>
#include <string>

#include "description.h"
#include "unit_state.h"

namespace qorsim {
namespace {

using Device = TwoWireDeviceDescription;

// The pieces are views into the caller's text, so that text must outlive them. Runs of spaces and
// tabs count as one separator, and a blank text gives an empty list, which is why the line
// handlers check the word count before indexing.
std::vector<std::string_view> split(std::string_view s) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < s.size()) {
        size_t b = s.find_first_not_of(" \t", i);
        if (b == std::string_view::npos) break;
        size_t e = s.find_first_of(" \t", b);
        if (e == std::string_view::npos) e = s.size();
        out.push_back(s.substr(b, e - b));
        i = e;
    }
    return out;
}

// Base 0 lets strtol take decimal, 0x hexadecimal and leading-zero octal, so "0x50" is 80 and
// "010" is 8. The whole word must be used up, and both limits are inclusive.
std::optional<long> number(std::string_view text, long low, long high) {
    std::string s(text);
    char *end = nullptr;
    // strtol sets errno on overflow but never clears it, so a value left by an earlier call would
    // reject a good number.
    errno = 0;
    long v = std::strtol(s.c_str(), &end, 0);
    // An empty text needs its own test: strtol stops at the terminator and returns 0, which would
    // otherwise pass as a number.
    if (s.empty() || *end != '\0' || errno != 0 || v < low || v > high) return std::nullopt;
    return v;
}

std::optional<double> megahertz(std::string_view text) {
    std::string s(text);
    char *end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    // Written as a negated range so that "nan", which strtod accepts, fails too: both comparisons
    // are false for it.
    if (s.empty() || *end != '\0' || !(v > 0.0 && v <= 2000.0)) return std::nullopt;
    return v;
}

std::optional<Device::Kind> kind_named(std::string_view name) {
    if (name == "eeprom") return Device::Kind::Eeprom;
    if (name == "registers") return Device::Kind::Registers;
    if (name == "si570") return Device::Kind::Si570;
    return std::nullopt;
}

// The kind and its optional value from words[first] on.
bool kind_and_value(Device &d, const std::vector<std::string_view> &w, size_t first) {
    // Takes one or two words from `first` and refuses more. The kind is stored before the value is
    // checked, so after a false return `d` may be half filled and callers must drop it.
    auto kind = w.size() > first ? kind_named(w[first]) : std::nullopt;
    if (!kind || w.size() > first + 2) return false;
    d.kind = *kind;
    if (w.size() == first + 1) return true;
    if (d.kind == Device::Kind::Si570) {
        auto mhz = megahertz(w[first + 1]);
        if (!mhz || *mhz < 10.0 || *mhz > 1400.0) return false;
        // Kept in whole hertz, the half rounding to nearest: "156.25" becomes 156250000. The 1400
        // MHz limit keeps the result within 32 bits.
        d.value = static_cast<uint32_t>(*mhz * 1e6 + 0.5);
        return true;
    }
    auto v = number(w[first + 1], 0, 0xFF);
    if (!v) return false;
    d.value = static_cast<uint32_t>(*v);
    return true;
}

// Bus numbers are compared as written, with no pairing of 0 and 2. The pointer goes into the
// vector, so adding a device may invalidate it.
Device *on_bus(PeripheralDescription &p, long bus, long address) {
    for (Device &d : p.devices)
        if (d.bus == bus && d.address == static_cast<uint32_t>(address)) return &d;
    return nullptr;
}

bool room(const PeripheralDescription &p, std::string *problem) {
    if (p.devices.size() < static_cast<size_t>(kTwoWireDevices)) return true;
    *problem = "a board carries at most " + std::to_string(kTwoWireDevices) + " two-wire devices";
    return false;
}

// Everything is checked before the device is appended, so a refused line leaves the description as
// it was.
bool two_wire_line(PeripheralDescription &p, const std::vector<std::string_view> &w,
                   std::string *problem) {
    auto bus = w.size() >= 3 ? number(w[0], 0, 3) : std::nullopt;
    auto address = w.size() >= 3 ? number(w[1], 0, 0x7F) : std::nullopt;
    Device d;
    if (!bus || !address || !kind_and_value(d, w, 2)) {
        *problem = "bad two_wire (<bus 0-3> <address 0-0x7f> eeprom|registers|si570 [<value>])";
        return false;
    }
    // Buses 0 and 2 are one pair of lines.
    long pair_bus = *bus == 2 ? 0 : *bus;
    // For bus 0 or 2 this looks under both numbers, since either may have been used for the shared
    // lines. For bus 1 or 3 the second lookup merely repeats the first.
    if (on_bus(p, pair_bus, *address) || on_bus(p, pair_bus == 0 ? 2 : pair_bus, *address)) {
        *problem = "bus " + std::to_string(*bus) + " already has a device at that address";
        return false;
    }
    if (!room(p, problem)) return false;
    d.bus = static_cast<int>(*bus);
    d.address = static_cast<uint32_t>(*address);
    p.devices.push_back(d);
    return true;
}

// Attaches a device to a controller, either one an earlier two_wire line made or a fresh one
// created here. "0x70 0 si570" takes the second way, with base 0x70 and select 0.
bool serial_device_line(PeripheralDescription &p, const std::vector<std::string_view> &w,
                        std::string *problem) {
    auto base = w.size() >= 3 ? number(w[0], 0, 0xFC) : std::nullopt;
    auto select = w.size() >= 3 ? number(w[1], 0, 0xFF) : std::nullopt;
    const char *usage = "bad serial_device (<base 0-0xfc> <select> eeprom|registers|si570 "
                        "[<value>], or <base> <select> two_wire <bus> <address>)";
    if (!base || !select) {
        *problem = usage;
        return false;
    }
    for (const Device &d : p.devices)
        if (d.controller == *base && d.select == static_cast<uint32_t>(*select)) {
            *problem = "that controller already has a device at that select value";
            return false;
        }
    // The set starts with the new base, so a further device on a known controller adds nothing to
    // the count; only a new base can pass the limit. A negative controller marks a device that has
    // none.
    std::set<int> bases{static_cast<int>(*base)};
    for (const Device &d : p.devices)
        if (d.controller >= 0) bases.insert(d.controller);
    if (bases.size() > static_cast<size_t>(kSerialDevControllers)) {
        *problem = "a board has at most " + std::to_string(kSerialDevControllers) +
                   " serial device controllers";
        return false;
    }
    Device *d = nullptr;
    Device fresh;
    // With any other word count "two_wire" falls through to kind_and_value, which knows no such
    // kind, and the line ends in the usage message.
    if (w[2] == "two_wire" && w.size() == 5) {
        auto bus = number(w[3], 0, 3);
        auto address = number(w[4], 0, 0x7F);
        d = bus && address ? on_bus(p, *bus, *address) : nullptr;
        if (!d) {
            *problem = "serial_device names no device given by an earlier two_wire line";
            return false;
        }
    } else if (kind_and_value(fresh, w, 2)) {
        // Only this branch adds a device, so only it needs room; the pointer is taken after the
        // push, which may move the vector's storage.
        if (!room(p, problem)) return false;
        p.devices.push_back(fresh);
        d = &p.devices.back();
    } else {
        *problem = usage;
        return false;
    }
    d->controller = static_cast<int>(*base);
    d->select = static_cast<uint32_t>(*select);
    return true;
}

// Faults gather on the device over several lines, each setting its own field, so one device can
// both stretch and hold.
bool fault_line(PeripheralDescription &p, const std::vector<std::string_view> &w,
                std::string *problem) {
    auto bus = w.empty() ? std::nullopt : number(w[0], 0, 3);
    if (bus && w.size() == 2 && w[1] == "sda_stuck") {
        p.sda_stuck[*bus] = true;
        // One pair of lines serves both numbers, so a stuck data line must show under either.
        if (*bus == 0 || *bus == 2) p.sda_stuck[0] = p.sda_stuck[2] = true;
        return true;
    }
    auto address = w.size() >= 3 ? number(w[1], 0, 0x7F) : std::nullopt;
    Device *d = bus && address ? on_bus(p, *bus, *address) : nullptr;
    // A count of 0 is refused, and no_ack takes no count, so each form has exactly one length.
    auto count = w.size() == 4 ? number(w[3], 1, 100000) : std::nullopt;
    if (d && w.size() == 3 && w[2] == "no_ack") {
        d->no_ack = true;
        return true;
    }
    if (d && count && w[2] == "stretch") {
        d->stretch = static_cast<uint32_t>(*count);
        return true;
    }
    if (d && count && w[2] == "hold") {
        d->hold = static_cast<uint32_t>(*count);
        return true;
    }
    *problem = "bad two_wire_fault (<bus> sda_stuck, or <bus> <address> no_ack|stretch "
               "<samples>|hold <pulses> for a device given by an earlier two_wire line)";
    return false;
}

bool clock_line(PeripheralDescription &p, const std::vector<std::string_view> &w,
                std::string *problem) {
    if (w.size() == 1 && w[0] == "none") {
        p.av9110 = PeripheralDescription::Av9110::Absent;
        return true;
    }
    auto mhz = w.size() == 2 ? megahertz(w[1]) : std::nullopt;
    // megahertz alone would let through up to 2000, hence the tighter limit here. A malformed
    // crystal value leaves `mhz` empty and fails the line.
    if (!w.empty() && w[0] == "av9110" && (w.size() == 1 || (mhz && *mhz <= 100.0))) {
        p.av9110 = PeripheralDescription::Av9110::Present;
        // Without a crystal value 0 is stored, marking that none was given; "25" is stored as
        // 25000000.
        p.av9110_xtal_hz = mhz ? *mhz * 1e6 : 0.0;
        return true;
    }
    *problem = "bad clock (av9110 [<crystal MHz, at most 100>], or none)";
    return false;
}

} // namespace

// Keep this list in step with the dispatch in peripheral_line.
bool is_peripheral_keyword(std::string_view k) {
    return k == "two_wire" || k == "serial_device" || k == "two_wire_fault" || k == "clock";
}

// Call only with a keyword is_peripheral_keyword accepts, as whatever matches none of the first
// three is read as a clock line. `problem` must not be null: each refusal writes its message
// there, and success leaves it alone.
bool peripheral_line(PeripheralDescription &p, std::string_view keyword, std::string_view value,
                     std::string *problem) {
    std::vector<std::string_view> w = split(value);
    if (keyword == "two_wire") return two_wire_line(p, w, problem);
    if (keyword == "serial_device") return serial_device_line(p, w, problem);
    if (keyword == "two_wire_fault") return fault_line(p, w, problem);
    return clock_line(p, w, problem);
}

} // namespace qorsim
