// The board's peripherals inside the virtual board: the two-wire devices and the masters that
// reach them (the hand-driven lines and the serial device controller), and the clock
// synthesizers. Everything here runs under the unit's lock, on the unit's persistent state.
#pragma once

#include <cstdint>
#include <optional>

#include "description.h"
#include "register_file.h"
#include "unit_state.h"

namespace qorsim {

enum TwoWireKind : uint32_t { kNoDevice = 0, kEeprom = 1, kRegisterDevice = 2, kSi570 = 3 };

// Puts the description's devices on the board's buses each time a process brings the board up;
// what the devices hold is filled in only the first time, and kept after that.
void power_on_peripherals(const UnitDescription &description, PeripheralState &state);

// Register accesses that reach a peripheral: what a read shows, or nothing when no peripheral
// answers at that register on this board; a write returns false when none takes it.
std::optional<uint32_t> peripheral_read(PeripheralState &state, const RegisterLocation &where,
                                        uint32_t stored);
bool peripheral_write(PeripheralState &state, const RegisterLocation &where, uint32_t value);

// One byte register of a device, as any master reads or writes it.
uint8_t device_read(PeripheralState &state, int device, uint32_t reg);
void device_write(PeripheralState &state, int device, uint32_t reg, uint8_t value);

// The Si570's side of a byte register access, and its power-on setting.
uint8_t si570_read(PeripheralState &state, TwoWireDeviceState &d, uint32_t reg);
void si570_write(PeripheralState &state, TwoWireDeviceState &d, uint32_t reg, uint8_t value);
void si570_power_on(Si570State &chip, TwoWireDeviceState &d, double nominal_hz, bool first);

// The hand-driven lines of one pair: a write of the control register, a read of the status.
void two_wire_lines_written(PeripheralState &state, int pair, uint32_t value);
uint32_t two_wire_lines_read(PeripheralState &state, int pair, uint32_t stored);

// The serial device controller's four registers, from its base.
void serial_dev_written(PeripheralState &state, SerialDevControllerState &c, int device_reg,
                        uint32_t value);
uint32_t serial_dev_read(PeripheralState &state, SerialDevControllerState &c, int device_reg,
                         uint32_t stored);

// The AV9110's port lines as the control register drives them.
void av9110_lines_written(Av9110State &chip, uint32_t value);

} // namespace qorsim
