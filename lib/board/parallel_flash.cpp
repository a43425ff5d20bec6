// The byte-wide parallel flashes: behind the parallel address and data port (type 0), and
// behind the boot controller (types 1 and 4), which takes an address a byte at a time.
// Both speak the AMD command set: unlock cycles, then the command; while the chip programs
// or erases, reads show its status, whose bit 7 is the complement of the programmed bit 7
// (and 0 during an erase), so polling for the data is polling for the end.

#include <chrono>

#include "board/flash_internal.h"

namespace qor::flash {
namespace {

using namespace qor::flash_port;

using Clock = std::chrono::steady_clock;

// How long an erase may keep a chip busy before the host gives up on it; typical sector
// erases take under a second.
constexpr auto kEraseLimit = std::chrono::seconds(3);
// Polls of a slow erase that are not worth a pause.
constexpr int kUnpausedErasePolls = 32768;
// Polls of the data after programming before the byte is given up on or reissued.
constexpr int kXPollsPerReport = 100;
constexpr int kXReports = 10;
constexpr int kBtPollsPerIssue = 1000;
constexpr int kBtReissues = 5;

struct Unlock {
    uint32_t first;
    uint32_t second;
};
// Type 0 and the first try of type 1 use the 29F010's cycles; 29LV parts decode fewer
// address bits, so the same cycles reach them; type 1 falls back to the short form.
constexpr Unlock kLong{0x5555, 0x2AAA};
constexpr Unlock kShort{0x555, 0x2AA};
constexpr Unlock kBt2{0xAAA, 0x555};

void x_cycle(QorDev *dev, uint32_t address, uint8_t byte, uint32_t strobes) {
    write_data(dev, byte);
    read_address(dev);
    write_address(dev, (address & kXAddressMask) | strobes);
    read_address(dev);
}

void x_command(QorDev *dev, uint32_t address, uint8_t byte) {
    x_cycle(dev, address, byte, kXWriteStrobe);
}

void bt_send(QorDev *dev, uint32_t command, uint32_t byte) {
    write_data(dev, command << kBtCommandShift | (byte & 0xFF));
    write_data(dev, 0);
}

void bt_load_address(QorDev *dev, uint32_t address) {
    write_data(dev, 0);
    bt_send(dev, kBtAddress0, address);
    bt_send(dev, kBtAddress1, address >> 8);
    bt_send(dev, kBtAddress2, address >> 16);
}

void bt_read_mode(QorDev *dev) { write_data(dev, kBtRead << kBtCommandShift); }

void bt_program_cycles(QorDev *dev, Unlock u, uint32_t address, uint8_t byte) {
    bt_write(dev, u.first, 0xAA);
    bt_write(dev, u.second, 0x55);
    bt_write(dev, u.first, 0xA0);
    bt_write(dev, address, byte);
    bt_read_mode(dev);
}

void erase_cycles(QorDev *dev, Unlock u, uint32_t address,
                  void (*write)(QorDev *, uint32_t, uint8_t)) {
    write(dev, u.first, 0xAA);
    write(dev, u.second, 0x55);
    write(dev, u.first, 0x80);
    write(dev, u.first, 0xAA);
    write(dev, u.second, 0x55);
    write(dev, address, 0x30);
}

// Polls the byte at address until bit 7 is set (an erased byte): 0, or 1 when the chip is
// still busy after the erase limit.
int wait_erased(QorDev *dev, uint32_t address, uint8_t (*read)(QorDev *, uint32_t), int unpaused) {
    auto give_up = Clock::now() + kEraseLimit;
    for (int polls = 0;; ++polls) {
        if (polls >= unpaused) qor_msleep(1);
        if (read(dev, address) & 0x80) return 0;
        if (Clock::now() > give_up) return 1;
    }
}

// Polls the live byte after a boot-controller program until it equals the data; false after
// `polls` polls.
bool bt_wait_data(QorDev *dev, uint8_t byte, int polls, int *total) {
    for (int i = 0; i < polls; ++i, ++*total)
        if ((read_data(dev) & 0xFF) == byte) return true;
    return false;
}

} // namespace

void x_reset(QorDev *dev) {
    x_command(dev, kLong.first, 0xAA);
    x_command(dev, kLong.second, 0x55);
    x_command(dev, kLong.first, 0xF0);
}

uint8_t x_read(QorDev *dev, uint32_t address) {
    read_address(dev);
    write_address(dev, (address & kXAddressMask) | kXReadStrobe);
    read_address(dev);
    return static_cast<uint8_t>(read_data(dev) & 0xFF);
}

void x_write(QorDev *dev, uint32_t address, uint8_t byte) {
    x_cycle(dev, address, byte, kXWriteStrobe | kXReadStrobe);
}

bool x_program(QorDev *dev, uint32_t address, uint8_t byte) {
    x_command(dev, kLong.first, 0xAA);
    x_command(dev, kLong.second, 0x55);
    x_command(dev, kLong.first, 0xA0);
    x_write(dev, address, byte);
    int polls = 0;
    for (int round = 0; round < kXReports; ++round) {
        for (int i = 0; i < kXPollsPerReport; ++i, ++polls) {
            uint8_t value = x_read(dev, address);
            if (value == byte) {
                note_polls(polls);
                return true;
            }
            if (i == kXPollsPerReport - 1)
                report(2, "xbyte_program: failed on %x data %x val %x\n", address, byte, value);
        }
    }
    return false;
}

int x_erase(QorDev *dev, uint32_t address) {
    erase_cycles(dev, kLong, address, x_command);
    return wait_erased(dev, address, x_read, kUnpausedErasePolls);
}

void x_autoselect(QorDev *dev, uint8_t *manufacturer, uint8_t *device) {
    x_command(dev, kLong.first, 0xAA);
    x_command(dev, kLong.second, 0x55);
    x_command(dev, kLong.first, 0x90);
    *manufacturer = x_read(dev, 0);
    *device = x_read(dev, 1);
}

void bt_write(QorDev *dev, uint32_t address, uint8_t byte) {
    bt_load_address(dev, address);
    bt_send(dev, kBtWrite, byte);
}

uint8_t bt_read(QorDev *dev, uint32_t address) {
    bt_load_address(dev, address);
    bt_read_mode(dev);
    uint8_t value = static_cast<uint8_t>(read_data(dev) & 0xFF);
    write_data(dev, 0);
    return value;
}

void bt_reset(QorDev *dev, int type) {
    if (type == qor::prom::kTypeBt2) {
        bt_write(dev, 0, 0xF0);
        return;
    }
    bt_write(dev, kShort.first, 0xAA);
    bt_write(dev, kShort.second, 0x55);
    bt_write(dev, kShort.first, 0xF0);
}

bool bt_program(QorDev *dev, uint32_t address, uint8_t byte, int type) {
    bool second_generation = type == qor::prom::kTypeBt2;
    Unlock unlock = second_generation ? kBt2 : kLong;
    bt_program_cycles(dev, unlock, address, byte);
    int polls = 0;
    for (int issue = 0; issue <= kBtReissues; ++issue) {
        if (bt_wait_data(dev, byte, kBtPollsPerIssue, &polls)) {
            write_data(dev, 0);
            note_polls(polls);
            return true;
        }
        uint8_t value = static_cast<uint8_t>(read_data(dev) & 0xFF);
        if (issue == kBtReissues) {
            report(1, "%s: failed on %x data %x val %x\n",
                   second_generation ? "bt2_byte_program" : "bt_byte_program", address, byte,
                   value);
            break;
        }
        if (!second_generation) {
            report(2, "bt_byte_program: failed on %x data %x val %x\n", address, byte, value);
            unlock = kShort;
        }
        bt_reset(dev, type);
        bt_program_cycles(dev, unlock, address, byte);
    }
    write_data(dev, 0);
    return false;
}

int bt_erase(QorDev *dev, uint32_t address, int type) {
    bool second_generation = type == qor::prom::kTypeBt2;
    erase_cycles(dev, second_generation ? kBt2 : kLong, address, bt_write);
    return wait_erased(dev, address, bt_read, second_generation ? 0 : kUnpausedErasePolls);
}

} // namespace qor::flash
