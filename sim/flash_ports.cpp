// The flash port front ends: how each board generation turns writes to FLASHROM_ADDR and
// FLASHROM_DATA into bus operations on its flash chip, and what reads of FLASHROM_DATA show.
//  - parallel port: the address register carries the address and a read or write strobe;
//  - boot controller: commands in bits 8-15 of the data register load the address a byte at a
//    time, write a byte, or select what reads show (the live flash byte, or the status byte
//    with the identification bits and straps); the command byte is echoed in bits 8-15;
//  - boot controller with SPI: the same status, and the serial flash's lines on the 16-bit
//    view of the data register;
//  - 16-bit command interface: a command nibble and a 16-bit operand; reads are multiplexed
//    between the flash word at the loaded address, the board status with the flash's ready
//    line, and the logic's version.

#include "flash_board.h"
#include "flash_port.h"
#include "register_hooks.h"
#include "register_map.h"

namespace qorsim {
namespace {

using namespace qor::flash_port;

constexpr uint32_t kPalVersion = 0x0003;
// What a port with no chip behind it reads: the data lines float high.
constexpr uint8_t kFloating = 0xFF;

FlashChip chip_of(ChannelContext &ctx) {
    const FlashSetup &f = ctx.unit.flash();
    bool is_protected = !(f.straps & qor::prom::kStrapUnprotected);
    return FlashChip{f.chip, ctx.state.flash.chip, ctx.state.flash.inverted, is_protected};
}

bool has_chip(ChannelContext &ctx) { return ctx.unit.flash().chip.size != 0; }

uint32_t status_byte(const FlashSetup &f) { return f.id_bits << qor::prom::kIdShift | f.straps; }

// ---- parallel port

void parallel_address(ChannelContext &ctx, uint32_t value) {
    if (!has_chip(ctx)) return;
    FlashChip chip = chip_of(ctx);
    uint32_t address = value & kXAddressMask;
    if (value & kXWriteStrobe) {
        auto data = decode_register(FLASHROM_DATA).value();
        amd_write(chip, address, static_cast<uint8_t>(read_register(ctx.state, data)));
    } else if (value & kXReadStrobe) {
        ctx.state.flash.port.data = amd_read(chip, address);
    }
}

// ---- boot controller

void boot_command(ChannelContext &ctx, uint32_t value) {
    FlashPortState &p = ctx.state.flash.port;
    uint32_t command = value >> kBtCommandShift & 0xFF;
    uint32_t byte = value & 0xFF;
    if (command == 0) return; // the idle write after each command
    p.command = command;
    if (command == kBtAddress0) p.address = (p.address & 0xFFFF00) | byte;
    if (command == kBtAddress1) p.address = (p.address & 0xFF00FF) | byte << 8;
    if (command == kBtAddress2) p.address = (p.address & 0x00FFFF) | byte << 16;
    if (command == kBtWrite && has_chip(ctx)) {
        FlashChip chip = chip_of(ctx);
        amd_write(chip, p.address, static_cast<uint8_t>(byte));
    }
}

uint32_t boot_read(ChannelContext &ctx, uint32_t stored) {
    FlashPortState &p = ctx.state.flash.port;
    uint32_t low = stored & 0xFF;
    if (p.command == kBtStatus) low = status_byte(ctx.unit.flash());
    if (p.command == kBtRead) {
        FlashChip chip = chip_of(ctx);
        low = has_chip(ctx) && ctx.unit.flash().port == FlashPortKind::BootController
                  ? amd_read(chip, p.address)
                  : kFloating;
    }
    return p.command << kBtCommandShift | low;
}

// ---- SPI lines

bool spi_word(uint32_t value) {
    return value < 0x10000 && (value & kSpiSelect) && (value & 0x0FFF) == 0;
}

void spi_lines(ChannelContext &ctx, uint32_t value) {
    FlashPortState &p = ctx.state.flash.port;
    FlashChip chip = chip_of(ctx);
    if (value & kSpiRelease) {
        if (p.selected) spi_deselect(chip);
        p.selected = 0;
        p.spi_bits = 0;
        p.spi_out = kFloating;
        return;
    }
    if (!p.selected) {
        spi_select(chip);
        p.selected = 1;
        p.spi_bits = 0;
        p.spi_in = 0;
        p.spi_out = kFloating;
    }
    p.spi_in = (p.spi_in << 1 | ((value & kSpiDataOut) ? 1 : 0)) & 0xFF;
    if (++p.spi_bits == 8) {
        p.spi_out = spi_transfer(chip, static_cast<uint8_t>(p.spi_in));
        p.spi_bits = 0;
    }
}

uint32_t spi_line(const FlashPortState &p) {
    return (p.spi_out >> (7 - p.spi_bits) & 1) << kSpiDataInBit;
}

// ---- 16-bit command interface

void command16(ChannelContext &ctx, uint32_t value) {
    FlashPortState &p = ctx.state.flash.port;
    uint32_t command = value >> kF16CommandShift & 0xF;
    uint32_t operand = value & kF16OperandMask;
    FlashChip chip = chip_of(ctx);
    if (command == kF16Control) {
        p.reset_held = (operand & kF16ResetHold) ? 1 : 0;
        if (p.reset_held) s29gl_hardware_reset(chip);
        return;
    }
    if (command == kF16AddressHigh) p.address = (p.address & 0xFFFF) | operand << 16;
    if (command == kF16AddressLow) p.address = (p.address & ~0xFFFFu) | operand;
    if (command == kF16AddressLow || command == kF16Status || command == kF16PalVersion)
        p.command = command;
    if (p.reset_held || !has_chip(ctx)) return;
    auto value16 = static_cast<uint16_t>(operand);
    if (command == kF16Unlock1) s29gl_write(chip, chip.params.unlock1, value16);
    if (command == kF16Unlock2) s29gl_write(chip, chip.params.unlock2, value16);
    if (command == kF16Write) s29gl_write(chip, p.address, value16);
    if (command == kF16BufferWord) s29gl_write(chip, p.address++, value16);
}

uint32_t read16(ChannelContext &ctx, uint32_t stored) {
    FlashPortState &p = ctx.state.flash.port;
    const FlashSetup &f = ctx.unit.flash();
    FlashChip chip = chip_of(ctx);
    bool ready = !has_chip(ctx) || (!p.reset_held && s29gl_ready(chip));
    switch (p.command) {
    case kF16AddressLow:
        return has_chip(ctx) && !p.reset_held ? s29gl_read(chip, p.address) : 0xFFFF;
    case kF16Status:
        return f.second << qor::prom::kSecondShift | (ready ? qor::prom::kF16Ready : 0) |
               status_byte(f);
    case kF16PalVersion:
        return kPalVersion;
    default:
        return stored;
    }
}

// ---- the registers

void data_written(ChannelContext &ctx, uint32_t value) {
    switch (ctx.unit.flash().port) {
    case FlashPortKind::BootSpi:
        if (spi_word(value)) {
            spi_lines(ctx, value);
            return;
        }
        boot_command(ctx, value);
        return;
    case FlashPortKind::BootController:
        boot_command(ctx, value);
        return;
    case FlashPortKind::Command16:
        command16(ctx, value);
        return;
    default:
        return;
    }
}

uint32_t data_read(ChannelContext &ctx, uint32_t stored) {
    FlashPortState &p = ctx.state.flash.port;
    switch (ctx.unit.flash().port) {
    case FlashPortKind::Parallel:
        return p.data; // no boot controller: nothing in bits 8-15
    case FlashPortKind::BootSpi:
        if (p.selected) return spi_line(p);
        return boot_read(ctx, stored);
    case FlashPortKind::BootController:
        return boot_read(ctx, stored);
    case FlashPortKind::Command16:
        return read16(ctx, stored);
    default:
        return stored;
    }
}

void address_written(ChannelContext &ctx, uint32_t value) {
    if (ctx.unit.flash().port == FlashPortKind::Parallel) parallel_address(ctx, value);
}

} // namespace

void add_flash_port_hooks(RegisterHooks &hooks) {
    hooks.add({FLASHROM_DATA, data_written, data_read});
    hooks.add({FLASHROM_ADDR, address_written, nullptr});
}

} // namespace qorsim
