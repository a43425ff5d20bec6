// The access functions by flash type: each dispatches to its method. LTX PROMs have no
// access routines: reads give 0 and writes do nothing.

#include <cstdio>
#include <cstring>
#include <vector>

#include "board/flash_internal.h"

namespace {

using namespace qor::flash;
using qor::prom::kTypeBt;
using qor::prom::kTypeBt2;
using qor::prom::kTypeF16;
using qor::prom::kTypeSpi;
using qor::prom::kTypeX;

bool parallel(int type) { return type == kTypeX || type == kTypeBt || type == kTypeBt2; }

// Callers check parallel() or kTypeX first: every type other than kTypeX is handed to the boot
// controller here.
bool program_byte(QorDev *dev, uint32_t address, uint8_t byte, int type) {
    return type == kTypeX ? x_program(dev, address, byte) : bt_program(dev, address, byte, type);
}

} // namespace

namespace qor::flash {

// The address counts 16-bit words for kTypeF16 and bytes for the other types. The parallel types
// stop at the first byte that fails, with the bytes before it already programmed.
bool program_raw(QorDev *dev, uint32_t address, const uint8_t *data, int count, int type) {
    if (type == kTypeSpi) return spi_program_pages(dev, address, data, count);
    if (type == kTypeF16) return f16_block_program(dev, address, data, count);
    if (!parallel(type)) return false;
    for (int i = 0; i < count; ++i)
        if (!program_byte(dev, address + static_cast<uint32_t>(i), data[i], type)) return false;
    return true;
}

} // namespace qor::flash

extern "C" {

void qor_flash_reset(QorDev *dev, int type) {
    if (!dev) return;
    if (type == kTypeX) x_reset(dev);
    if (type == kTypeBt || type == kTypeBt2) bt_reset(dev, type);
    if (type == kTypeSpi) spi_reset(dev);
    if (type == kTypeF16) f16_reset(dev);
}

// kTypeF16 also falls through to 0 here; its contents are read through qor_flash_block_read.
uint8_t qor_flash_read8(QorDev *dev, uint32_t address, int type) {
    if (!dev) return 0;
    if (type == kTypeX) return x_read(dev, address);
    if (type == kTypeBt || type == kTypeBt2) return bt_read(dev, address);
    if (type == kTypeSpi) return spi_read(dev, address);
    return 0;
}

// Returns buf, or null for bad arguments with the buffer untouched. Types without a read routine
// fill it with zeros.
uint8_t *qor_flash_block_read(QorDev *dev, uint32_t address, uint8_t *buf, int count, int type) {
    if (!dev || !buf || count < 0) return nullptr;
    if (type == kTypeSpi) {
        spi_block_read(dev, address, buf, count);
    } else if (type == kTypeF16) {
        // The address is in words but count is in bytes: 16 bytes from 0x100 cover words 0x100 to
        // 0x107.
        f16_block_read(dev, address, buf, count);
    } else {
        for (int i = 0; i < count; ++i)
            buf[i] = qor_flash_read8(dev, address + static_cast<uint32_t>(i), type);
    }
    return buf;
}

void qor_flash_print16(QorDev *dev, uint32_t address, int type) {
    if (!verbose_at(3)) return;
    uint8_t bytes[16] = {};
    const uint8_t *shown = bytes;
    if (type == kTypeF16) {
        qor_flash_block_read(dev, address, bytes, 16, type);
        // Skips the first byte; 16 were read, so the 15 shown still end inside the array.
        shown = bytes + 1;
    } else {
        qor_flash_block_read(dev, address, bytes, 15, type);
    }
    std::printf("%08x ", address);
    for (int i = 0; i < 15; ++i)
        std::printf(" %02x", shown[i]);
    std::printf("\n");
}

// Nothing reports a failure to the caller. The SPI path erases and verifies through
// spi_block_program, while the parallel types program over what is there.
void qor_flash_byte_program(QorDev *dev, uint32_t address, uint8_t byte, int type) {
    if (!dev || type == kTypeF16) return;
    if (type == kTypeSpi)
        spi_block_program(dev, address, &byte, 1, false);
    else if (parallel(type))
        program_byte(dev, address, byte, type);
}

int qor_flash_block_program(QorDev *dev, uint32_t address, const uint8_t *data, int count,
                            int type) {
    if (!dev || !data || count < 0) return -1;
    // For this type a count of 0 means that data is a string ending in a zero byte, which is not
    // itself programmed: "AB" gives 2 bytes, one word of 0x4241.
    if (type == kTypeF16 && count == 0)
        count = static_cast<int>(std::strlen(reinterpret_cast<const char *>(data)));
    // Only SPI erases as part of this call; for the other types the sectors must have been erased
    // beforehand, with qor_sector_erase.
    if (type == kTypeSpi) return spi_block_program(dev, address, data, count, false);
    if (type == kTypeF16 || parallel(type))
        return program_raw(dev, address, data, count, type) ? 0 : -1;
    return -1;
}

// A positive result is the number of bytes that differ, so callers must tell it apart from both 0
// and -1.
int qor_flash_verify(QorDev *dev, uint32_t address, const uint8_t *data, int count, int type) {
    if (!dev || !data || count < 0) return -1;
    if (type == kTypeSpi) return spi_block_program(dev, address, data, count, true);
    report(2, "Oops! Can't verify type %d xilinx with qor_flash_verify (promtool internal)\n",
           type);
    return -1;
}

int qor_sector_erase(QorDev *dev, int sector, int sector_size, int type) {
    if (!dev || sector < 0) return -1;
    // Only the parallel types use sector_size: sector 3 of 0x4000 bytes is at 0xC000. For SPI,
    // sector 3 is at byte 0x30000 whatever the size passed, and kTypeF16 takes the number as the
    // high half of a word address.
    uint32_t address = static_cast<uint32_t>(sector) * static_cast<uint32_t>(sector_size);
    if (type == kTypeX) return x_erase(dev, address);
    if (type == kTypeBt || type == kTypeBt2) return bt_erase(dev, address, type);
    if (type == kTypeSpi) return spi_erase(dev, static_cast<uint32_t>(sector) * kSpiEraseSector);
    if (type == kTypeF16) return f16_erase(dev, static_cast<uint32_t>(sector));
    // A type without an erase routine counts as success.
    return 0;
}

} // extern "C"
