// The flash PROM port of the bus-interface chip: what the host writes to FLASHROM_ADDR and
// FLASHROM_DATA to reach the PROM, by access method. The library drives these words and the
// virtual board decodes them.
#pragma once

#include <cstdint>

namespace qor::flash_port {

// Parallel port: FLASHROM_ADDR takes the flash address in bits 0-22 and two strobes; a read
// strobe alone latches the addressed byte into FLASHROM_DATA, the write strobe writes the
// byte FLASHROM_DATA holds.
constexpr uint32_t kXAddressMask = 0x7FFFFF;
constexpr uint32_t kXReadStrobe = 0x800000;
constexpr uint32_t kXWriteStrobe = 0x1000000;

// Boot controller: FLASHROM_DATA takes a command in bits 8-15 and its byte in bits 0-7; the
// host writes 0 after each command. The controller echoes the command byte in bits 8-15,
// which is how the host sees that there is one.
constexpr uint32_t kBtCommandShift = 8;
constexpr uint32_t kBtAddress0 = 0x02; // address bits 0-7
constexpr uint32_t kBtAddress1 = 0x0A; // bits 8-15
constexpr uint32_t kBtAddress2 = 0x12; // bits 16-23
constexpr uint32_t kBtWrite = 0x1A;    // a bus write of the byte at the loaded address
constexpr uint32_t kBtRead = 0x99;     // reads show the byte at the loaded address
constexpr uint32_t kBtStatus = 0x81;   // reads show the status byte (identification, straps)
constexpr uint32_t kBtProbe = 0x08;    // echoed in bits 8-15: bit 3 marks a boot controller
constexpr uint32_t kBtPresent = 0x08;

// SPI lines in the 16-bit view of FLASHROM_DATA: a write with the select bit and without the
// release bit clocks one bit out on the data-out line; the release bit ends the transaction.
// Reads show the flash's data-out line.
constexpr uint32_t kSpiSelect = 0x8000;
constexpr uint32_t kSpiRelease = 0x2000;
constexpr uint32_t kSpiDataOut = 0x1000;
constexpr uint32_t kSpiDataIn = 0x200;
constexpr int kSpiDataInBit = 9;

// 16-bit command interface: a command in bits 16-19 and a 16-bit operand in bits 0-15,
// followed by the idle command with the same operand. Word addresses.
constexpr uint32_t kF16CommandShift = 16;
constexpr uint32_t kF16OperandMask = 0xFFFF;
enum F16Command : uint32_t {
    kF16AddressHigh = 1,
    kF16Control = 2,    // operand 0x80 holds the flash in reset, 0 lets it go
    kF16AddressLow = 3, // reads then show the word at the address
    kF16Unlock2 = 4,
    kF16Unlock1 = 5,
    kF16Write = 6,
    kF16BufferWord = 7, // a word to the next address of the write buffer
    kF16Status = 8,     // reads show the board status with the flash's ready line
    kF16PalVersion = 9,
    kF16Idle = 0xF,
};
constexpr uint32_t kF16ResetHold = 0x80;
// Writing this to register descriptor 0 switches the board's flash port to the command
// interface before detection.
constexpr uint32_t kF16Enable = 8;

} // namespace qor::flash_port
