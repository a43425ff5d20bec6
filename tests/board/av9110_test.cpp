// The AV9110 and the FPGA dividers: the search's choices, the serial word the chip latches,
// and the clock the virtual chip then produces.

#include <gtest/gtest.h>

#include <cmath>

#include "abi/register_map.h"
#include "libqor.h"
#include "sim/peripheral_controls.h"
#include "support/capture.h"
#include "support/message_log.h"
#include "support/virtual_board.h"

namespace {

// The handle is value-initialised and never opened: devid is the field set here and the rest stay
// zero, so the search tests run without a virtual board.
QorDev board_with_id(uint32_t id) {
    QorDev d{};
    d.devid = id;
    return d;
}

bool same(const QorPllSettings &a, const QorPllSettings &b) {
    return a.m == b.m && a.n == b.n && a.v == b.v && a.r == b.r && a.h == b.h && a.l == b.l &&
           a.x == b.x;
}

// With the 20 MHz reference the VCO runs at 20 x 12 / 4 = 60 MHz, and the output is 60 / (1 x 2 x
// 3 x 1 x 1) = 10 MHz, where the 2 is a fixed factor beside R, H, L and X. The hit is exact, so f
// is compared without a tolerance.
TEST(Av9110Search, TenMegahertzFromTwentyEndsAtTheFirstExactHit) {
    QorDev dev = board_with_id(52);
    QorPllSettings s{};
    CaptureStream out(stdout);
    double f = qor_find_vco_frequency(&dev, &s, 1, 10e6, 20e6);
    std::string text = out.finish();
    EXPECT_EQ(f, 10e6);
    EXPECT_TRUE(same(s, QorPllSettings{4, 12, 1, 1, 3, 1, 1}));
    EXPECT_NE(text.find("\nClosest frequency to target frequency 10000000.00000 is "
                        "10000000.00000\nN=12, M=4, V=1, R=1, H=3, L=1, X=1, updates=4 loops = "),
              std::string::npos)
        << text;
    // The loop count and the elapsed time are not pinned to a value, so the expected text stops at
    // "loops = " and only the label of the time is looked for.
    EXPECT_NE(text.find("Elapsed: "), std::string::npos);
}

// Each id is searched twice, once with reference 0 and once with the crystal written out. Equal
// frequencies and equal dividers show that the zero was replaced by that crystal before the search
// began.
TEST(Av9110Search, AZeroReferenceIsTheBoardsCrystal) {
    struct Case {
        uint32_t id;
        double crystal;
        bool warns;
    };
    const Case cases[] = {{17, 10e6, false}, {16, 20e6, false}, {48, 20e6, false},
                          {19, 30e6, false}, {65, 30e6, false}, {22, 10e6, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        QorDev dev = board_with_id(c.id);
        QorPllSettings by_id{}, given{};
        // The capture is finished before the second search runs, so the warning compared below
        // comes from the zero-reference call alone.
        CaptureStream err(stderr);
        double f = qor_find_vco_frequency(&dev, &by_id, 0, 7.3e6, 0);
        std::string warning = err.finish();
        EXPECT_EQ(f, qor_find_vco_frequency(&dev, &given, 0, 7.3e6, c.crystal));
        EXPECT_TRUE(same(by_id, given));
        EXPECT_EQ(warning, c.warns ? "WARNING -- vco set got invalid device ID (22) -- using "
                                     "20...?\n"
                                   : "");
    }
}

class Av9110 : public VirtualBoardTest {
  protected:
    // The preset has to be chosen before the open, which finds "fex" unit 0 on it. A failed
    // assertion here keeps the test body from running with an empty handle.
    void SetUp() override {
        VirtualBoardTest::SetUp();
        use_preset("1");
        dev_.reset(qor_open_device("fex", 0, 0, 0)); // device id 65: a 30 MHz crystal
        ASSERT_TRUE(dev_);
    }
    QorDev *dev() { return dev_.get(); }
    Handle dev_;
};

// The search gets reference 0, which for id 65 means 30 MHz, so the load must be given 30e6 as
// well. The search may miss the target by 1 percent, but the chip must then match the search's own
// result to rounding error.
TEST_F(Av9110, TheChipProducesTheFrequencyTheSearchFound) {
    for (double target : {10e6, 1e6, 33.333e6, 25e6, 100e3, 12.288e6, 3.1415e6}) {
        SCOPED_TRACE(target);
        QorPllSettings s{};
        double f = qor_find_vco_frequency(dev(), &s, 0, target, 0);
        EXPECT_NEAR(f, target, target * 0.01);
        qor_set_pll_clock(dev(), 30e6, &s, 0);
        EXPECT_NEAR(qorsim::board_av9110_hz("fex0"), f, f * 1e-12);
    }
}

TEST_F(Av9110, TheSerialWordCarriesTheDividersLeastSignificantBitFirst) {
    QorPllSettings s{5, 10, 1, 2, 1, 1, 1};
    ASSERT_EQ(qor_set_out_clk(dev(), &s), 0);
    auto word = qorsim::av9110_word("fex0");
    ASSERT_TRUE(word);
    EXPECT_EQ(word->count, 24u);
    // N = 10 fills bits 0 to 6, M = 5 bits 7 to 13, bit 14 is 0 and nine more bits follow from bit
    // 15: 7 + 7 + 1 + 9 = 24, the count above.
    EXPECT_EQ(word->bits, 0x0Au | 0x05u << 7 | 0u << 14 | 0x174u << 15);
    // 30 MHz x 10 / 5 = 60 MHz VCO, / 2 / (1 x 2 x 1 x 1).
    EXPECT_NEAR(qorsim::board_av9110_hz("fex0"), 15e6, 1e-3);
}

TEST_F(Av9110, AnInvalidOddDividerIsReportedAndReplacedByOne) {
    QorPllSettings s{5, 10, 1, 1, 2, 3, 4};
    MessageLog log;
    ASSERT_EQ(qor_set_out_clk(dev(), &s), 0);
    EXPECT_EQ(log.text(QOR_MSG_LIB_DEBUG), "Illegal value 2 for xilinx fast clk divide\n");
    EXPECT_EQ(s.h, 1);
    // 60 MHz / (1 x 2 x 3 x 4): the divider the chip's FPGA got is 1.
    EXPECT_NEAR(qorsim::board_av9110_hz("fex0"), 60e6 / 24, 1e-3);
}

// An output divide of 3 has no code to send, so two of the 24 bits are missing and the virtual
// chip reports 0 Hz. The return value is 0 all the same, so a caller learns of it from the debug
// message.
TEST_F(Av9110, AnInvalidOutputDividerLeavesTheChipWithoutASetting) {
    QorPllSettings s{5, 10, 1, 3, 1, 1, 1};
    MessageLog log;
    ASSERT_EQ(qor_set_out_clk(dev(), &s), 0);
    EXPECT_EQ(log.text(QOR_MSG_LIB_DEBUG), "illegal value 3 for AV9110 aoutput divide\n");
    auto word = qorsim::av9110_word("fex0");
    ASSERT_TRUE(word);
    EXPECT_EQ(word->count, 22u);
    EXPECT_EQ(qorsim::board_av9110_hz("fex0"), 0.0);
}

// The VCO would run at 30 MHz x 127 x 8 / 3 = 10160 MHz, the 1.016e+10 Hz of the message. N = 127
// in the low seven bits shows that the word was still sent.
TEST_F(Av9110, AVcoOutOfRangeIsReportedAndLoadedAnyway) {
    QorPllSettings s{3, 127, 8, 1, 1, 1, 1};
    MessageLog log;
    qor_set_pll_clock(dev(), 30e6, &s, 0);
    EXPECT_EQ(log.text(QOR_MSG_LIB_ERROR),
              "qor_set_pll_clock: VCO FREQUENCY OUT OF RANGE at 1.016e+10 Hz\n");
    auto word = qorsim::av9110_word("fex0");
    ASSERT_TRUE(word);
    EXPECT_EQ(word->bits & 0x7F, 127u);
    EXPECT_EQ(qorsim::board_av9110_hz("fex0"), 0.0); // the chip does not lock there
    EXPECT_TRUE(qor_reg_read(dev(), FEX_FUNCT) & 0x80);
}

// The printed clocks follow the reference passed in, 20 MHz, and not this board's 30 MHz crystal:
// 20 x 12 / 4 = 60 MHz, then 60 / (2 x 3) = 10 MHz.
TEST_F(Av9110, VerboseLoadingPrintsTheSettingAndTheClock) {
    QorPllSettings s{4, 12, 1, 1, 3, 1, 1};
    CaptureStream out(stdout);
    qor_set_pll_clock(dev(), 20e6, &s, 1);
    EXPECT_EQ(out.finish(), "setting pll clock\nclock parameters - \n"
                            "\tAV9110 refernce divide(-M) = 4\n"
                            "\tAV9110 VCO feedback divide(-N) = 12\n"
                            "\tAV9110 VCO feedback prescale divide(-V) = 1\n"
                            "\tAV9110 VCO output  divide(-R) = 1\n"
                            "\tXilinx low speed divide(-L)  = 1\n"
                            "\tXilinx odd divide(-H) = 3\n"
                            "\tXilinx tclk prescaler(-X) = 1\n"
                            "VCO Frequency at 6e+07 Hz\n"
                            "setting write unit output clock 1e+07 Hertz\n");
}

// Boards outside the older group carry the port on the PLL control register and the dividers
// after it.
class Av9110OnPllControl : public VirtualBoardTest {};

// The 20 on the board's clock line and the 20e6 given to both calls must agree, or the chip's
// clock would differ from the search's. The prescaler register holds X less one, so X = 1 reads
// back as 0.
TEST_F(Av9110OnPllControl, ADescribedChipFollowsTheSameWord) {
    use_boards("board: dax\ndevice_id: 52\nclock: av9110 20\n");
    Handle dev(qor_open_device("dax", 0, 0, 0));
    ASSERT_TRUE(dev);
    QorPllSettings s{};
    double f = qor_find_vco_frequency(dev.get(), &s, 0, 4.096e6, 20e6);
    qor_set_pll_clock(dev.get(), 20e6, &s, 0);
    EXPECT_NEAR(qorsim::board_av9110_hz("dax0"), f, f * 1e-12);
    EXPECT_EQ(qor_reg_read(dev.get(), qor::regs::kPllRefScale), static_cast<uint32_t>(s.x - 1));
}

} // namespace
