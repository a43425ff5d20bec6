// The 16-bit command interface (type 5) to a word-wide S29GL flash: the host loads a word
// address in two halves, writes operands to the chip's unlock addresses or the loaded one,
// fills the chip's write buffer a word at a time, and polls the board status for the chip's
// ready line. Addresses count 16-bit words.

#include <algorithm>

#include "board/flash_internal.h"

namespace qor::flash {
namespace {

using namespace qor::flash_port;

constexpr int kEraseTimeout = 1200;
constexpr int kProgramTimeout = 200;
constexpr uint32_t kBufferWords = 256;
constexpr uint32_t kReady = qor::prom::kF16Ready;

uint32_t word(uint32_t command, uint32_t operand) {
    return command << kF16CommandShift | (operand & kF16OperandMask);
}

// One command; for a write with a time-out, waits for the chip's ready line: `timeout` polls
// without pausing, then up to `timeout` more 1 ms apart. Returns 0, or the paused polls
// when the chip stayed busy.
int command(QorDev *dev, uint32_t c, uint32_t operand, int timeout = -1) {
    write_data(dev, word(c, operand));
    write_data(dev, word(kF16Idle, operand));
    if (c != kF16Write) return 0;
    write_data(dev, word(kF16Status, operand));
    if (timeout >= 0) {
        int paused = 0;
        uint32_t status = read_data(dev);
        for (int polls = 1; !(status & kReady); ++polls) {
            if (polls > timeout) {
                if (++paused > timeout) {
                    write_data(dev, word(kF16Idle, 0));
                    report(2, "Timeout: ID_REG = %4.4X; CMD = %X; DATA = %4.4X; count = %d\n",
                           status, c, operand, paused);
                    return paused;
                }
                qor_msleep(1);
            }
            status = read_data(dev);
        }
    }
    write_data(dev, word(kF16Idle, 0));
    return 0;
}

void load_address(QorDev *dev, uint32_t address) {
    command(dev, kF16AddressLow, address & 0xFFFF);
    command(dev, kF16AddressHigh, address >> 16);
}

// Words of a buffer load starting at address with `left` bytes to go.
uint32_t chunk_words(uint32_t address, int left) {
    uint32_t wanted = static_cast<uint32_t>(left + 1) / 2;
    return std::min(wanted, kBufferWords - address % kBufferWords);
}

} // namespace

void f16_reset(QorDev *dev) {
    command(dev, kF16Control, kF16ResetHold);
    qor_msleep(100);
    command(dev, kF16Control, 0);
    qor_msleep(100);
}

void f16_block_read(QorDev *dev, uint32_t address, uint8_t *buf, int count) {
    command(dev, kF16AddressHigh, address >> 16);
    for (int i = 0; i < count; i += 2, ++address) {
        if (i && (address & 0xFFFF) == 0) command(dev, kF16AddressHigh, address >> 16);
        command(dev, kF16AddressLow, address & 0xFFFF);
        uint32_t w = read_data(dev);
        buf[i] = static_cast<uint8_t>(w);
        if (i + 1 < count) buf[i + 1] = static_cast<uint8_t>(w >> 8);
    }
}

int f16_erase(QorDev *dev, uint32_t sector) {
    command(dev, kF16AddressLow, 0);
    command(dev, kF16AddressHigh, sector);
    command(dev, kF16Unlock1, 0xAA);
    command(dev, kF16Unlock2, 0x55);
    command(dev, kF16Unlock1, 0x80);
    command(dev, kF16Unlock1, 0xAA);
    command(dev, kF16Unlock2, 0x55);
    return command(dev, kF16Write, 0x30, kEraseTimeout);
}

bool f16_block_program(QorDev *dev, uint32_t address, const uint8_t *data, int count) {
    int done = 0;
    while (done < count) {
        uint32_t start = address;
        uint32_t words = chunk_words(address, count - done);
        load_address(dev, start);
        command(dev, kF16Unlock1, 0xAA);
        command(dev, kF16Unlock2, 0x55);
        command(dev, kF16Write, 0x25);
        command(dev, kF16Write, words - 1);
        do {
            uint32_t w = data[done];
            if (done + 1 < count)
                w |= static_cast<uint32_t>(data[done + 1]) << 8;
            else
                w |= 0xFF00; // the odd last byte leaves its partner erased
            command(dev, kF16BufferWord, w);
            done += 2;
            ++address;
        } while (done < count && address % kBufferWords != 0);
        load_address(dev, start);
        int result = command(dev, kF16Write, 0x29, kProgramTimeout);
        if (result > kProgramTimeout) {
            report(1, "TIMEOUT: Programming failure at address %8.8X; code = %d\n", start, result);
            return false;
        }
    }
    return true;
}

uint32_t f16_status(QorDev *dev, uint32_t *pal_version) {
    write_data(dev, word(kF16Status, 0));
    uint32_t status = read_data(dev);
    write_data(dev, word(kF16Idle, 0));
    write_data(dev, word(kF16PalVersion, 0));
    *pal_version = read_data(dev);
    write_data(dev, word(kF16Idle, 0));
    return status;
}

} // namespace qor::flash
