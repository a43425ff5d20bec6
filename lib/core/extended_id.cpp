// The extended board id port. The host drives three lines of the board-id register:
// 0x80 enable, 0x40 clock, 0x20 data; the sequences below write them as one byte. Data falling
// while the clock is high starts a read-out (the device reloads its stream), data rising while the
// clock is high stops it, and each clock pulse with enable set shifts the next bit onto the data
// line, most significant first. The stream is a header word (word count including itself in bits
// 20-31, id in bits 8-19, revision in bits 0-7) followed by the extended words. The mode select
// register selects the device's mode; some mezzanines answer only in mode 1.

#include <cstdio>
#include <initializer_list>

#include "abi/register_map.h"
#include "core/extended_id.h"

namespace {

using qor::regs::kBoardId;
using qor::regs::kBoardIdData;
constexpr int kFlushClocks = 500;
constexpr int kAttemptsPerMode = 2;

void drive(QorDev *dev, std::initializer_list<uint32_t> lines) {
    for (uint32_t v : lines)
        qor_reg_write(dev, kBoardId, v);
}

void clock_pulses(QorDev *dev, int n) {
    for (int i = 0; i < n; ++i)
        drive(dev, {0xC0, 0x80});
}

uint32_t read_word(QorDev *dev) {
    uint32_t word = 0;
    for (int bit = 31; bit >= 0; --bit) {
        drive(dev, {0xC0, 0x80});
        if (qor_reg_read(dev, kBoardId) & kBoardIdData) word |= 1u << bit;
    }
    return word;
}

// One read-out: a valid header counts 1 to 32 words including itself.
bool attempt(QorDev *dev) {
    qor_extbdid_reset(dev);
    uint32_t header = read_word(dev);
    int32_t words = static_cast<int32_t>(header) >> 20;
    if (words < 1 || words > 32) {
        qor_extbdid_stop(dev);
        qor_msg(QOR_MSG_LIB_WARN, "Warning: bitstream error during extended board id lookup?\n");
        return false;
    }
    dev->mezz.id = static_cast<int>(header >> 8 & 0xFFF);
    dev->mezz.extended_rev = static_cast<int>(header & 0xFF);
    for (int i = 0; i < words - 1; ++i)
        dev->mezz.extended_data[i] = read_word(dev);
    qor_extbdid_stop(dev);
    dev->mezz.n_extended_words = words - 1;
    return true;
}

bool attempts(QorDev *dev) {
    for (int i = 0; i < kAttemptsPerMode; ++i)
        if (attempt(dev)) return true;
    return false;
}

} // namespace

namespace qor {

void read_extended_id(QorDev *dev) {
    if (attempts(dev)) return;
    qor_msg(QOR_MSG_LIB_WARN, "Warning: attempting to detect vexa.\n");
    qor_reg_write(dev, qor::regs::kBoardIdMode, 1);
    if (attempts(dev)) return;
    qor_extbdid_stop(dev);
    dev->mezz.id = -1;
    dev->mezz.n_extended_words = -1;
}

} // namespace qor

extern "C" {

int qor_extbdid_reset(QorDev *dev) {
    drive(dev, {0xA0, 0x20, 0x60, 0x40, 0x00, 0x20, 0xA0});
    clock_pulses(dev, kFlushClocks);
    if (!(qor_reg_read(dev, kBoardId) & kBoardIdData))
        std::printf("After %d loops BDID databus is still low\n", kFlushClocks);
    drive(dev, {0x00, 0x40, 0x60, 0x40, 0x00, 0x20, 0xA0});
    clock_pulses(dev, 2);
    drive(dev, {0xA0, 0x20, 0x60, 0x40, 0x00, 0x20, 0xA0});
    return 0;
}

int qor_extbdid_stop(QorDev *dev) {
    drive(dev, {0xC0, 0x80, 0x00, 0x40, 0x60, 0x20, 0xA0});
    clock_pulses(dev, 2);
    drive(dev, {0xE0});
    return 0;
}

} // extern "C"
