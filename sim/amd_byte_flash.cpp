// AMD-style byte-wide flash. Commands are bus writes after two unlock cycles; the chip compares
// only the address bits it decodes, which is why the 29F010's long unlock addresses also reach
// the 29LV parts. While a program or erase runs, reads show the status: bit 7 the complement of
// the programmed bit 7 (0 while erasing), bit 6 toggling on every read, bit 3 set while erasing.

#include "flash_chips.h"

namespace qorsim {
namespace {

enum Cycle : uint32_t {
    kReady,
    kUnlocked1,
    kUnlocked2,
    kProgramArmed,
    kEraseSetup,
    kEraseUnlocked1,
    kEraseUnlocked2,
};
enum Mode : uint32_t { kArray, kAutoselect };

// Datasheet times, scaled down a hundredfold.
constexpr uint64_t kProgramNs = 200;
constexpr uint64_t kSectorEraseNs = 5'000'000;

void program(FlashChip &chip, uint32_t address, uint8_t value) {
    chip.state.polled_data = value;
    if (chip.guarded(address)) return; // the write-protect line: the chip drops the command
    chip.program_cell(address, value);
    chip.start_busy(kProgramming, kProgramNs);
}

void erase(FlashChip &chip, uint32_t address) {
    if (chip.guarded(address)) return;
    chip.erase_sector(address);
    chip.start_busy(kErasing, kSectorEraseNs);
}

// The third cycle of a command sequence.
void command(FlashChip &chip, uint32_t decoded, uint8_t value) {
    FlashChipState &s = chip.state;
    s.cycle = kReady;
    if (decoded != chip.params.unlock1) return;
    if (value == 0xA0) s.cycle = kProgramArmed;
    if (value == 0x80) s.cycle = kEraseSetup;
    if (value == 0x90) s.mode = kAutoselect;
    if (value == 0xF0) s.mode = kArray;
}

} // namespace

void amd_write(FlashChip &chip, uint32_t address, uint8_t value) {
    if (chip.busy()) return;
    FlashChipState &s = chip.state;
    uint32_t decoded = address & chip.params.decode_mask;
    bool first = decoded == chip.params.unlock1 && value == 0xAA;
    bool second = decoded == chip.params.unlock2 && value == 0x55;
    switch (s.cycle) {
    case kUnlocked1:
        s.cycle = second ? kUnlocked2 : kReady;
        break;
    case kUnlocked2:
        command(chip, decoded, value);
        break;
    case kProgramArmed:
        s.cycle = kReady;
        program(chip, address, value);
        break;
    case kEraseSetup:
        s.cycle = first ? kEraseUnlocked1 : kReady;
        break;
    case kEraseUnlocked1:
        s.cycle = second ? kEraseUnlocked2 : kReady;
        break;
    case kEraseUnlocked2:
        s.cycle = kReady;
        if (value == 0x30) erase(chip, address);
        break;
    default:
        s.cycle = first ? kUnlocked1 : kReady;
        if (value == 0xF0) s.mode = kArray;
        break;
    }
}

uint8_t amd_read(FlashChip &chip, uint32_t address) {
    FlashChipState &s = chip.state;
    if (chip.busy()) {
        s.toggle ^= 1;
        uint8_t toggle = static_cast<uint8_t>(s.toggle << 6);
        if (s.operation == kErasing) return toggle | 0x08;
        return static_cast<uint8_t>((~s.polled_data & 0x80) | toggle);
    }
    if (s.mode == kAutoselect) {
        switch (address & 0xFF) {
        case 0:
            return chip.params.manufacturer;
        case 1:
            return chip.params.device;
        case 2:
            return chip.guarded(address & ~0xFFu) ? 1 : 0;
        default:
            break;
        }
    }
    return chip.cell(address);
}

} // namespace qorsim
