// Single-value driver settings, the transfer-time register actions and the direction bits, as
// the virtual board's driver holds them.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <vector>

#include "abi/driver_abi.h"
#include "libqor.h"
#include "sim/qorsim.h"
#include "support/board_access.h"
#include "support/capture.h"
#include "support/virtual_board.h"

namespace {

// Drives the library's per-channel setters through a handle on channel 1 of dax unit 0 and checks
// what arrived. A value goes in through dev(), and the test then reads it back through the
// matching getter or straight from the simulator's settings through board(). The default channel
// of board() has to match the channel SetUp opens, or the checks would look at settings nobody
// wrote. A few tests open a further handle: a second channel, a fex board, or the dmy device.
// Fault injection covers the error path.
class DriverSettingsTest : public VirtualBoardTest {
  protected:
    void SetUp() override {
        VirtualBoardTest::SetUp();
        dev_.reset(qor_open_channel("dax", 0, 1));
        ASSERT_TRUE(dev_);
    }
    QorDev *dev() { return dev_.get(); }
    // Gives the simulator's own record by reference, so a later call sees the current values
    // without going through the library's getters.
    qorsim::ChannelSettings &board(int channel = 1) {
        return board_state("dax", 0).channels[channel].settings;
    }
    Handle dev_;
};

TEST_F(DriverSettingsTest, SettersReachTheChannelAndGettersReadThemBack) {
    // Setter and getter pairs run through the same three checks. The interrupt mask pair is
    // wrapped to fit the int signatures, so the 0 its setter entry yields comes from the wrapper
    // and says nothing about the driver.
    struct {
        const char *name;
        std::function<int(QorDev *, int)> set;
        std::function<int(QorDev *)> get;
    } cases[] = {
        {"debug", qor_set_debug, qor_get_debug},
        {"firstflush", qor_set_firstflush, qor_get_firstflush},
        {"burst", qor_set_burst_enable, qor_get_burst_enable},
        {"drivertype", qor_set_drivertype, qor_get_drivertype},
        {"intr mask",
         [](QorDev *d, int v) {
             qor_set_intr_mask(d, static_cast<uint32_t>(v));
             return 0;
         },
         [](QorDev *d) { return static_cast<int>(qor_get_intr_mask(d)); }},
    };
    // Stays open and unwritten while channel 1 gets 0x1234, so a setting stored per board instead
    // of per channel would show up here as non-zero.
    Handle channel2(qor_open_channel("dax", 0, 2));
    for (const auto &c : cases) {
        EXPECT_EQ(c.set(dev(), 0x1234), 0) << c.name;
        EXPECT_EQ(c.get(dev()), 0x1234) << c.name;
        EXPECT_EQ(c.get(channel2.get()), 0) << c.name << ": settings are per channel";
    }
}

TEST_F(DriverSettingsTest, PlainSettersAreHeldByTheBoard) {
    EXPECT_EQ(qor_set_eodma_int(dev(), 3), 0);
    EXPECT_EQ(qor_set_autodir(dev(), 1), 0);
    qor_set_abortintr(dev(), 1);
    EXPECT_EQ(qor_set_ignore_signals(dev(), 1), 0);
    EXPECT_EQ(qor_set_has_fexa_direction_bit(dev(), 1), 0);
    EXPECT_EQ(qor_set_sync_interval(dev(), 250), 0);
    // Mixed signs and distinct magnitudes show both a swapped argument and a value that lost its
    // sign on the way to the board.
    EXPECT_EQ(qor_set_merge(dev(), 1, -2, 3, -4), 0);
    EXPECT_EQ(qor_set_statsig(dev(), 0x01010020, -5), 0);
    qor_dmasync_fordev(dev(), 7, 8, 9);
    qor_dmasync_forcpu(dev(), -7, -8, -9);
    const qorsim::ChannelSettings &s = board();
    EXPECT_EQ(s.eodma_int, 3u);
    EXPECT_EQ(s.autodir, 1u);
    EXPECT_EQ(s.abortintr, 1u);
    EXPECT_EQ(s.ignore_signals, 1u);
    EXPECT_EQ(s.direction_bit, 1u);
    EXPECT_EQ(s.sync_interval, 250u);
    EXPECT_EQ(std::vector<int32_t>(s.merge, s.merge + 4), (std::vector<int32_t>{1, -2, 3, -4}));
    EXPECT_EQ(s.statsig_a, 0x01010020u);
    EXPECT_EQ(s.statsig_b, -5) << "widened with its sign";
    EXPECT_EQ(std::vector<int32_t>(s.sync_for_device, s.sync_for_device + 3),
              (std::vector<int32_t>{7, 8, 9}));
    EXPECT_EQ(std::vector<int32_t>(s.sync_for_cpu, s.sync_for_cpu + 3),
              (std::vector<int32_t>{-7, -8, -9}));
}

// Switching the remote interrupt on ORs 0xC0 into the mask: 0x05 becomes 0xC5. Switching it off
// clears 0x40 alone, leaving 0x85. The getter follows the 0x40 bit, which is why it reports 0
// although 0x80 is still set.
TEST_F(DriverSettingsTest, RemoteInterruptBitsOfTheMask) {
    qor_set_intr_mask(dev(), 0x05);
    EXPECT_EQ(qor_get_remote_intr(dev()), 0);
    EXPECT_EQ(qor_set_remote_intr(dev(), 1), 0);
    EXPECT_EQ(qor_get_intr_mask(dev()), 0xC5u);
    EXPECT_EQ(qor_get_remote_intr(dev()), 1);
    qor_set_remote_intr(dev(), 0);
    EXPECT_EQ(qor_get_intr_mask(dev()), 0x85u);
    EXPECT_EQ(qor_get_remote_intr(dev()), 0);
}

TEST_F(DriverSettingsTest, RegisterTracingWords) {
    // The on flag travels in the top bit of the register word: 0x01010002 with flag 1 becomes
    // 0x81010002, and with flag 0 the word goes out as it is.
    EXPECT_EQ(qor_set_trace_regs(dev(), 0x01010002, 1), 0);
    EXPECT_EQ(board().trace_regs, 0x81010002u);
    qor_set_trace_regs(dev(), 0x01010002, 0);
    EXPECT_EQ(board().trace_regs, 0x01010002u);
    // Writes the same board word as qor_set_trace_regs, so the register selected before is gone
    // afterwards. Any non-zero argument such as 5 should arrive as 1.
    qor_trace_regs_enable(dev(), 5);
    EXPECT_EQ(board().trace_regs, 1u) << "on is normalised";
    qor_trace_regs_enable(dev(), 0);
    EXPECT_EQ(board().trace_regs, 0u);
}

TEST_F(DriverSettingsTest, TransferActionsCarryTheirWordsAndBytes) {
    using Action =
        int (*)(QorDev *, uint32_t, uint32_t, uint8_t, uint8_t, uint8_t, uint8_t, int, int);
    struct {
        Action set;
        qorsim::DmaMoment moment;
    } cases[] = {{qor_read_start_action, qorsim::kReadStart},
                 {qor_read_end_action, qorsim::kReadEnd},
                 {qor_write_start_action, qorsim::kWriteStart},
                 {qor_write_end_action, qorsim::kWriteEnd}};
    for (const auto &c : cases) {
        // The small arguments differ from one another so that a swapped pair is visible. The last
        // two form one word, 5 in the high half and 6 in the low: 0x00050006. The four bytes are
        // packed with the first one lowest: 1, 2, 3, 4 gives 0x04030201.
        EXPECT_EQ(c.set(dev(), 3, 0x01010000, 1, 2, 3, 4, 5, 6), 0);
        const qorsim::DmaAction &a = board().actions[c.moment];
        EXPECT_EQ(a.word, 0x00050006u) << c.moment;
        EXPECT_EQ(a.bytes, 0x04030201u) << c.moment;
        EXPECT_EQ(a.descriptor, 0x01010000u) << c.moment;
        EXPECT_EQ(a.action, 3u) << c.moment;
    }
    // Checks the packing at its sign edge. 0x7fff goes to the high half and -1 must be cut to
    // 0xffff before the two are joined; left sign-extended it would turn the word into 0xffffffff.
    qor_read_start_action(dev(), 1, 0x04000000, 0, 0, 0, 0x80, 0x7fff, -1);
    EXPECT_EQ(board().actions[qorsim::kReadStart].word, 0x7fffffffu) << "low keeps 16 bits";
    EXPECT_EQ(board().actions[qorsim::kReadEnd].word, 0x00050006u) << "the others stand";
}

TEST_F(DriverSettingsTest, SizesInformationAndProgrammedIo) {
    EXPECT_EQ(qor_get_mappable_size(dev(), 0), 0x10000);
    EXPECT_EQ(qor_get_mappable_size(dev(), 1), 0x10000);

    std::array<uint32_t, 4456 / 4> info;
    // Filled with ones so that a copy ending early leaves 0xFFFFFFFF in the last of the 1114
    // words, where the test expects 0.
    info.fill(0xFFFFFFFF);
    // The result combines channel and board number with OR: 1 | 52 is 53. It does not depend on
    // the buffer, as the later call with a null pointer shows.
    EXPECT_EQ(qor_get_dma_info(dev(), info.data()), 1u | 52u);
    EXPECT_EQ(info[0], 1u) << "the channel";
    EXPECT_EQ(info[1], 52u) << "the board";
    EXPECT_EQ(info.back(), 0u) << "the whole block is copied";
    EXPECT_EQ(qor_get_dma_info(dev(), nullptr), 53u);

    std::array<char, 4092> data{};
    // 4092 bytes is the largest accepted length. The refused lengths 4093 and -1 must leave the
    // board's byte count at 4092, which shows that they were turned away before reaching it.
    EXPECT_EQ(qor_write_pio(dev(), data.data(), 4092), 0);
    EXPECT_EQ(board().pio_bytes, 4092u);
    EXPECT_EQ(qor_write_pio(dev(), data.data(), 4093), -1) << "beyond the parameter block";
    EXPECT_EQ(qor_write_pio(dev(), data.data(), -1), -1);
    EXPECT_EQ(board().pio_bytes, 4092u);
    EXPECT_EQ(qor_debugval(), 0u);
}

TEST_F(DriverSettingsTest, DirectionBitsOfGeneralPurposeBoards) {
    Handle io(qor_open("fex", 0));
    ASSERT_TRUE(io);
    // The two direction registers come back as one value, DIRA in the low byte and DIRB in the
    // next: 0xa5 and 0x3c read as 0xa53c. Unequal bytes make a swap visible.
    qor_reg_write(io.get(), FEX_DIRA, 0x3c);
    qor_reg_write(io.get(), FEX_DIRB, 0xa5);
    EXPECT_EQ(qor_get_direction(io.get()), 0xa53cu);
}

TEST_F(DriverSettingsTest, DebugMessagesOfTheDriverType) {
    // The message level belongs to the shared default handle, so it is saved here and put back
    // before the comparison; otherwise later tests would print debug lines too.
    uint32_t saved = qor_msg_get_level(qor_msg_default_handle());
    qor_msg_add_level(qor_msg_default_handle(), QOR_MSG_LIB_DEBUG);
    CaptureStream err(stderr);
    qor_set_drivertype(dev(), 0x2a);
    qor_get_drivertype(dev());
    qor_msg_set_level(qor_msg_default_handle(), saved);
    EXPECT_EQ(err.finish(), "qor_set_drivertype\nqor_get_drivertype: 2a\n");
}

TEST_F(DriverSettingsTest, TheDummyDeviceSendsNothingAndEchoesWhereSaid) {
    Handle dummy(qor_open_channel("dmy", 0, 3));
    ASSERT_TRUE(dummy);
    QorDev *d = dummy.get();
    // The dummy accepts a setting without keeping it: 5 is written, 0 is read back.
    EXPECT_EQ(qor_set_debug(d, 5), 0);
    EXPECT_EQ(qor_get_debug(d), 0);
    // With no driver behind it, the call hands back the word it would have sent: 7 normalised to 1
    // here, and the register word with its top bit set on the next line.
    EXPECT_EQ(qor_trace_regs_enable(d, 7), 1);
    EXPECT_EQ(qor_set_trace_regs(d, 0x01010002, 1), static_cast<int>(0x81010002u));
    EXPECT_EQ(qor_reset_serial(d), 3);
    EXPECT_EQ(qor_get_dma_info(d, nullptr), 0u);
    EXPECT_EQ(qor_read_start_action(d, 3, 0x01010000, 1, 2, 3, 4, 5, 6), 0);
    EXPECT_EQ(qor_get_rci_chan(d, 0), 0);
    // The last argument comes straight back, so a caller waiting for count 17 is told 17 without
    // any wait.
    EXPECT_EQ(qor_serial_wait(d, 10, 17), 17u);
}

TEST_F(DriverSettingsTest, DriverFailuresComeBackAsTheStatus) {
    // The fault is armed for a single use of one command code, so it has to be injected right
    // before the call it is meant for. The error status must reach the caller unchanged.
    qorsim::inject_fault({.code = 10, .mode = qorsim::FaultMode::Once});
    EXPECT_EQ(qor_set_debug(dev(), 1), qor::abi::kStatusIo);
    qorsim::inject_fault({.code = 187, .mode = qorsim::FaultMode::Once});
    EXPECT_EQ(qor_read_start_action(dev(), 3, 0x01010000, 1, 2, 3, 4, 5, 6), qor::abi::kStatusIo);
}

} // namespace
