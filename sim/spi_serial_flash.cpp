// SPI serial flash. A command byte opens each transaction; the chip acts on programs and
// erases only when the host deselects it, and only with its write-enable latch set, which
// each program or erase clears again. A page program writes within one 256-byte page: bytes
// past the page end wrap to its start. While busy the chip answers only the status command.

#include "flash_chips.h"

namespace qorsim {
namespace {

constexpr uint8_t kWriteEnable = 0x06;
constexpr uint8_t kWriteDisable = 0x04;
constexpr uint8_t kReadStatus = 0x05;
constexpr uint8_t kRead = 0x03;
constexpr uint8_t kFastRead = 0x0B;
constexpr uint8_t kPageProgram = 0x02;
constexpr uint8_t kSectorErase = 0xD8;
constexpr uint8_t kSignature = 0xAB;
constexpr uint8_t kBusyBit = 0x01;
constexpr uint8_t kWriteEnableBit = 0x02;
constexpr uint8_t kIdleLine = 0xFF;
constexpr uint32_t kPage = 256;
constexpr uint64_t kPageProgramNs = 20'000;
constexpr uint64_t kSectorEraseNs = 5'000'000;

uint32_t address_of(const FlashChipState &s) {
    return static_cast<uint32_t>(s.spi_bytes[1]) << 16 |
           static_cast<uint32_t>(s.spi_bytes[2]) << 8 | s.spi_bytes[3];
}

uint8_t status(FlashChip &chip) {
    return static_cast<uint8_t>((chip.busy() ? kBusyBit : 0) |
                                (chip.state.write_enable ? kWriteEnableBit : 0));
}

// The data byte at the read position, which then advances.
uint8_t next_data(FlashChip &chip) { return chip.cell(chip.state.spi_address++); }

void program_page(FlashChip &chip) {
    FlashChipState &s = chip.state;
    uint32_t base = s.spi_address / kPage * kPage;
    for (uint32_t i = 0; i < kPage; ++i)
        if (!chip.guarded(base + i)) chip.program_cell(base + i, s.spi_page[i]);
    chip.start_busy(kProgramming, kPageProgramNs);
}

} // namespace

void spi_select(FlashChip &chip) { chip.state.spi_count = 0; }

uint8_t spi_transfer(FlashChip &chip, uint8_t in) {
    FlashChipState &s = chip.state;
    uint32_t index = s.spi_count++;
    if (index < sizeof s.spi_bytes) s.spi_bytes[index] = in;
    uint8_t op = s.spi_bytes[0];
    if (op == kReadStatus) return status(chip);
    if (chip.busy()) return kIdleLine;
    switch (op) {
    case kSignature:
        return index >= 3 ? chip.params.signature : kIdleLine;
    case kRead:
    case kFastRead: {
        uint32_t first_data = op == kRead ? 3 : 4;
        if (index == first_data) s.spi_address = address_of(s);
        return index >= first_data ? next_data(chip) : kIdleLine;
    }
    case kPageProgram:
        if (index == 3) {
            s.spi_address = address_of(s);
            for (uint8_t &b : s.spi_page)
                b = 0xFF;
        } else if (index > 3) {
            s.spi_page[(s.spi_address + index - 4) % kPage] = in;
        }
        return kIdleLine;
    default:
        return kIdleLine;
    }
}

void spi_deselect(FlashChip &chip) {
    FlashChipState &s = chip.state;
    uint32_t count = s.spi_count;
    s.spi_count = 0;
    if (count == 0 || chip.busy()) return;
    uint8_t op = s.spi_bytes[0];
    if (op == kWriteEnable && count == 1) s.write_enable = 1;
    if (op == kWriteDisable) s.write_enable = 0;
    bool enabled = s.write_enable != 0;
    if (op == kPageProgram && count > 4 && enabled) {
        s.write_enable = 0;
        program_page(chip);
    } else if (op == kSectorErase && count == 4 && enabled) {
        s.write_enable = 0;
        uint32_t address = address_of(s);
        if (!chip.guarded(address)) chip.erase_sector(address);
        chip.start_busy(kErasing, kSectorEraseNs);
    }
}

} // namespace qorsim
