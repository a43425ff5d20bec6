// The hand-driven two-wire lines and the devices' bus state machine. The data line is
// open-drain: it reads high only when neither the host (its release bit clear and its output
// bit low), nor a device, nor a fault pulls it low. On the bus with a released clock (bus 3)
// the clock is open-drain too and a device may hold it low after an acknowledge; elsewhere the
// host drives the clock outright.
//
// Every device watches the lines: data falling while the clock is high is a start, rising
// while it is high a stop. After a start the devices clock in an address byte on rising clock
// edges; the one whose address it is pulls the data line low through the ninth clock (the
// acknowledge), then either receives bytes (the first sets its register pointer, later ones
// are written there, each acknowledged) or sends them from the pointer on, changing its data
// line after each falling edge, for as long as the host acknowledges. A write ended by a stop
// starts an EEPROM's write cycle, during which it refuses its address a few times.

#include "peripherals.h"
#include "register_map.h"

namespace qorsim {
namespace {

using namespace qor::regs;

enum Phase : uint32_t { kIdle, kAddress, kAddressAck, kReceive, kReceiveAck, kSend, kHostAck };

struct Layout {
    uint32_t scl, sda_release, sda_out, sda_in, scl_release, scl_in;
};

const Layout &layout(int pair) {
    static const Layout kPlain{
        kTwoWireAScl, kTwoWireASdaRelease, kTwoWireASdaOut, kTwoWireASdaIn, 0, 0};
    static const Layout kReleased{kTwoWireCScl,   kTwoWireCSdaRelease, kTwoWireCSdaOut,
                                  kTwoWireCSdaIn, kTwoWireCSclRelease, kTwoWireCSclIn};
    return pair == 2 ? kReleased : kPlain;
}

// The host's drive of the lines, kept with the line state between accesses.
struct HostDrive {
    bool scl;
    bool sda;
};

HostDrive host_drive(const Layout &l, uint32_t control) {
    bool scl_released = l.scl_release && (control & l.scl_release);
    bool sda_released = control & l.sda_release;
    return {scl_released || (control & l.scl), sda_released || (control & l.sda_out)};
}

void drive_bit(TwoWireLineState &line, bool bit) { line.device_sda = bit ? 0 : 1; }

void load_byte(PeripheralState &state, TwoWireLineState &line) {
    TwoWireDeviceState &d = state.devices[line.device];
    line.shift = device_read(state, line.device, d.pointer);
    d.pointer = (d.pointer + 1) & 0xFF;
    line.bits = 0;
    drive_bit(line, line.shift & 0x80);
}

int addressed(PeripheralState &state, int pair, uint32_t address) {
    for (int i = 0; i < kTwoWireDevices; ++i) {
        const TwoWireDeviceState &d = state.devices[i];
        if (d.kind != kNoDevice && d.bus == pair && d.address == address) return i;
    }
    return -1;
}

// The ninth clock of the address byte: whether the device answers.
void address_received(PeripheralState &state, int pair, TwoWireLineState &line) {
    int dev = addressed(state, pair, line.shift >> 1);
    line.phase = kIdle;
    if (dev < 0) return;
    TwoWireDeviceState &d = state.devices[dev];
    if (d.no_ack) return;
    if (d.busy_polls) {
        --d.busy_polls;
        return;
    }
    line.device = dev;
    line.reading = line.shift & 1;
    line.pointer_next = !line.reading;
    line.phase = kAddressAck;
    drive_bit(line, false);
}

void byte_received(PeripheralState &state, TwoWireLineState &line) {
    TwoWireDeviceState &d = state.devices[line.device];
    if (line.pointer_next) {
        d.pointer = line.shift & 0xFF;
        line.pointer_next = 0;
    } else {
        device_write(state, line.device, d.pointer, static_cast<uint8_t>(line.shift));
        d.pointer = (d.pointer + 1) & 0xFF;
        d.wrote = 1;
    }
    line.phase = kReceiveAck;
    drive_bit(line, false);
}

// After an acknowledge the device may hold the clock low a while (only where the clock is
// open-drain).
void after_acknowledge(PeripheralState &state, int pair, TwoWireLineState &line) {
    if (layout(pair).scl_release) line.stretching = state.devices[line.device].stretch;
}

void clock_rose(TwoWireLineState &line, bool sda) {
    switch (line.phase) {
    case kAddress:
    case kReceive:
        line.shift = (line.shift << 1 | (sda ? 1 : 0)) & 0xFF;
        ++line.bits;
        break;
    case kSend:
        ++line.bits;
        break;
    case kHostAck:
        line.acked = !sda;
        break;
    default:
        break;
    }
}

void clock_fell(PeripheralState &state, int pair, TwoWireLineState &line) {
    switch (line.phase) {
    case kAddress:
        if (line.bits == 8) address_received(state, pair, line);
        break;
    case kAddressAck:
        after_acknowledge(state, pair, line);
        if (line.reading) {
            line.phase = kSend;
            load_byte(state, line);
        } else {
            drive_bit(line, true);
            line.phase = kReceive;
            line.bits = 0;
            line.shift = 0;
        }
        break;
    case kReceive:
        if (line.bits == 8) byte_received(state, line);
        break;
    case kReceiveAck:
        after_acknowledge(state, pair, line);
        drive_bit(line, true);
        line.phase = kReceive;
        line.bits = 0;
        line.shift = 0;
        break;
    case kSend:
        if (line.bits == 8) {
            drive_bit(line, true);
            line.phase = kHostAck;
        } else {
            drive_bit(line, line.shift >> (7 - line.bits) & 1);
        }
        break;
    case kHostAck:
        if (line.acked) {
            line.phase = kSend;
            load_byte(state, line);
        } else {
            // The last byte of a read: a device with the hold fault keeps the line low.
            line.holding = state.devices[line.device].hold;
            line.device_sda = line.holding ? 1 : 0;
            line.phase = kIdle;
        }
        break;
    default:
        break;
    }
}

void start_seen(TwoWireLineState &line) {
    line.phase = kAddress;
    line.bits = 0;
    line.shift = 0;
    line.device_sda = 0;
    line.holding = 0;
}

void stop_seen(PeripheralState &state, TwoWireLineState &line) {
    if (line.device >= 0) {
        TwoWireDeviceState &d = state.devices[line.device];
        if (d.wrote && d.kind == kEeprom) d.busy_polls = d.write_cycle;
        d.wrote = 0;
    }
    line.phase = kIdle;
    line.device = -1;
    line.device_sda = 0;
    line.holding = 0;
}

bool scl_level(const TwoWireLineState &line, const HostDrive &host) {
    return host.scl && line.stretching == 0;
}

bool sda_level(const TwoWireLineState &line, const HostDrive &host) {
    return host.sda && !line.device_sda && !line.sda_stuck;
}

// Follows the lines to their new levels and lets the devices see the edges.
void settle(PeripheralState &state, int pair, const HostDrive &host) {
    TwoWireLineState &line = state.lines[pair];
    bool scl = scl_level(line, host);
    bool sda = sda_level(line, host);
    bool was_scl = line.scl, was_sda = line.sda;
    line.scl = scl;
    line.sda = sda;
    if (scl && was_scl && was_sda && !sda) {
        start_seen(line);
    } else if (scl && was_scl && !was_sda && sda) {
        stop_seen(state, line);
    } else if (scl && !was_scl) {
        clock_rose(line, sda);
    } else if (!scl && was_scl) {
        clock_fell(state, pair, line);
        line.sda = sda_level(line, host);
    }
}

// The hold fault counts the host's attempts to drive the data line high.
void count_drive_high(TwoWireLineState &line, const Layout &l, uint32_t value) {
    bool driven_high = !(value & l.sda_release) && (value & l.sda_out);
    if (driven_high && !line.host_driven && line.holding && --line.holding == 0)
        line.device_sda = 0;
    line.host_driven = driven_high;
}

} // namespace

void two_wire_lines_written(PeripheralState &state, int pair, uint32_t value) {
    const Layout &l = layout(pair);
    TwoWireLineState &line = state.lines[pair];
    count_drive_high(line, l, value);
    settle(state, pair, host_drive(l, value));
}

uint32_t two_wire_lines_read(PeripheralState &state, int pair, uint32_t stored) {
    const Layout &l = layout(pair);
    TwoWireLineState &line = state.lines[pair];
    if (line.stretching) {
        --line.stretching;
        settle(state, pair, host_drive(l, stored));
    }
    uint32_t value = stored & ~(l.sda_in | l.scl_in);
    if (line.sda) value |= l.sda_in;
    if (line.scl) value |= l.scl_in;
    return value;
}

} // namespace qorsim
