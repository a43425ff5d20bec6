// The serial flash (type 3), bit-banged through the 16-bit view of the flash port: each
// output bit is one register write that clocks it out, each input bit one register read of
// the flash's data-out line followed by a clock, and every register write is followed by a
// read of the address register, which gives the flash its setup time.

#include <algorithm>
#include <cstdio>
#include <vector>

#include "board/flash_internal.h"

namespace qor::flash {
namespace {

using namespace qor::flash_port;

// Wakes, erases, programs and reads back the serial flash. Each operation is built from
// transaction(), which clocks a command out, clocks the answer in and releases the chip. Erasing
// and programming follow one pattern: write enable, the command, then status polls until the busy
// bit clears. spi_block_program runs the whole chain of detection, erase, programming and
// comparison, while spi_program_pages does the programming step alone after a wake-up.
constexpr uint8_t kWakeUp = 0xAB;
constexpr uint8_t kWriteEnable = 0x06;
constexpr uint8_t kSectorErase = 0xD8;
constexpr uint8_t kReadStatus = 0x05;
constexpr uint8_t kPageProgram = 0x02;
constexpr uint8_t kFastRead = 0x0B;
constexpr uint8_t kBusy = 0x01;
constexpr int kPage = 256;
constexpr int kBusyPolls = 100000;
constexpr int kWakeUps = 5;
constexpr int kReportedMismatches = 11;
constexpr int kDotEvery = 10000;

void clock_out(QorDev *dev, uint8_t byte) {
    for (int bit = 7; bit >= 0; --bit) {
        write_data16(dev, kSpiSelect | ((byte >> bit & 1) ? kSpiDataOut : 0));
        read_address(dev);
    }
}

// One transaction: the command and its output bytes, then `in` bytes clocked in.
void transaction(QorDev *dev, const std::vector<uint8_t> &out, uint8_t *in, int count) {
    for (uint8_t b : out)
        clock_out(dev, b);
    for (int i = 0; i < count; ++i) {
        uint8_t byte = 0;
        for (int bit = 7; bit >= 0; --bit) {
            // The flash puts its next bit on the line after each clock, so a bit is read before
            // the clock that brings the following one. The very last bit gets no clock: one input
            // byte takes eight reads and seven clocks.
            byte = static_cast<uint8_t>(byte << 1 | (read_data16(dev) >> kSpiDataInBit & 1));
            if (i == count - 1 && bit == 0) break;
            write_data16(dev, kSpiSelect);
            read_address(dev);
        }
        in[i] = byte;
    }
    // Releasing the chip ends the command; the flash starts an erase or a page program at this
    // point, not before.
    write_data16(dev, kSpiSelect | kSpiRelease);
    read_address(dev);
}

std::vector<uint8_t> with_address(uint8_t command, uint32_t address) {
    return {command, static_cast<uint8_t>(address >> 16), static_cast<uint8_t>(address >> 8),
            static_cast<uint8_t>(address)};
}

uint8_t signature(QorDev *dev) {
    uint8_t sig = 0;
    // The wake-up command takes three filler bytes before the signature comes back; their value
    // does not matter.
    transaction(dev, {kWakeUp, '5', '5', '5'}, &sig, 1);
    return sig;
}

// Polls the status until the busy bit clears; false after kBusyPolls polls.
bool wait_ready(QorDev *dev) {
    for (int i = 0; i < kBusyPolls; ++i) {
        uint8_t status = 0;
        transaction(dev, {kReadStatus}, &status, 1);
        if (!(status & kBusy)) return true;
    }
    return false;
}

void fast_read(QorDev *dev, uint32_t address, uint8_t *buf, int count) {
    std::vector<uint8_t> out = with_address(kFastRead, address);
    // Fast read needs one filler byte after the address; without it the data would arrive shifted
    // by a byte.
    out.push_back(0);
    transaction(dev, out, buf, count);
}

// Up to five wake-ups 100 ms apart, until the flash answers with a signature.
bool detect_device(QorDev *dev) {
    uint8_t sig = 0;
    // A non-zero answer ends the wake-ups, so a wrong signature such as 0xFF fails at once, while
    // an answer of zero is tried again.
    for (int i = 0; i < kWakeUps && sig == 0; ++i) {
        if (i) qor_msleep(100);
        sig = signature(dev);
    }
    if (sig == 0x11 || sig == 0x13 || sig == 0x14) return true;
    report(1, "    Error, did not detect SPI flash device, ");
    report(1, "      spi_reset() returned 0x%02x, not 0x11/0x13/0x14\n", sig);
    return false;
}

bool erase_range(QorDev *dev, uint32_t address, int count) {
    uint32_t first = address >> 16 & 0xFF;
    uint32_t last = (address + static_cast<uint32_t>(count)) >> 16 & 0xFF;
    report(1, "  First sector is %u, last is %u, erasing", first, last);
    bool ok = true;
    // Whole sectors are erased, including bytes outside the range: 0x100 bytes at 0x12000 clear
    // all of sector 1.
    for (uint32_t s = first; s <= last && ok; ++s) {
        ok = spi_erase(dev, s * kSpiEraseSector) == 0;
        report(1, ".");
    }
    report(1, "\n");
    return ok;
}

// Programs page pieces; prints a dot at every data offset that is a multiple of 10000.
bool program_pieces(QorDev *dev, uint32_t address, const uint8_t *data, int count, bool dots) {
    for (int done = 0; done < count;) {
        uint32_t at = address + static_cast<uint32_t>(done);
        // A page program wraps round inside its 256-byte page, so no piece may cross a page
        // boundary. 300 bytes at 0x1F0 go as 16, 256 and 28.
        int piece = std::min(count - done, kPage - static_cast<int>(at % kPage));
        // The flash drops its write enable after each program, so every piece needs a new one.
        transaction(dev, {kWriteEnable}, nullptr, 0);
        std::vector<uint8_t> out = with_address(kPageProgram, at);
        out.insert(out.end(), data + done, data + done + piece);
        transaction(dev, out, nullptr, 0);
        if (!wait_ready(dev)) return false;
        for (int i = done; dots && i < done + piece; ++i)
            if (i % kDotEvery == 0) {
                std::printf(".");
                std::fflush(stdout);
            }
        done += piece;
    }
    return true;
}

int compare(QorDev *dev, uint32_t address, const uint8_t *data, int count) {
    int errors = 0;
    uint8_t page[kPage];
    for (int done = 0; done < count; done += kPage) {
        int n = std::min(kPage, count - done);
        fast_read(dev, address + static_cast<uint32_t>(done), page, n);
        for (int i = 0; i < n; ++i) {
            if (page[i] == data[done + i]) continue;
            if (errors < kReportedMismatches)
                report(1, "Error at 0x%x: wrote:%02x, read:%02x\n",
                       address + static_cast<uint32_t>(done + i), data[done + i], page[i]);
            ++errors;
        }
    }
    return errors;
}

} // namespace

void spi_reset(QorDev *dev) { signature(dev); }

// No wake-up is sent here, so the flash must already be awake, for example after spi_reset.
uint8_t spi_read(QorDev *dev, uint32_t address) {
    uint8_t byte = 0;
    fast_read(dev, address, &byte, 1);
    return byte;
}

void spi_block_read(QorDev *dev, uint32_t address, uint8_t *buf, int count) {
    signature(dev);
    if (count < 1 || count > kPage) {
        report(2, "Error, bad spi_read() rcnt of %d\n", count);
        return;
    }
    fast_read(dev, address, buf, count);
}

int spi_erase(QorDev *dev, uint32_t address) {
    transaction(dev, {kWriteEnable}, nullptr, 0);
    transaction(dev, with_address(kSectorErase, address), nullptr, 0);
    if (wait_ready(dev)) return 0;
    report(2, "erase spun for too long, bailing out\n");
    return -1;
}

int spi_block_program(QorDev *dev, uint32_t address, const uint8_t *data, int count,
                      bool verify_only) {
    if (!detect_device(dev)) return -1;
    if (!verify_only) {
        if (!erase_range(dev, address, count)) return -1;
        report(1, "  Writing 0x%x bytes to spiflash at 0x%x.", count, address);
        if (!program_pieces(dev, address, data, count, true)) return -1;
    }
    report(1, "  Verifying.");
    int errors = compare(dev, address, data, count);
    if (errors)
        report(1, "    Saw %d errors\n", errors);
    else
        report(1, "\nno errors\n");
    // A verify-only call returns the number of mismatches, or -1 when no flash was detected; a
    // programming call turns any mismatch into -1.
    return verify_only ? errors : (errors ? -1 : 0);
}

// Nothing is erased or compared here, and programming can only turn ones into zeros, so the
// sectors must be erased beforehand.
bool spi_program_pages(QorDev *dev, uint32_t address, const uint8_t *data, int count) {
    signature(dev);
    return program_pieces(dev, address, data, count, false);
}

} // namespace qor::flash
