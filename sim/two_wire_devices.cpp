// The devices on the board's two-wire buses, as any master sees them one byte register at a
// time: an EEPROM (256 bytes, the board-type byte at register 0), a plain register device and
// the Si570 oscillator. Placing them follows the description each time a process brings the
// board up; their contents are the board's and outlast processes.

#include <algorithm>
#include <cstring>

#include "peripherals.h"
#include "register_map.h"

namespace qorsim {
namespace {

using Device = TwoWireDeviceDescription;

// An EEPROM's write cycle outlasts a few attempts to address it.
constexpr uint32_t kEepromWriteCycle = 3;

// A board model the crystal table does not list carries the 10 MHz one.
double crystal_for(uint32_t id) {
    double crystal = qor::regs::av9110_crystal_hz(id);
    return crystal > 0 ? crystal : 10e6;
}

void place_av9110(const UnitDescription &u, Av9110State &chip) {
    using Av = PeripheralDescription::Av9110;
    bool by_id = qor::regs::av9110_on_function_register(u.devid);
    chip.present = u.periph.av9110 == Av::Present || (u.periph.av9110 == Av::ByDeviceId && by_id);
    chip.xtal_hz = u.periph.av9110_xtal_hz > 0 ? u.periph.av9110_xtal_hz : crystal_for(u.devid);
    chip.control = qor::regs::offset_of(by_id ? FEX_FUNCT : PLL_CONTROL_REG);
    chip.out_scale = qor::regs::offset_of(by_id ? qor::regs::kOutScale : qor::regs::kPllOutScale);
    chip.ref_scale = qor::regs::offset_of(by_id ? qor::regs::kRefScale : qor::regs::kPllRefScale);
}

void place_controllers(const UnitDescription &u, PeripheralState &state) {
    int next = 0;
    for (SerialDevControllerState &c : state.controllers)
        c.base = -1;
    for (const Device &d : u.periph.devices) {
        if (d.controller < 0) continue;
        bool known = false;
        for (const SerialDevControllerState &c : state.controllers)
            known = known || c.base == d.controller;
        if (!known && next < kSerialDevControllers) state.controllers[next++].base = d.controller;
    }
}

// A device fills its registers when the slot held no such device before: a board whose
// description changes between runs gets fresh chips where they changed, and keeps the rest.
void place_device(const UnitDescription &u, const Device &d, int slot, PeripheralState &state) {
    TwoWireDeviceState &s = state.devices[slot];
    bool first = !state.loaded || s.kind != static_cast<uint32_t>(d.kind) ||
                 s.bus != line_pair_of(d.bus) || s.address != d.address ||
                 s.controller != d.controller || s.select != d.select;
    s.kind = static_cast<uint32_t>(d.kind);
    s.bus = line_pair_of(d.bus);
    s.address = d.address;
    s.controller = d.controller;
    s.select = d.select;
    s.no_ack = d.no_ack;
    s.stretch = d.stretch;
    s.hold = d.hold;
    s.write_cycle = kEepromWriteCycle;
    s.busy_polls = 0;
    if (s.bus >= 0) state.lines[s.bus].wired = 1;
    if (first) {
        // An EEPROM comes erased but for its board-type byte; other chips power up cleared.
        bool eeprom = d.kind == Device::Kind::Eeprom;
        std::memset(s.regs, eeprom ? 0xFF : 0, sizeof s.regs);
        if (eeprom) s.regs[0] = static_cast<uint8_t>(d.value);
        s.pointer = 0;
    }
    if (d.kind == Device::Kind::Si570) {
        constexpr int kPartType125 = 14;
        double nominal = d.value ? d.value : u.flash.code == kPartType125 ? 125e6 : 100e6;
        state.si570.device = slot;
        si570_power_on(state.si570, s, nominal, first);
    }
}

TwoWireDeviceState *controller_device(PeripheralState &state, int base, uint32_t select) {
    for (TwoWireDeviceState &d : state.devices)
        if (d.kind != kNoDevice && d.controller == base && d.select == select) return &d;
    return nullptr;
}

} // namespace

int line_pair_of(int bus) { return bus < 0 || bus > 3 ? -1 : bus == 2 ? 0 : bus == 3 ? 2 : bus; }

void power_on_peripherals(const UnitDescription &u, PeripheralState &state) {
    for (int i = 0; i < kTwoWireLinePairs; ++i) {
        TwoWireLineState &l = state.lines[i];
        l.wired = 0;
        l.phase = 0;
        l.device = -1;
        l.device_sda = 0;
        l.stretching = 0;
        l.holding = 0;
        l.scl = l.sda = 1;
    }
    state.lines[0].sda_stuck = u.periph.sda_stuck[0] || u.periph.sda_stuck[2];
    state.lines[1].sda_stuck = u.periph.sda_stuck[1];
    state.lines[2].sda_stuck = u.periph.sda_stuck[3];
    state.si570.present = 0;
    state.si570.device = -1;
    for (size_t i = 0; i < std::size(state.devices); ++i) {
        if (i < u.periph.devices.size())
            place_device(u, u.periph.devices[i], static_cast<int>(i), state);
        else
            state.devices[i].kind = kNoDevice;
    }
    state.loaded = 1;
    place_controllers(u, state);
    place_av9110(u, state.av9110);
}

uint8_t device_read(PeripheralState &state, int device, uint32_t reg) {
    TwoWireDeviceState &d = state.devices[device];
    reg &= 0xFF;
    if (d.kind == kSi570) return si570_read(state, d, reg);
    return d.regs[reg];
}

void device_write(PeripheralState &state, int device, uint32_t reg, uint8_t value) {
    TwoWireDeviceState &d = state.devices[device];
    reg &= 0xFF;
    if (d.kind == kSi570)
        si570_write(state, d, reg, value);
    else
        d.regs[reg] = value;
}

std::optional<uint32_t> peripheral_read(PeripheralState &state, const RegisterLocation &where,
                                        uint32_t stored) {
    if (where.space != kInterface) return std::nullopt;
    for (SerialDevControllerState &c : state.controllers)
        if (c.base >= 0 && where.offset >= static_cast<uint32_t>(c.base) &&
            where.offset < static_cast<uint32_t>(c.base) + 4)
            return serial_dev_read(state, c, static_cast<int>(where.offset - c.base), stored);
    static constexpr uint32_t kPairs[] = {qor::regs::offset_of(qor::regs::kTwoWireLinesA),
                                          qor::regs::offset_of(qor::regs::kTwoWireLinesB),
                                          qor::regs::offset_of(qor::regs::kTwoWireLinesC)};
    for (int i = 0; i < kTwoWireLinePairs; ++i)
        if (where.offset == kPairs[i] && state.lines[i].wired)
            return two_wire_lines_read(state, i, stored);
    return std::nullopt;
}

bool peripheral_write(PeripheralState &state, const RegisterLocation &where, uint32_t value) {
    if (where.space != kInterface) return false;
    for (SerialDevControllerState &c : state.controllers)
        if (c.base >= 0 && where.offset >= static_cast<uint32_t>(c.base) &&
            where.offset < static_cast<uint32_t>(c.base) + 4) {
            serial_dev_written(state, c, static_cast<int>(where.offset - c.base), value);
            return true;
        }
    static constexpr uint32_t kPairs[] = {qor::regs::offset_of(qor::regs::kTwoWireLinesA),
                                          qor::regs::offset_of(qor::regs::kTwoWireLinesB),
                                          qor::regs::offset_of(qor::regs::kTwoWireLinesC)};
    for (int i = 0; i < kTwoWireLinePairs; ++i)
        if (where.offset == kPairs[i] && state.lines[i].wired) {
            two_wire_lines_written(state, i, value);
            return true;
        }
    // The AV9110 only listens: the control register's other bits keep their own meaning.
    if (state.av9110.present && where.offset == state.av9110.control)
        av9110_lines_written(state.av9110, value);
    return false;
}

// The serial device controller: the select value is latched by a write of the command
// register; writing the read register runs a read, writing the data register a write. Each
// transaction keeps the controller busy for a few status reads, as the bus transfer takes a
// while; a device select nothing answers reads 0xFF, as an unanswered bus floats high.
void serial_dev_written(PeripheralState &state, SerialDevControllerState &c, int device_reg,
                        uint32_t value) {
    constexpr uint32_t kTransferReads = 2;
    TwoWireDeviceState *d = controller_device(state, c.base, c.select);
    int slot = d ? static_cast<int>(d - state.devices) : -1;
    switch (device_reg) {
    case qor::regs::kSerialDevCommand:
        c.select = value & 0xFF;
        break;
    case qor::regs::kSerialDevReadReg:
        c.data = slot >= 0 ? device_read(state, slot, value) : 0xFF;
        c.busy = kTransferReads;
        break;
    case qor::regs::kSerialDevWriteReg:
        c.write_reg = value & 0xFF;
        break;
    default:
        if (slot >= 0) device_write(state, slot, c.write_reg, static_cast<uint8_t>(value));
        c.busy = kTransferReads;
        break;
    }
}

uint32_t serial_dev_read(PeripheralState &, SerialDevControllerState &c, int device_reg,
                         uint32_t stored) {
    switch (device_reg) {
    case qor::regs::kSerialDevCommand:
        if (c.stuck) return qor::regs::kSerialDevBusy;
        if (c.busy == 0) return 0;
        --c.busy;
        return qor::regs::kSerialDevBusy;
    case qor::regs::kSerialDevReadReg:
        return c.data;
    default:
        return stored;
    }
}

} // namespace qorsim
