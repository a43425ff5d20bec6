// What the flash PROM files share: the register words of the flash port, the access methods
// by flash type, and the reports they print.
#pragma once

#include <cstdint>

#include "abi/flash_port.h"
#include "abi/prom_codes.h"
#include "libqor.h"

namespace qor::flash {

// Register access to the flash port; each is one driver command.
void write_data(QorDev *dev, uint32_t value);
uint32_t read_data(QorDev *dev);
void write_data16(QorDev *dev, uint32_t value);
uint32_t read_data16(QorDev *dev);
void write_address(QorDev *dev, uint32_t value);
uint32_t read_address(QorDev *dev);

// Diagnostics of the flash code print on standard output when the message verbosity is at
// least `level`.
void report(int level, const char *format, ...) QOR_PRINTF(2, 3);
bool verbose_at(int level);

// A record of the process's slowest byte programming, in polls.
void note_polls(int polls);

// Parallel port (type 0).
void x_reset(QorDev *dev);
uint8_t x_read(QorDev *dev, uint32_t address);
void x_write(QorDev *dev, uint32_t address, uint8_t byte);
bool x_program(QorDev *dev, uint32_t address, uint8_t byte);
int x_erase(QorDev *dev, uint32_t address);
// The autoselect bytes: manufacturer and device.
void x_autoselect(QorDev *dev, uint8_t *manufacturer, uint8_t *device);

// Boot controller (types 1 and 4).
void bt_reset(QorDev *dev, int type);
uint8_t bt_read(QorDev *dev, uint32_t address);
void bt_write(QorDev *dev, uint32_t address, uint8_t byte);
bool bt_program(QorDev *dev, uint32_t address, uint8_t byte, int type);
int bt_erase(QorDev *dev, uint32_t address, int type);

// SPI (type 3).
void spi_reset(QorDev *dev);
uint8_t spi_read(QorDev *dev, uint32_t address);
void spi_block_read(QorDev *dev, uint32_t address, uint8_t *buf, int count);
int spi_erase(QorDev *dev, uint32_t address);
// Erases the 64 KiB sectors the range touches, programs and verifies: 0 when every byte
// verified. Only verifies when verify_only; then returns the number of bytes that differ.
int spi_block_program(QorDev *dev, uint32_t address, const uint8_t *data, int count,
                      bool verify_only);
// Programs pages without erasing: only bits that are set can be cleared.
bool spi_program_pages(QorDev *dev, uint32_t address, const uint8_t *data, int count);
constexpr uint32_t kSpiEraseSector = 0x10000;

// 16-bit command interface (type 5); addresses in words.
void f16_reset(QorDev *dev);
void f16_block_read(QorDev *dev, uint32_t word_address, uint8_t *buf, int count);
int f16_erase(QorDev *dev, uint32_t sector);
bool f16_block_program(QorDev *dev, uint32_t word_address, const uint8_t *data, int count);
// The board status and the logic's version, as detection reads them.
uint32_t f16_status(QorDev *dev, uint32_t *pal_version);

// Raw programming by type, without erasing; false when the chip did not take every byte.
bool program_raw(QorDev *dev, uint32_t address, const uint8_t *data, int count, int type);

// The row of a code, or null for a code outside the table.
const qor::prom::Code *code_row(int code);

} // namespace qor::flash
