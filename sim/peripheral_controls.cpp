// What tests see of a board's peripherals: the devices' registers and faults, and the clocks.

#include "peripheral_controls.h"

#include <algorithm>

#include "board_clocks.h"
#include "board_set.h"
#include "peripherals.h"

namespace qorsim {
namespace {

// The caller's `unit` holds the reference that goes with the returned state, so it must stay in
// scope as long as the pointer is used. Null stands for no unit found as well as for a unit
// without state; the error text is dropped.
UnitState *reach(const std::string &board, std::shared_ptr<Unit> &unit) {
    unit = find_named_board(board);
    std::string error;
    return unit ? unit->state(&error) : nullptr;
}

// Buses 2 and 3 map to the stored numbers 0 and 2; other values pass through. Apply it once only:
// 3 gives 2, and a second pass would turn that into 0.
int pair_of(int bus) { return bus == 2 ? 0 : bus == 3 ? 2 : bus; }

// The pointer leads into the shared state, so use it only while the unit's lock is held.
TwoWireDeviceState *on_bus(PeripheralState &p, int bus, uint32_t address) {
    for (TwoWireDeviceState &d : p.devices)
        if (d.kind != kNoDevice && d.bus == pair_of(bus) && d.address == address) return &d;
    return nullptr;
}

// A copy, so the result can be read after the lock is released.
std::vector<uint8_t> registers_of(const TwoWireDeviceState &d) {
    return std::vector<uint8_t>(std::begin(d.regs), std::end(d.regs));
}

// Runs `f` on the board's peripherals under the unit's lock; false when there is no board.
template <class F> bool with_peripherals(const std::string &board, F f) {
    // Declared before the lock, so the lock is released before this reference to the unit goes.
    std::shared_ptr<Unit> unit;
    UnitState *state = reach(board, unit);
    if (!state) return false;
    auto lock = state->lock();
    f(state->data());
    return true;
}

} // namespace

std::optional<std::vector<uint8_t>> two_wire_registers(const std::string &board, int bus,
                                                       uint32_t address) {
    std::optional<std::vector<uint8_t>> out;
    with_peripherals(board, [&](StateData &s) {
        if (TwoWireDeviceState *d = on_bus(s.periph, bus, address)) out = registers_of(*d);
    });
    return out;
}

std::optional<std::vector<uint8_t>> serial_device_registers(const std::string &board, int base,
                                                            uint32_t select) {
    std::optional<std::vector<uint8_t>> out;
    with_peripherals(board, [&](StateData &s) {
        // The loop runs on after a match, so the last matching device gives the result.
        for (const TwoWireDeviceState &d : s.periph.devices)
            if (d.kind != kNoDevice && d.controller == base && d.select == select)
                out = registers_of(d);
    });
    return out;
}

bool set_two_wire_registers(const std::string &board, int bus, uint32_t address, uint32_t first,
                            const std::vector<uint8_t> &bytes) {
    bool done = false;
    with_peripherals(board, [&](StateData &s) {
        TwoWireDeviceState *d = on_bus(s.periph, bus, address);
        // Checking `first` before the subtraction keeps 256 - first from wrapping. With first at
        // 250, six bytes fit and seven are refused whole, leaving the registers unchanged.
        if (!d || first > 256 || bytes.size() > 256 - first) return;
        std::copy(bytes.begin(), bytes.end(), d->regs + first);
        done = true;
    });
    return done;
}

bool set_two_wire_faults(const std::string &board, int bus, uint32_t address,
                         const TwoWireDeviceFaults &faults) {
    bool done = false;
    with_peripherals(board, [&](StateData &s) {
        TwoWireDeviceState *d = on_bus(s.periph, bus, address);
        if (!d) return;
        // All four are overwritten, so a call replaces the earlier faults rather than adding to
        // them.
        d->no_ack = faults.no_ack;
        d->stretch = faults.stretch;
        d->hold = faults.hold;
        d->write_cycle = faults.write_cycle;
        done = true;
    });
    return done;
}

void set_two_wire_sda_stuck(const std::string &board, int bus, bool stuck) {
    with_peripherals(board, [&](StateData &s) {
        if (bus >= 0 && bus <= 3) s.periph.lines[pair_of(bus)].sda_stuck = stuck;
    });
}

void set_serial_device_stuck(const std::string &board, int base, bool stuck) {
    with_peripherals(board, [&](StateData &s) {
        for (SerialDevControllerState &c : s.periph.controllers)
            if (c.base == base) c.stuck = stuck;
    });
}

double board_si570_hz(const std::string &board) {
    // Stays 0 when the board can't be reached.
    double hz = 0;
    with_peripherals(board, [&](StateData &s) { hz = si570_output_hz(s); });
    return hz;
}

double board_av9110_hz(const std::string &board) {
    double hz = 0;
    with_peripherals(board, [&](StateData &s) { hz = av9110_output_hz(s); });
    return hz;
}

std::optional<Av9110Word> av9110_word(const std::string &board) {
    std::optional<Av9110Word> out;
    with_peripherals(board, [&](StateData &s) {
        const Av9110State &chip = s.periph.av9110;
        // Both fields are copied under one lock, so the word and its count belong together.
        if (chip.present) out = Av9110Word{chip.latched, chip.latched_count};
    });
    return out;
}

} // namespace qorsim
