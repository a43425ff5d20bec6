// The Si570 behind the serial device controller of the Camera Link simulator board: setting a
// frequency leaves the virtual oscillator running at it, reading it back restores it, and the
// divider choice follows the lowest in-range DCO frequency. Checked against the frequency the
// virtual chip produces, not against the register writes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "abi/register_map.h"
#include "libqor.h"
#include "sim/peripheral_controls.h"
#include "support/capture.h"
#include "support/message_log.h"
#include "support/virtual_board.h"

namespace {

constexpr uint32_t kBase = 0x70; // the simulator board's controller, as an interface offset
constexpr uint32_t kFullBase = qor::regs::kClsimSerialDevBase;
constexpr double kFracScale = 268435456.0;

// One step of RFREQ at the chip's output, plus the rounding of the factory calibration that
// the crystal frequency is learnt from: what the chip can resolve.
double resolution(const QorSi570Regs &r, double target) {
    double rfreq = qor_si570_rfreq(r.rfreq_int, r.rfreq_frac);
    return 2 * target / (rfreq * kFracScale) + 1e-3;
}

class Si570 : public VirtualBoardTest {
  protected:
    void SetUp() override {
        VirtualBoardTest::SetUp();
        use_preset("1");
        open_simulator();
    }
    void open_simulator() {
        dev_.reset(qor_open_device("dax", 1, 0, 0));
        ASSERT_TRUE(dev_);
    }
    QorDev *dev() { return dev_.get(); }
    double chip_hz() { return qorsim::board_si570_hz("dax1"); }
    std::vector<uint8_t> chip_regs() {
        return qorsim::serial_device_registers("dax1", kBase, 0).value();
    }

    Handle dev_;
};

TEST_F(Si570, SimulatorBoardStartsAtItsNominalFrequency) { EXPECT_NEAR(chip_hz(), 100e6, 1.0); }

TEST_F(Si570, SettingAFrequencyLeavesTheChipRunningAtIt) {
    const double targets[] = {20e6, 33.3e6, 40e6, 85e6, 125e6, 156.25e6, 10e6, 4e6, 810e6, 1.4e9};
    for (double target : targets) {
        SCOPED_TRACE(target);
        QorSi570Regs regs{};
        ASSERT_EQ(qor_si570_set_clock(dev(), kBase, 0, &regs, 100e6, target), 0);
        EXPECT_NEAR(chip_hz(), target, resolution(regs, target));
        // The record holds what the chip was given.
        std::vector<uint8_t> r = chip_regs();
        EXPECT_EQ(regs.hs_div, r[7] >> 5);
        EXPECT_EQ(regs.n1, (r[7] & 0x1F) << 2 | r[8] >> 6);
    }
}

TEST_F(Si570, ReadingTheClockGivesWhatWasSetAndKeepsIt) {
    ASSERT_EQ(qor_si570_set_clock(dev(), kBase, 0, nullptr, 100e6, 66.6e6), 0);
    QorSi570Regs current{};
    double hz = qor_si570_get_clock(dev(), kFullBase, 0, &current, 100e6);
    EXPECT_NEAR(hz, 66.6e6, 1.0);
    // Reading resets the chip to learn its factory values; the current ones go back after.
    EXPECT_NEAR(chip_hz(), 66.6e6, 1.0);
}

TEST_F(Si570, AResetBringsBackTheFactoryFrequency) {
    ASSERT_EQ(qor_si570_set_clock(dev(), kBase, 0, nullptr, 100e6, 50e6), 0);
    ASSERT_EQ(qor_si570_reset(dev(), kFullBase, 0), 0);
    EXPECT_NEAR(chip_hz(), 100e6, 1.0);
}

TEST_F(Si570, FrequenciesTheChipCannotMakeAreRefusedAndLeaveItRunning) {
    ASSERT_EQ(qor_si570_set_clock(dev(), kBase, 0, nullptr, 100e6, 48e6), 0);
    for (double target : {1e6, 3.4e6, 1.5e9, 0.0, -5e6}) {
        SCOPED_TRACE(target);
        MessageLog log;
        EXPECT_EQ(qor_si570_set_clock(dev(), kBase, 0, nullptr, 100e6, target), -1);
        EXPECT_NE(log.text(QOR_MSG_LIB_ERROR).find("outside what the oscillator can make"),
                  std::string::npos);
        EXPECT_NEAR(chip_hz(), 48e6, 1.0);
    }
}

TEST_F(Si570, ComputingWithNoDividerInRangeLeavesTheValuesAndSaysSo) {
    QorSi570Regs factory{};
    ASSERT_EQ(qor_si570_read_values(dev(), kFullBase, 0, &factory), 0);
    QorSi570Regs regs = factory;
    MessageLog log;
    EXPECT_EQ(qor_vco_si570_compute(&regs, 100e6, 2e6), 0.0);
    EXPECT_EQ(std::memcmp(&regs, &factory, sizeof regs), 0);
    EXPECT_NE(log.text(QOR_MSG_LIB_ERROR).find("no divider"), std::string::npos);
}

// The lowest DCO frequency in range wins; equal DCO frequencies go to the smaller N1.
TEST(Si570Compute, ChoosesTheLowestDcoFrequencyTiesToTheSmallerN1) {
    struct Case {
        double target;
        int hs_div, n1;
    };
    const Case cases[] = {
        {156.25e6, 0, 7}, // 4 x 8 x 156.25 MHz = 5.0 GHz
        {150e6, 5, 3},    // 36 x 150 MHz: 6 x 6 and 9 x 4 tie; N1 = 4 wins
        {100e6, 1, 9},    // 50 x 100 MHz = 5 x 10; 48 is out of range, 54 and 56 are higher
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target);
        // Factory values of a 100 MHz part with a 114.285 MHz crystal.
        QorSi570Regs regs{9, 1, 43, 0x0C000000};
        MessageLog log;
        ASSERT_EQ(qor_vco_si570_compute(&regs, 100e6, c.target), c.target);
        EXPECT_EQ(regs.hs_div, c.hs_div);
        EXPECT_EQ(regs.n1, c.n1);
        EXPECT_NE(log.text(QOR_MSG_LIB_INFO).find("Selected fosc"), std::string::npos);
    }
}

TEST_F(Si570, TheN1FieldSpansTwoRegisters) {
    ASSERT_EQ(qor_si570_set_clock(dev(), kBase, 0, nullptr, 100e6, 12e6), 0);
    std::vector<uint8_t> r = chip_regs();
    uint32_t expected = ((r[7] << 8 | r[8]) >> 6) & 0x7F;
    EXPECT_EQ(qor_get_two_wire_value(dev(), &si570regs_map[1], kFullBase, 0), expected);
    EXPECT_GT(expected, 1u);
}

TEST_F(Si570, DumpPrintsTheCoveredRegistersThenTheFields) {
    CaptureStream out(stdout);
    ASSERT_EQ(qor_si570_dump(dev(), kBase, 0), 0);
    std::string text = out.finish();
    std::vector<uint8_t> r = chip_regs();
    char line[64];
    std::snprintf(line, sizeof line, "%-20d: %02x\n", 7, r[7]);
    EXPECT_EQ(text.find(line), 0u);
    for (int reg : {8, 9, 10, 11, 12, 135, 137}) {
        std::snprintf(line, sizeof line, "%-20d: %02x\n", reg, r[reg]);
        EXPECT_NE(text.find(line), std::string::npos) << reg;
    }
    EXPECT_EQ(text.find("13    "), std::string::npos);
    size_t fields = text.find("hs_div");
    ASSERT_NE(fields, std::string::npos);
    EXPECT_GT(fields, text.find(line));
    EXPECT_NE(text.find("freeze              : 00\n"), std::string::npos);
}

TEST_F(Si570, AControllerThatStaysBusyFailsTheSettingWithAMessage) {
    qorsim::set_serial_device_stuck("dax1", kBase, true);
    MessageLog log;
    EXPECT_EQ(qor_si570_set_clock(dev(), kBase, 0, nullptr, 100e6, 40e6), -1);
    EXPECT_NE(log.text(QOR_MSG_LIB_ERROR).find("still busy"), std::string::npos);
    qorsim::set_serial_device_stuck("dax1", kBase, false);
    EXPECT_NEAR(chip_hz(), 100e6, 1.0);
}

TEST_F(Si570, PrintShowsTheValuesAndTheCrystalTheyImply) {
    QorSi570Regs regs{7, 0, 43, 0x0C000000};
    CaptureStream out(stdout);
    qor_si570_print(&regs, 100e6);
    EXPECT_EQ(out.finish(), "n1       = 7\nhs_div    = 0\nrfreq_int = 43\nfraction  = 0c000000\n"
                            "rfreq   = 43.750000\n\nF1 = 73142857.142857\n");
}

class Si570Nominal : public VirtualBoardTest {};

// A board whose PROM has part type 14 carries the 125 MHz part.
TEST_F(Si570Nominal, FollowsTheBoardsPromPartType) {
    use_boards("board: dax\ndevice_id: 155\nprom: 14\nserial_device: 0x70 0 si570\n"
               "board: dax\ndevice_id: 155\nserial_device: 0x70 0 si570 156.25\n");
    EXPECT_NEAR(qorsim::board_si570_hz("dax0"), 125e6, 1.0);
    EXPECT_NEAR(qorsim::board_si570_hz("dax1"), 156.25e6, 1.0);
    Handle dev(qor_open_device("dax", 0, 0, 0));
    ASSERT_TRUE(dev);
    ASSERT_EQ(qor_si570_set_clock(dev.get(), kBase, 0, nullptr, 125e6, 75e6), 0);
    EXPECT_NEAR(qorsim::board_si570_hz("dax0"), 75e6, 1.0);
}

} // namespace
