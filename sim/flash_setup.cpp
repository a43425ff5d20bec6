// The flash chip each PROM code puts on a board, and what the board's straps make of it.

#include <cstdio>
#include <fstream>
#include <vector>

#include "flash_board.h"

namespace qorsim {
namespace {

using qor::prom::Chip;

struct Family {
    uint32_t unlock1, unlock2, decode_mask;
    uint8_t manufacturer, device, signature;
};

// Command addresses in the chip's address units; autoselect ids as the parts report them.
Family family(Chip chip) {
    switch (chip) {
    case Chip::AmdByte:
        return {0x5555, 0x2AAA, 0x7FFF, 0x01, 0x20, 0};
    case Chip::AmdByteLv:
        return {0x555, 0x2AA, 0x7FF, 0x01, 0x4F, 0};
    case Chip::S29glByte:
        return {0xAAA, 0x555, 0xFFF, 0x01, 0x7E, 0};
    case Chip::S29glWord:
        return {0x555, 0x2AA, 0xFFF, 0x01, 0x7E, 0};
    case Chip::SpiFlash:
        return {0, 0, 0, 0, 0, 0x14};
    case Chip::None:
        break;
    }
    return {};
}

// The serial flash is a 16 Mbit part whatever extent the table gives its one segment.
constexpr uint32_t kSpiSize = 2u << 20;
constexpr uint32_t kSpiSector = 0x10000;

FlashPortKind port_for(const qor::prom::Code &c) {
    switch (c.type) {
    case qor::prom::kTypeX:
        return FlashPortKind::Parallel;
    case qor::prom::kTypeSpi:
        return FlashPortKind::BootSpi;
    case qor::prom::kTypeF16:
        return FlashPortKind::Command16;
    default:
        return FlashPortKind::BootController;
    }
}

} // namespace

FlashSetup make_flash_setup(const FlashDescription &flash) {
    FlashSetup s;
    if (flash.code < 0) return s;
    const qor::prom::Code &c = qor::prom::kCodes[flash.code];
    s.port = port_for(c);
    s.id_bits = c.id_bits;
    s.second = c.second == qor::prom::kAnySecond ? 0 : c.second;
    s.straps = flash.straps;
    FlashChipParams &p = s.chip;
    p.chip = c.chip;
    Family f = family(c.chip);
    uint32_t unit = static_cast<uint32_t>(qor::prom::unit_bytes(c.type));
    p.size = static_cast<uint32_t>(qor::prom::extent_units(c)) * unit;
    p.sector = static_cast<uint32_t>(c.sector_size) * unit;
    if (c.chip == Chip::SpiFlash) {
        p.size = kSpiSize;
        p.sector = kSpiSector;
    }
    p.unlock1 = f.unlock1;
    p.unlock2 = f.unlock2;
    p.decode_mask = f.decode_mask;
    p.manufacturer =
        static_cast<uint8_t>(flash.manufacturer >= 0 ? flash.manufacturer : f.manufacturer);
    p.device = static_cast<uint8_t>(flash.device >= 0 ? flash.device : f.device);
    p.signature = static_cast<uint8_t>(flash.device >= 0 ? flash.device : f.signature);
    // The protected boot jumper guards the first segment, which holds the configuration the
    // board falls back to.
    p.protect_end = static_cast<uint32_t>(c.sector_size * c.sectors_per_segment) * unit;
    if (c.chip == Chip::None) p.size = 0;
    return s;
}

void power_on_flash(const FlashDescription &flash, const FlashSetup &setup, FlashState &state) {
    // A fault the description names holds whenever the description is selected; the image is
    // put in only once, when the state is made, as a programmer would before the board ships.
    if (flash.stuck_busy) state.chip.stuck = 1;
    if (state.loaded) return;
    state.loaded = 1;
    if (flash.image.empty() || setup.chip.size == 0) return;
    std::ifstream in(flash.image, std::ios::binary);
    std::vector<char> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (image.size() > setup.chip.size) {
        std::fprintf(stderr, "qorsim: prom_image %s is larger than the PROM; its end is dropped\n",
                     flash.image.c_str());
        image.resize(setup.chip.size);
    }
    for (size_t i = 0; i < image.size(); ++i)
        state.inverted[i] = static_cast<uint8_t>(~image[i]);
}

} // namespace qorsim
