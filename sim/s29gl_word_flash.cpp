// S29GL word-wide flash. Besides the AMD command set it programs through a write buffer of
// 256 words, with rules the chip enforces: the buffer command and the word count go to the
// sector about to be programmed, the count is at most 255 (words less one), every loaded word
// lies in the same 256-word page as the first, exactly that many words are loaded, and the
// confirm command goes to the same sector. Any breach aborts the load: the chip then shows
// bit 1 in its status and takes nothing but the abort reset (two unlock cycles and 0xF0) or a
// hardware reset.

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
    kBufferCount,
    kBufferLoad,
    kBufferConfirm,
};
enum Mode : uint32_t { kArray, kAutoselect, kAborted };

constexpr uint32_t kBufferWords = 256;
constexpr uint64_t kWordProgramNs = 600;
constexpr uint64_t kBufferProgramNs = 20'000;
constexpr uint64_t kSectorEraseNs = 5'000'000;

uint32_t sector_of(const FlashChip &chip, uint32_t word) { return word * 2 / chip.params.sector; }

void program_word(FlashChip &chip, uint32_t word, uint16_t value) {
    uint32_t byte = word * 2;
    if (chip.guarded(byte)) return;
    chip.program_cell(byte, static_cast<uint8_t>(value));
    chip.program_cell(byte + 1, static_cast<uint8_t>(value >> 8));
}

void abort_load(FlashChip &chip) {
    chip.state.mode = kAborted;
    chip.state.cycle = kReady;
}

void start_buffer(FlashChip &chip, uint32_t address) {
    FlashChipState &s = chip.state;
    s.buffer_sector = sector_of(chip, address);
    for (uint16_t &w : s.buffer)
        w = 0xFFFF; // unloaded words program nothing
    s.cycle = kBufferCount;
}

void buffer_count(FlashChip &chip, uint32_t address, uint16_t value) {
    FlashChipState &s = chip.state;
    if (sector_of(chip, address) != s.buffer_sector || value >= kBufferWords) {
        abort_load(chip);
        return;
    }
    s.buffer_expected = value + 1u;
    s.buffer_loaded = 0;
    s.cycle = kBufferLoad;
}

void buffer_word(FlashChip &chip, uint32_t address, uint16_t value) {
    FlashChipState &s = chip.state;
    if (s.buffer_loaded == 0) s.buffer_page = address / kBufferWords;
    if (address / kBufferWords != s.buffer_page || sector_of(chip, address) != s.buffer_sector) {
        abort_load(chip);
        return;
    }
    s.buffer[address % kBufferWords] = value;
    s.polled_data = value;
    if (++s.buffer_loaded == s.buffer_expected) s.cycle = kBufferConfirm;
}

void buffer_confirm(FlashChip &chip, uint32_t address, uint16_t value) {
    FlashChipState &s = chip.state;
    if (value != 0x29 || sector_of(chip, address) != s.buffer_sector) {
        abort_load(chip);
        return;
    }
    s.cycle = kReady;
    for (uint32_t i = 0; i < kBufferWords; ++i)
        program_word(chip, s.buffer_page * kBufferWords + i, s.buffer[i]);
    chip.start_busy(kProgramming, kBufferProgramNs);
}

void command(FlashChip &chip, uint32_t address, uint32_t decoded, uint16_t value) {
    FlashChipState &s = chip.state;
    s.cycle = kReady;
    if (value == 0x25) {
        start_buffer(chip, address);
        return;
    }
    if (decoded != chip.params.unlock1) return;
    if (value == 0xA0) s.cycle = kProgramArmed;
    if (value == 0x80) s.cycle = kEraseSetup;
    if (value == 0x90) s.mode = kAutoselect;
    if (value == 0xF0) s.mode = kArray;
}

// An aborted load takes only the abort reset.
void aborted_write(FlashChip &chip, uint32_t decoded, uint16_t value) {
    FlashChipState &s = chip.state;
    if (s.cycle == kReady && decoded == chip.params.unlock1 && value == 0xAA)
        s.cycle = kUnlocked1;
    else if (s.cycle == kUnlocked1 && decoded == chip.params.unlock2 && value == 0x55)
        s.cycle = kUnlocked2;
    else if (s.cycle == kUnlocked2 && value == 0xF0)
        s.mode = kArray, s.cycle = kReady;
    else
        s.cycle = kReady;
}

} // namespace

void s29gl_write(FlashChip &chip, uint32_t address, uint16_t value) {
    if (chip.busy()) return;
    FlashChipState &s = chip.state;
    uint32_t decoded = address & chip.params.decode_mask;
    if (s.mode == kAborted) {
        aborted_write(chip, decoded, value);
        return;
    }
    bool first = decoded == chip.params.unlock1 && value == 0xAA;
    bool second = decoded == chip.params.unlock2 && value == 0x55;
    switch (s.cycle) {
    case kUnlocked1:
        s.cycle = second ? kUnlocked2 : kReady;
        break;
    case kUnlocked2:
        command(chip, address, decoded, value);
        break;
    case kProgramArmed:
        s.cycle = kReady;
        s.polled_data = value;
        program_word(chip, address, value);
        chip.start_busy(kProgramming, kWordProgramNs);
        break;
    case kEraseSetup:
        s.cycle = first ? kEraseUnlocked1 : kReady;
        break;
    case kEraseUnlocked1:
        s.cycle = second ? kEraseUnlocked2 : kReady;
        break;
    case kEraseUnlocked2:
        s.cycle = kReady;
        if (value == 0x30 && !chip.guarded(address * 2)) {
            chip.erase_sector(address * 2);
            chip.start_busy(kErasing, kSectorEraseNs);
        }
        break;
    case kBufferCount:
        buffer_count(chip, address, value);
        break;
    case kBufferLoad:
        buffer_word(chip, address, value);
        break;
    case kBufferConfirm:
        buffer_confirm(chip, address, value);
        break;
    default:
        s.cycle = first ? kUnlocked1 : kReady;
        if (value == 0xF0) s.mode = kArray;
        break;
    }
}

uint16_t s29gl_read(FlashChip &chip, uint32_t address) {
    FlashChipState &s = chip.state;
    bool busy = chip.busy();
    if (busy || s.mode == kAborted) {
        s.toggle ^= busy ? 1 : 0;
        uint16_t status = static_cast<uint16_t>((~s.polled_data & 0x80) | s.toggle << 6);
        if (s.operation == kErasing && busy) status = static_cast<uint16_t>(s.toggle << 6 | 0x08);
        return s.mode == kAborted ? static_cast<uint16_t>(status | 0x02) : status;
    }
    if (s.mode == kAutoselect && (address & 0xFF) < 2)
        return (address & 0xFF) == 0 ? chip.params.manufacturer : chip.params.device;
    return static_cast<uint16_t>(chip.cell(address * 2) | chip.cell(address * 2 + 1) << 8);
}

bool s29gl_ready(FlashChip &chip) { return !chip.busy(); }

void s29gl_hardware_reset(FlashChip &chip) {
    FlashChipState &s = chip.state;
    s.cycle = kReady;
    s.mode = kArray;
    s.operation = kIdle;
}

} // namespace qorsim
