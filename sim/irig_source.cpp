// The IRIG time source and what each timecode unit decodes from it. The source is a clock
// read on the monotonic clock every process shares, so a time one process sets is the time
// the next one reads, and a held clock gives tests exact values.

#include <ctime>

#include "flash_chips.h" // monotonic_ns
#include "register_map.h"
#include "timecode_unit.h"

namespace qorsim {
namespace {

using namespace qor::regs;

constexpr uint64_t kNsPerSecond = 1000000000;
constexpr uint32_t kDefaultRate = 1000000;
constexpr uint32_t kDefaultClockHz = 8000000;

bool timecode_camera(const UnitDescription &d) {
    return d.family == "dax" &&
           (d.devid == 145 || d.devid == 146 || d.devid == 147 || d.devid >= 158);
}

// The computer's clock, when the description gives the source no time of its own.
IrigTime computer_time() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    IrigTime t;
    t.seconds = static_cast<uint64_t>(ts.tv_sec);
    t.clock_rate = kDefaultRate;
    t.clocks =
        static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_nsec) * kDefaultRate / kNsPerSecond);
    t.running = true;
    return t;
}

void power_on(const UnitDescription &d, TimecodeState &t) {
    if (!t.source.initialised) {
        set_irig_clock(t.source, d.timecode.clock.value_or(computer_time()));
        t.source.initialised = 1;
    }
    for (int slot = 0; slot < kTimecodeUnits; ++slot) {
        SpiLinkState &u = t.units[slot];
        if (u.initialised) continue;
        u = SpiLinkState{};
        u.initialised = 1;
        u.clock_hz = kDefaultClockHz;
    }
}

struct tm utc(uint64_t seconds) {
    time_t t = static_cast<time_t>(seconds);
    struct tm parts {};
    gmtime_r(&t, &parts);
    return parts;
}

} // namespace

std::optional<int> timecode_slot(const UnitDescription &d, uint32_t offset) {
    if (d.family == "fex")
        return offset == offset_of(kSpiData) ? std::optional<int>(0) : std::nullopt;
    if (!timecode_camera(d)) return std::nullopt;
    if (offset == offset_of(kTimecodeSpiData0)) return 0;
    if (offset == offset_of(kTimecodeSpiData1)) return 1;
    return std::nullopt;
}

TimecodeState &timecode_state(const UnitDescription &d, StateData &state) {
    power_on(d, state.timecode);
    return state.timecode;
}

IrigTime read_irig_clock(const IrigSourceState &s) {
    IrigTime t;
    t.seconds = s.seconds;
    t.clocks = static_cast<uint32_t>(s.clocks);
    t.clock_rate = s.rate;
    t.running = s.running != 0;
    if (!s.running) return t;
    uint64_t elapsed = monotonic_ns() - s.set_at_ns;
    // Whole seconds and the fraction apart, so that the product stays within 64 bits.
    uint64_t clocks = s.clocks + elapsed % kNsPerSecond * s.rate / kNsPerSecond;
    t.seconds = s.seconds + elapsed / kNsPerSecond + clocks / s.rate;
    t.clocks = static_cast<uint32_t>(clocks % s.rate);
    return t;
}

void set_irig_clock(IrigSourceState &s, const IrigTime &time) {
    s.rate = time.clock_rate ? time.clock_rate : kDefaultRate;
    s.seconds = time.seconds;
    s.clocks = time.clocks % s.rate;
    s.running = time.running;
    s.set_at_ns = monotonic_ns();
}

uint64_t decoded_seconds(const SpiLinkState &u, uint64_t seconds) {
    if (u.year_on) {
        struct tm parts = utc(seconds);
        parts.tm_year = static_cast<int>(u.year) - 1900;
        seconds = static_cast<uint64_t>(timegm(&parts));
    }
    return seconds + u.offset;
}

FooterTime decoded_time(TimecodeState &t, int slot) {
    const SpiLinkState &u = t.units[slot];
    IrigTime now = read_irig_clock(t.source);
    FooterTime f;
    f.seconds = static_cast<uint32_t>(decoded_seconds(u, now.seconds));
    f.clocks = now.clocks;
    f.clock_rate = now.clock_rate;
    f.status = static_cast<uint8_t>((t.source.signal_lost ? 0 : kIrigStatusLocked) |
                                    (u.irig_errors ? kIrigStatusError : 0));
    return f;
}

std::optional<FooterTime> channel_footer_time(const UnitDescription &d, StateData &state,
                                              int channel) {
    if (!timecode_camera(d)) return std::nullopt;
    return decoded_time(timecode_state(d, state), channel == 0 ? 0 : 1);
}

} // namespace qorsim
