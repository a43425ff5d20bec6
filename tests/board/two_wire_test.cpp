// The hand-driven two-wire buses against the virtual bus: open-drain lines and devices with
// their own state machines. Round trips are checked in the devices' registers; the failure
// paths by their messages and results after the retries the bus makes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "libqor.h"
#include "sim/peripheral_controls.h"
#include "support/message_log.h"
#include "support/virtual_board.h"

namespace {

// An EEPROM with board type 0x34 and a register device on bus 0, a register device on bus 1,
// another on bus 3 (whose clock a device may stretch), and one absent address.
constexpr const char *kBoard = "board: fex\n"
                               "device_id: 65\n"
                               "two_wire: 0 0x50 eeprom 0x34\n"
                               "two_wire: 0 0x20 registers\n"
                               "two_wire: 1 0x21 registers\n"
                               "two_wire: 3 0x22 registers\n";
constexpr uint32_t kAbsent = 0x33;

class TwoWire : public VirtualBoardTest {
  protected:
    void SetUp() override {
        VirtualBoardTest::SetUp();
        use_boards(kBoard);
        dev_.reset(qor_open_device("fex", 0, 0, 0));
        ASSERT_TRUE(dev_);
        max_sda_hi_retries_found = 0;
    }
    QorDev *dev() { return dev_.get(); }
    const QorTwoWire *bus(int n) { return qor_open_two_wire(dev(), n); }
    std::vector<uint8_t> chip(int bus, uint32_t address) {
        return qorsim::two_wire_registers("fex0", bus, address).value();
    }
    void faults(int bus, uint32_t address, const qorsim::TwoWireDeviceFaults &f) {
        ASSERT_TRUE(qorsim::set_two_wire_faults("fex0", bus, address, f));
    }

    Handle dev_;
};

struct Device {
    int bus;
    uint32_t address;
};

const Device kDevices[] = {{0, 0x20}, {2, 0x20}, {1, 0x21}, {3, 0x22}, {0, 0x50}};

TEST_F(TwoWire, WritesReachTheDevicesRegisters) {
    for (const Device &d : kDevices) {
        SCOPED_TRACE(testing::Message() << "bus " << d.bus << " address " << d.address);
        for (int reg : {0x00, 0x5A, 0xFF}) {
            uint8_t value = static_cast<uint8_t>(reg ^ 0xA5 ^ d.address);
            ASSERT_EQ(qor_two_wire_write_byte(dev(), bus(d.bus), d.address, reg, value), 0);
            EXPECT_EQ(chip(d.bus, d.address)[reg], value);
        }
    }
}

TEST_F(TwoWire, ReadsReturnTheDevicesRegistersInSequence) {
    for (const Device &d : kDevices) {
        SCOPED_TRACE(testing::Message() << "bus " << d.bus << " address " << d.address);
        std::vector<uint8_t> pattern = {0x00, 0xFF, 0x81, 0x7E, 0x12, static_cast<uint8_t>(d.bus)};
        ASSERT_TRUE(qorsim::set_two_wire_registers("fex0", d.bus, d.address, 0x40, pattern));
        std::vector<uint8_t> got(pattern.size() + 1, 0xEE);
        ASSERT_EQ(qor_two_wire_read(dev(), bus(d.bus), d.address, 0x40,
                                    static_cast<int>(pattern.size()), got.data()),
                  static_cast<int>(pattern.size()));
        EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.end() - 1), pattern);
        EXPECT_EQ(got.back(), 0xEE); // nothing past the length asked for
    }
}

TEST_F(TwoWire, TheBoardTypeIsTheEepromsFirstByte) {
    EXPECT_EQ(qor_two_wire_read_type(dev(), bus(0)), 0x34);
    // The address belongs to no device on bus 3: nothing answers and the type reads 0.
    MessageLog log;
    EXPECT_EQ(qor_two_wire_read_type(dev(), bus(3)), 0);
    EXPECT_EQ(log.text(), "read: dummy write failed ack\n");
}

TEST_F(TwoWire, AnEepromWriteWaitsOutTheWriteCycle) {
    ASSERT_EQ(qor_two_wire_write_byte(dev(), bus(0), 0x50, 0x10, 0x99), 0);
    ASSERT_EQ(qor_two_wire_write_byte(dev(), bus(0), 0x50, 0x11, 0x98), 0);
    EXPECT_EQ(chip(0, 0x50)[0x10], 0x99);
    EXPECT_EQ(chip(0, 0x50)[0x11], 0x98);
}

TEST_F(TwoWire, AWriteCycleThatNeverEndsFailsTheWriteWithAMessage) {
    faults(0, 0x50, {false, 0, 0, 1000000000});
    MessageLog log;
    EXPECT_EQ(qor_two_wire_write_byte(dev(), bus(0), 0x50, 0x10, 0x99), 1);
    EXPECT_EQ(log.text(), "write: device did not answer after its write cycle\n");
    EXPECT_EQ(chip(0, 0x50)[0x10], 0x99); // the data went in; only the wait failed
}

TEST_F(TwoWire, ADeviceThatNeverAcknowledgesFailsWithThePartsMessages) {
    faults(0, 0x20, {true});
    for (uint32_t address : {0x20u, kAbsent}) {
        SCOPED_TRACE(address);
        MessageLog log;
        uint8_t buf[4] = {};
        EXPECT_EQ(qor_two_wire_read(dev(), bus(0), address, 0, 4, buf), 0);
        EXPECT_EQ(log.text(), "read: dummy write failed ack\n");
        log.clear();
        EXPECT_EQ(qor_two_wire_write_byte(dev(), bus(0), address, 0, 1), 1);
        EXPECT_EQ(log.text(), "write: device write failed ack\n");
    }
    EXPECT_EQ(chip(0, 0x20)[0], 0);
}

TEST_F(TwoWire, AStuckDataLineFailsAfterTheRetries) {
    qorsim::set_two_wire_sda_stuck("fex0", 0, true);
    MessageLog log;
    uint8_t buf[2] = {};
    EXPECT_EQ(qor_two_wire_read(dev(), bus(0), 0x20, 0, 2, buf), 0);
    EXPECT_EQ(log.text(), "read: SDA failed to tristate after read\n");
    EXPECT_EQ(max_sda_hi_retries_found, 101);
    log.clear();
    EXPECT_EQ(qor_two_wire_write_byte(dev(), bus(0), 0x20, 0, 1), 1);
    EXPECT_EQ(log.text(), "write: SDA failed to tristate after post write read\n");
    EXPECT_EQ(qor_two_wire_reset(dev(), bus(0)), 1);
}

// A device holding the data line for exactly 100 retries fails a read but not the read-back
// after a write; 99 retries fail neither.
TEST_F(TwoWire, HoldingTheDataLineCountsAgainstReadsFromOneHundredRetries) {
    struct Case {
        uint32_t hold;
        int read_result;
        int write_result;
    };
    const Case cases[] = {{99, 1, 0}, {100, 0, 0}, {101, 0, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hold);
        faults(0, 0x20, {false, 0, c.hold});
        max_sda_hi_retries_found = 0;
        uint8_t buf = 0;
        MessageLog log;
        EXPECT_EQ(qor_two_wire_read(dev(), bus(0), 0x20, 0, 1, &buf), c.read_result);
        EXPECT_EQ(max_sda_hi_retries_found, static_cast<int>(std::min(c.hold, 101u)));
        EXPECT_EQ(qor_two_wire_write_byte(dev(), bus(0), 0x20, 7, 0x77), c.write_result);
        if (c.write_result == 0) {
            EXPECT_EQ(log.text().find("write:"), std::string::npos);
        }
        EXPECT_EQ(chip(0, 0x20)[7], 0x77);
        qor_two_wire_reset(dev(), bus(0));
    }
}

TEST_F(TwoWire, AClockStretchingDeviceStillWorks) {
    faults(3, 0x22, {false, 5});
    ASSERT_EQ(qor_two_wire_write_byte(dev(), bus(3), 0x22, 0x30, 0xC3), 0);
    EXPECT_EQ(chip(3, 0x22)[0x30], 0xC3);
    uint8_t buf[2] = {};
    ASSERT_EQ(qor_two_wire_write_byte(dev(), bus(3), 0x22, 0x31, 0x3C), 0);
    ASSERT_EQ(qor_two_wire_read(dev(), bus(3), 0x22, 0x30, 2, buf), 2);
    EXPECT_EQ(buf[0], 0xC3);
    EXPECT_EQ(buf[1], 0x3C);
}

TEST_F(TwoWire, AClockHeldLowForGoodEndsTheTransferWithMessages) {
    faults(3, 0x22, {false, 1000000000});
    MessageLog log;
    uint8_t buf = 0;
    EXPECT_EQ(qor_two_wire_read(dev(), bus(3), 0x22, 0x30, 1, &buf), 0);
    std::string text = log.text();
    EXPECT_NE(text.find("two-wire bus: clock line held low for 35 ms\n"), std::string::npos);
    EXPECT_NE(text.find("read: write address failed ack\n"), std::string::npos);
}

TEST_F(TwoWire, OpeningABus) {
    EXPECT_EQ(qor_open_two_wire(dev(), 5), nullptr);
    EXPECT_EQ(qor_open_two_wire(dev(), -1), nullptr);
    const QorTwoWire *none = qor_open_two_wire(dev(), 4);
    ASSERT_NE(none, nullptr);
    QorTwoWire zero{};
    EXPECT_EQ(std::memcmp(none, &zero, sizeof zero), 0);
    EXPECT_EQ(bus(3)->flags, 1);
    EXPECT_EQ(bus(0)->control_reg, bus(2)->control_reg);
    // The empty bus refuses transfers instead of driving register 0.
    MessageLog log;
    uint8_t buf = 0;
    EXPECT_EQ(qor_two_wire_read(dev(), none, 0x50, 0, 1, &buf), 0);
    EXPECT_EQ(qor_two_wire_write_byte(dev(), none, 0x50, 0, 1), 1);
    EXPECT_EQ(log.text(), "read: the bus has no lines\nwrite: the bus has no lines\n");
}

// A transfer abandoned while the device drives the data line leaves the bus stuck until a
// reset clocks the device out of it.
TEST_F(TwoWire, AResetFreesADeviceLeftMidRead) {
    ASSERT_TRUE(qorsim::set_two_wire_registers("fex0", 0, 0x20, 0, {0x00, 0x00}));
    const QorTwoWire *b = bus(0);
    qor_two_wire_start(dev(), b);
    qor_two_wire_write_8bits(dev(), b, 0x20 << 1 | 1);
    ASSERT_EQ(qor_two_wire_check_ack(dev(), b), 1);
    qor_two_wire_read_8bits(dev(), b);
    qor_two_wire_wr_databit(dev(), b, 0); // acknowledged: the device drives its next byte
    qor_two_wire_clock_hi(dev(), b);
    qor_two_wire_clock_low(dev(), b);
    EXPECT_EQ(qor_two_wire_reset(dev(), b), 0);
    uint8_t type = qor_two_wire_read_type(dev(), b);
    EXPECT_EQ(type, 0x34);
}

TEST_F(TwoWire, ChangingBitsKeepsTheOthersAndReturnsTheRegister) {
    uint32_t reg = static_cast<uint32_t>(bus(1)->control_reg);
    qor_reg_write(dev(), reg, 0xA3);
    uint32_t back = qor_two_wire_chg_bit(dev(), reg, 0x03, 0x04);
    EXPECT_EQ(back & ~0x10u, 0xA4u); // the data input bit shows the line
}

} // namespace
