// The configuration PROMs the boards were built with, keyed by the identification bits the
// board's flash port reports: what both the library (to find and reach the PROM) and the
// virtual board (to build the chip a board carries) need to agree on. The names that go with
// each code for people are in the library's PROM table.
#pragma once

#include <cstdint>

namespace qor::prom {

// How the host reaches the flash: a parallel flash behind an address and a data port, a
// byte-serial boot controller, a board with no access routines, a bit-banged SPI flash, the
// boot controller of the second generation, and a 16-bit command interface.
enum FlashType : int {
    kTypeX = 0,
    kTypeBt = 1,
    kTypeLtx = 2,
    kTypeSpi = 3,
    kTypeBt2 = 4,
    kTypeF16 = 5
};

// The chip family behind the port, as the virtual board models it.
enum class Chip { None, AmdByte, AmdByteLv, S29glByte, SpiFlash, S29glWord };

struct Code {
    uint16_t id_bits;
    uint16_t second; // kAnySecond: any
    FlashType type;
    int vendor;      // 1 Xilinx, 2 Altera
    int sector_size; // in the device's address units (bytes, or 16-bit words on F16)
    int sectors_per_segment;
    int segments;
    int default_segment;
    Chip chip;
};

constexpr uint16_t kAnySecond = 0xFF;
constexpr int kCodeCount = 25;
// The last code detection searches.
constexpr int kMaxSearchedCode = 23;

constexpr Code kCodes[kCodeCount] = {
    {0x00, kAnySecond, kTypeX, 0, 0, 0, 0, 0, Chip::None},
    {0x00, kAnySecond, kTypeX, 1, 16384, 8, 1, 0, Chip::AmdByte},
    {0x00, kAnySecond, kTypeX, 1, 65536, 1, 3, 1, Chip::AmdByte},
    {0x00, kAnySecond, kTypeBt, 1, 65536, 2, 4, 2, Chip::AmdByteLv},
    {0x01, kAnySecond, kTypeBt, 1, 65536, 2, 4, 2, Chip::AmdByteLv},
    {0x02, kAnySecond, kTypeBt, 1, 65536, 4, 2, 2, Chip::AmdByteLv},
    {0x03, kAnySecond, kTypeBt, 1, 65536, 4, 4, 2, Chip::AmdByteLv},
    {0x04, kAnySecond, kTypeBt, 1, 65536, 4, 4, 2, Chip::AmdByteLv},
    {0x00, kAnySecond, kTypeLtx, 1, 65536, 4, 4, 2, Chip::None},
    {0x05, kAnySecond, kTypeSpi, 1, 1048576, 32, 1, 0, Chip::SpiFlash},
    {0x06, kAnySecond, kTypeBt2, 1, 65536, 32, 4, 3, Chip::S29glByte},
    {0x07, kAnySecond, kTypeBt2, 1, 65536, 32, 4, 3, Chip::S29glByte},
    {0x15, kAnySecond, kTypeBt2, 2, 65536, 32, 4, 3, Chip::S29glByte},
    {0x08, kAnySecond, kTypeBt2, 1, 65536, 64, 1, 0, Chip::S29glByte},
    {0x09, kAnySecond, kTypeBt2, 1, 65536, 32, 4, 3, Chip::S29glByte},
    {0x0A, kAnySecond, kTypeBt2, 1, 65536, 32, 4, 3, Chip::S29glByte},
    {0x0B, kAnySecond, kTypeBt2, 2, 131072, 32, 4, 3, Chip::S29glByte},
    {0x11, kAnySecond, kTypeF16, 2, 65536, 64, 4, 3, Chip::S29glWord},
    {0x0C, 0x03, kTypeF16, 2, 65536, 512, 2, 1, Chip::S29glWord},
    {0x0C, 0x04, kTypeF16, 2, 65536, 512, 2, 1, Chip::S29glWord},
    {0x0C, 0x02, kTypeF16, 2, 65536, 512, 2, 1, Chip::S29glWord},
    {0x0C, 0x05, kTypeF16, 2, 65536, 512, 2, 1, Chip::S29glWord},
    {0x0C, 0x01, kTypeF16, 2, 65536, 512, 2, 1, Chip::S29glWord},
    {0x0C, 0x00, kTypeF16, 2, 65536, 512, 2, 1, Chip::S29glWord},
    {0x00, 0x00, kTypeX, 0, 0, 0, 0, 0, Chip::None},
};

// Bytes of one address unit: F16 PROMs are addressed in 16-bit words.
constexpr int unit_bytes(FlashType t) { return t == kTypeF16 ? 2 : 1; }

// The address units the table gives the PROM: all its segments.
constexpr int64_t extent_units(const Code &c) {
    return static_cast<int64_t>(c.sector_size) * c.sectors_per_segment * c.segments;
}

// The boards whose flash sits behind the 16-bit command interface.
constexpr bool has_f16_port(uint32_t devid) {
    return devid == 0xA0 || devid == 0xA1 || devid == 0xA2 || devid == 0x47;
}

// The boot controller's status byte: identification bits in bits 2-6, the two strap lines in
// bits 0-1 (bit 0 set: the protected boot jumper is off; bit 1 set: a 5 V slot). The 16-bit
// interface adds the flash's ready line in bit 7 and the second id in bits 8-15.
constexpr uint32_t kIdShift = 2;
constexpr uint32_t kIdMask = 0x1F;
constexpr uint32_t kStrapUnprotected = 0x1;
constexpr uint32_t kStrapMask = 0x3;
constexpr uint32_t kF16Ready = 0x80;
constexpr uint32_t kSecondShift = 8;

} // namespace qor::prom
