// Flash PROM chips as the hardware behaves: command state machines, programming that can only
// clear bits, erase that sets a sector to 0xFF, and busy times that really pass (scaled down
// from the datasheets' so tests run fast). A chip model knows nothing of the port that
// reaches it: the port front ends call these bus operations.
#pragma once

#include <cstdint>

#include "prom_codes.h"
#include "unit_state.h"

namespace qorsim {

// What a chip is: its family and geometry, from the board's PROM code, and its ids.
struct FlashChipParams {
    qor::prom::Chip chip = qor::prom::Chip::None;
    uint32_t size = 0;    // bytes
    uint32_t sector = 0;  // bytes an erase clears
    uint32_t unlock1 = 0; // command addresses, in the chip's address units
    uint32_t unlock2 = 0;
    uint32_t decode_mask = 0; // address bits the chip decodes in command cycles
    uint8_t manufacturer = 0; // autoselect ids
    uint8_t device = 0;
    uint8_t signature = 0; // SPI
    // Bytes the write-protect line guards while the protected boot jumper is installed.
    uint32_t protect_begin = 0;
    uint32_t protect_end = 0;
};

// A chip and its state, for one bus operation. Callers hold the unit's lock.
struct FlashChip {
    const FlashChipParams &params;
    FlashChipState &state;
    uint8_t *inverted;    // the contents, each byte stored inverted
    bool write_protected; // the protected boot jumper is installed

    uint8_t cell(uint32_t byte) const {
        return static_cast<uint8_t>(~inverted[byte % params.size]);
    }
    // Programming pulls bits to 0 and nothing else.
    void program_cell(uint32_t byte, uint8_t value) {
        inverted[byte % params.size] |= static_cast<uint8_t>(~value);
    }
    bool guarded(uint32_t byte) const {
        return write_protected && byte >= params.protect_begin && byte < params.protect_end;
    }
    void erase_sector(uint32_t byte);
    // Starts an operation that keeps the chip busy for `ns` (forever while stuck).
    void start_busy(uint32_t operation, uint64_t ns);
    // Whether an operation is still running; ends it when its time has passed.
    bool busy();
};

uint64_t monotonic_ns();

// Operations in progress.
enum FlashOperation : uint32_t { kIdle = 0, kProgramming = 1, kErasing = 2 };

// AMD-style byte-wide flash (29F010, 29LV0x0B, S29GL in byte mode).
void amd_write(FlashChip &chip, uint32_t address, uint8_t value);
uint8_t amd_read(FlashChip &chip, uint32_t address);

// S29GL word-wide flash with its write buffer. Addresses count words.
void s29gl_write(FlashChip &chip, uint32_t address, uint16_t value);
uint16_t s29gl_read(FlashChip &chip, uint32_t address);
bool s29gl_ready(FlashChip &chip);
// The RESET# line: back to reading the array, any buffer load dropped.
void s29gl_hardware_reset(FlashChip &chip);

// SPI serial flash. A transaction is a select, bytes in both directions, a deselect; each
// byte the host clocks in gives the byte the chip shifts out during the next eight clocks.
void spi_select(FlashChip &chip);
uint8_t spi_transfer(FlashChip &chip, uint8_t in);
void spi_deselect(FlashChip &chip);

} // namespace qorsim
