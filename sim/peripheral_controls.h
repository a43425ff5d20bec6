// What tests see of a board's peripherals ("dax0"): the two-wire devices' own registers, their
// faults, and the clocks the synthesizers produce. Devices are found by the bus and address
// the description put them at (buses 0 and 2 are one pair of lines), or by the serial device
// controller's base offset and device select value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qorsim {

// The device's 256 byte registers as the chip holds them; nothing when there is no such device.
std::optional<std::vector<uint8_t>> two_wire_registers(const std::string &board, int bus,
                                                       uint32_t address);
std::optional<std::vector<uint8_t>> serial_device_registers(const std::string &board, int base,
                                                            uint32_t select);
// Puts bytes into the device's registers from `first` on, as a programmer clipped onto the
// chip would; false when there is no such device or the bytes pass register 255.
bool set_two_wire_registers(const std::string &board, int bus, uint32_t address, uint32_t first,
                            const std::vector<uint8_t> &bytes);

// How a device misbehaves: it never acknowledges its address; it holds the clock low for
// `stretch` status samples after each acknowledge (on the bus whose clock is open-drain); it
// keeps the data line low after the last byte of a read until the host has driven it high
// `hold` times; an EEPROM's write cycle lasts `write_cycle` attempts to address it (its own
// is 3). False when there is no such device.
struct TwoWireDeviceFaults {
    bool no_ack = false;
    uint32_t stretch = 0;
    uint32_t hold = 0;
    uint32_t write_cycle = 3;
};
bool set_two_wire_faults(const std::string &board, int bus, uint32_t address,
                         const TwoWireDeviceFaults &faults);
// Something pulls the bus's data line low for good, or lets it go.
void set_two_wire_sda_stuck(const std::string &board, int bus, bool stuck);
// The serial device controller at that base never finishes a transaction.
void set_serial_device_stuck(const std::string &board, int base, bool stuck);

// The frequencies a counter on the clock outputs would read, in Hz (see board_clocks.h); 0 when
// the board has no such chip or no such board exists.
double board_si570_hz(const std::string &board);
double board_av9110_hz(const std::string &board);
// The last word the AV9110 latched, as shifted in (first bit in bit 0), and how many bits it
// had; nothing when the board has no AV9110.
struct Av9110Word {
    uint32_t bits = 0;
    uint32_t count = 0;
};
std::optional<Av9110Word> av9110_word(const std::string &board);

} // namespace qorsim
