// IRIG time on a camera board's timecode units: the time registers, the footer the board writes
// into each frame from the same source, slave mode and the error latch, and the settings the
// camera layer sends each unit's microcontroller, checked in what the virtual one received.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "acquisition_support.h"
#include "libdax.h"
#include "sim/qorsim.h"
#include "support/capture.h"
#include "support/virtual_board.h"

namespace {

constexpr uint64_t kSeconds = 1797363045;
constexpr uint32_t kClocks = 123456;
constexpr uint32_t kRate = 1000000;
constexpr uint32_t kUnit0 = 0xB1, kUnit1 = 0x71;

std::string hex(const std::vector<uint8_t> &bytes) {
    std::string out;
    char b[4];
    for (uint8_t v : bytes) {
        std::snprintf(b, sizeof b, "%s%02X", out.empty() ? "" : " ", v);
        out += b;
    }
    return out;
}

class IrigTimeTest : public VirtualBoardTest {
  protected:
    void SetUp() override {
        VirtualBoardTest::SetUp();
        use_boards(camera_boards());
        ASSERT_TRUE(qorsim::set_irig_time("dax1", {kSeconds, kClocks, kRate, false}));
    }
    qorsim::TimecodeUnit unit(uint32_t u) { return qorsim::timecode_unit("dax1", u).value(); }
};

void expect_time(const DaxIrigTime &t, uint64_t seconds, uint8_t status, const char *where) {
    EXPECT_EQ(t.seconds, seconds) << where;
    EXPECT_EQ(t.clocks, kClocks) << where;
    EXPECT_EQ(t.clock_rate, kRate) << where;
    EXPECT_EQ(t.status, status) << where;
}

// The header type sends the record's IRIG settings to the channel's unit, raw mode first so
// that the record's offset is the one that holds; the frame's footer and the time registers
// then carry the same time, with that offset.
TEST_F(IrigTimeTest, TheFooterAndTheTimeRegistersAgree) {
    Channel ch = acquisition_channel(1, false, 2);
    CaptureStream out(stdout);
    ASSERT_EQ(dax_set_header_type(ch.get(), 3, 0, 7, 0), 0);
    EXPECT_EQ(out.finish(), "Got ACK; command succeeded.\n");
    EXPECT_EQ(hex(unit(kUnit0).received),
              "82 04 01 5C 7A FB 05 82 06 01 01 F8 06 82 06 01 07 FE 5C 7A");
    EXPECT_EQ(unit(kUnit0).offset, 7u);
    EXPECT_EQ(ch->dd_p->irig_offset, 7);
    EXPECT_EQ(ch->spi_reg_base, kUnit0);

    ASSERT_EQ(dax_multibuf(ch.get(), 2), 0);
    dax_start_images(ch.get(), 1);
    unsigned char *image = dax_wait_image(ch.get());
    ASSERT_TRUE(holds_frame(image, 1, true));
    DaxIrigTime *footer = dax_irig_get_footer(ch.get(), image);
    ASSERT_EQ(reinterpret_cast<unsigned char *>(footer), image + kWidth * kHeight);
    expect_time(*footer, kSeconds + 7, DAX_IRIG_STATUS_LOCKED, "footer");

    DaxIrigTime now{};
    ASSERT_EQ(dax_irig_get_current(ch.get(), &now), 0);
    expect_time(now, kSeconds + 7, DAX_IRIG_STATUS_LOCKED, "registers");
    dax_irig_process_time(&now);
    EXPECT_DOUBLE_EQ(now.t, kSeconds + 7 + 0.123456);
}

// A running source: each frame's footer holds the time its frame began, never later than the
// registers read after it, and the frames' times do not run backwards.
TEST_F(IrigTimeTest, FootersFollowARunningSource) {
    ASSERT_TRUE(qorsim::set_irig_time("dax1", {kSeconds, 0, kRate, true}));
    Channel ch = acquisition_channel(1, false, 3);
    ASSERT_EQ(dax_enable_framesync(ch.get(), 1), 0);
    ASSERT_EQ(dax_multibuf(ch.get(), 3), 0);
    dax_start_images(ch.get(), 3);
    double last = 0;
    for (uint32_t frame = 1; frame <= 3; ++frame) {
        unsigned char *image = dax_wait_image(ch.get());
        ASSERT_TRUE(holds_frame(image, frame, true));
        DaxIrigTime t = *dax_irig_get_footer(ch.get(), image);
        dax_irig_process_time(&t);
        EXPECT_GE(t.t, last) << frame;
        last = t.t;
    }
    DaxIrigTime now{};
    dax_irig_get_current(ch.get(), &now);
    dax_irig_process_time(&now);
    EXPECT_GE(now.t, last);
    EXPECT_GE(last, static_cast<double>(kSeconds));
}

// In slave mode the unit takes no settings from this board; the bit survives a time read.
TEST_F(IrigTimeTest, SlaveModeSendsNoSettings) {
    Channel ch = open_camera(1);
    ASSERT_EQ(dax_set_header_type(ch.get(), 3, 1, 7, 1), 0);
    EXPECT_EQ(dax_irig_is_slave(ch.get()), 1);
    EXPECT_EQ(ch->dd_p->irig_slave, 1);
    EXPECT_TRUE(unit(kUnit0).received.empty());
    DaxIrigTime now{};
    dax_irig_get_current(ch.get(), &now);
    EXPECT_EQ(dax_irig_is_slave(ch.get()), 1);
    ASSERT_EQ(dax_irig_set_slave(ch.get(), 0), 0);
    EXPECT_EQ(dax_irig_is_slave(ch.get()), 0);
    EXPECT_EQ(ch->dd_p->irig_slave, 0);
}

// A lost signal latches an error, which stays after the signal returns until it is reset.
TEST_F(IrigTimeTest, ALostSignalLatchesAnErrorUntilReset) {
    Channel ch = open_camera(1);
    struct Step {
        const char *what;
        void (*act)(DaxDev *);
        uint8_t status;
    };
    const Step steps[] = {
        {"signal lost", [](DaxDev *) { qorsim::set_irig_signal("dax1", false); },
         DAX_IRIG_STATUS_ERROR},
        {"signal back", [](DaxDev *) { qorsim::set_irig_signal("dax1", true); },
         DAX_IRIG_STATUS_LOCKED | DAX_IRIG_STATUS_ERROR},
        {"errors reset", [](DaxDev *d) { dax_irig_reset_errors(d); }, DAX_IRIG_STATUS_LOCKED},
    };
    for (const Step &s : steps) {
        s.act(ch.get());
        DaxIrigTime now{};
        dax_irig_get_current(ch.get(), &now);
        expect_time(now, kSeconds, s.status, s.what);
    }
}

// The other channels share the second unit, with its own settings.
TEST_F(IrigTimeTest, TheSecondChannelHasItsOwnUnit) {
    Channel ch(dax_open_channel("dax", 1, 1));
    ASSERT_TRUE(ch);
    ASSERT_EQ(dax_irig_set_offset(ch.get(), 9), 0);
    EXPECT_EQ(ch->spi_reg_base, kUnit1);
    EXPECT_EQ(hex(unit(kUnit1).received), "82 06 01 09 F0 0E");
    EXPECT_TRUE(unit(kUnit0).received.empty());
    DaxIrigTime now{};
    dax_irig_get_current(ch.get(), &now);
    expect_time(now, kSeconds + 9, DAX_IRIG_STATUS_LOCKED, "channel 1");
    Channel first = open_camera(1);
    dax_irig_get_current(first.get(), &now);
    expect_time(now, kSeconds, DAX_IRIG_STATUS_LOCKED, "channel 0");
}

TEST_F(IrigTimeTest, RawModeIsSentAndKept) {
    Channel ch = open_camera(1);
    CaptureStream out(stdout);
    ASSERT_EQ(dax_irig_set_bcd(ch.get(), 1), 0);
    EXPECT_EQ(out.finish(), "Got ACK; command succeeded.\n");
    EXPECT_EQ(ch->spi_reg_base, kUnit0);
    EXPECT_EQ(ch->dd_p->irig_raw, 1);
    EXPECT_TRUE(unit(kUnit0).raw);
    EXPECT_EQ(unit(kUnit0).offset, 0u);
}

// A unit that never answers: the settings fail, but the record still keeps them.
TEST_F(IrigTimeTest, ASilentUnitFailsTheSettings) {
    qorsim::set_timecode_fault("dax1", kUnit0, qorsim::TimecodeFault::Silent);
    Channel ch = open_camera(1);
    CaptureStream err(stderr);
    EXPECT_EQ(dax_irig_set_offset(ch.get(), 4), -1);
    EXPECT_NE(err.finish().find("qor_set_timecode_seconds_offset failed"), std::string::npos);
    EXPECT_EQ(ch->dd_p->irig_offset, 4);
}

// Switching the footer off and on again restarts its frame count: the next frame counts 1.
TEST_F(IrigTimeTest, ResettingTheFrameCountRestartsTheFooters) {
    Channel ch = acquisition_channel(1, false, 2);
    ASSERT_EQ(dax_enable_framesync(ch.get(), 1), 0);
    ASSERT_EQ(dax_multibuf(ch.get(), 2), 0);
    unsigned count = 0;
    for (unsigned frame = 1; frame <= 2; ++frame) {
        dax_start_images(ch.get(), 1);
        ASSERT_EQ(dax_check_framesync(ch.get(), dax_wait_image(ch.get()), &count), 0);
        EXPECT_EQ(count, frame);
    }
    ASSERT_EQ(dax_reset_dma_framecount(ch.get()), 0);
    EXPECT_EQ(dax_framesync_mode(ch.get()), 1);
    dax_start_images(ch.get(), 1);
    unsigned char *image = dax_wait_image(ch.get());
    ASSERT_EQ(dax_check_framesync(ch.get(), image, &count), 0);
    EXPECT_EQ(count, 1u);
    qorsim::FrameLayout layout = test_layout(true);
    layout.footer_base = 2;
    EXPECT_TRUE(qorsim::frame_intact(layout, 3, image));
}

TEST(IrigProcessTime, TimeIsSecondsPlusTheFractionOfClocks) {
    struct Case {
        uint32_t seconds, clocks, rate;
        double t;
    };
    const Case cases[] = {{100, 250, 1000, 100.25}, {5, 7, 0, 5.0}, {0, 999999, 1000000, 0.999999}};
    for (const Case &c : cases) {
        DaxIrigTime rec{};
        rec.seconds = c.seconds;
        rec.clocks = c.clocks;
        rec.clock_rate = c.rate;
        dax_irig_process_time(&rec);
        EXPECT_DOUBLE_EQ(rec.t, c.t) << c.seconds;
    }
}

TEST(IrigRecord, FieldsLieWhereTheBoardWritesThem) {
    EXPECT_EQ(offsetof(DaxIrigTime, seconds), 8u);
    EXPECT_EQ(offsetof(DaxIrigTime, clocks), 12u);
    EXPECT_EQ(offsetof(DaxIrigTime, clock_rate), 16u);
    EXPECT_EQ(offsetof(DaxIrigTime, status), 20u);
    EXPECT_EQ(offsetof(DaxIrigTime, t), 24u);
    EXPECT_EQ(sizeof(DaxIrigTime), 32u);
}

} // namespace
