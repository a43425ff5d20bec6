// The grabber's own timing controls on the virtual board: the strobe, its DAC as the board
// latches it, the frame period, trigger sources, the expose pulse, inverted data and the test
// for a camera's pixel clock.

#include <gtest/gtest.h>

#include <string>

#include "abi/register_map.h"
#include "libdax.h"
#include "sim/qorsim.h"
#include "support/capture.h"
#include "support/serial_channel.h"

namespace {

using namespace qor::regs;

class StrobeControlsTest : public VirtualBoardTest {
  protected:
    SerialChannel channel(const std::string &lines = "") {
        use_boards("board: dax\ndevice_id: 52\ncamera: 0 ascii\n" + lines);
        SerialChannel c = open_serial_channel(0, 0);
        EXPECT_TRUE(c.dev);
        if (c.dev) c.record->strobe_enabled = DAX_UNSET;
        return c;
    }
};

TEST_F(StrobeControlsTest, ALineStrobeBoardTakesItsCountersAndRefusesTheOneShot) {
    SerialChannel c = channel();
    EXPECT_EQ(dax_strobe_method(c.get()), 2);
    EXPECT_EQ(c.record->strobe_enabled, 2);
    EXPECT_EQ(dax_strobe(c.get(), 10, 2), -1);
    EXPECT_EQ(dax_enable_strobe(c.get(), 1), 0);
    EXPECT_EQ(qor_reg_read(c.get(), kLhsControl), kLhsEnable);
    ASSERT_EQ(dax_set_strobe_counters(c.get(), 4095, 255, 7), 0);
    EXPECT_EQ(qor_reg_read(c.get(), kLhsCount), 4095u);
    EXPECT_EQ(qor_reg_read(c.get(), kLhsDelay), 255u);
    EXPECT_EQ(qor_reg_read(c.get(), kLhsPeriod), 7u);
    EXPECT_EQ(dax_enable_strobe(c.get(), 0), 0);
    EXPECT_EQ(qor_reg_read(c.get(), kLhsControl), 0u);
}

TEST_F(StrobeControlsTest, CountersOutOfRangeAreRefusedWithTheFirstReason) {
    struct Case {
        int count, delay, period;
        uint32_t level;
        const char *message;
    } cases[] = {
        {4096, 10, 10, QOR_MSG_CAM_INFO, "dax_set_strobe_counters() ERROR -- count out of range\n"},
        {4096, 256, 10, QOR_MSG_CAM_INFO,
         "dax_set_strobe_counters() ERROR -- count out of range\n"},
        {1, 256, 256, QOR_MSG_CAM_WARN, "dax_set_strobe_counters() ERROR -- delay out of range\n"},
        {1, 2, 256, QOR_MSG_CAM_WARN, "dax_set_strobe_counters() ERROR -- period out of range\n"},
        {-1, 2, 3, QOR_MSG_CAM_INFO, "dax_set_strobe_counters() ERROR -- count out of range\n"},
    };
    SerialChannel c = channel();
    for (const Case &k : cases) {
        CameraDebugCapture log(k.level);
        EXPECT_EQ(dax_set_strobe_counters(c.get(), k.count, k.delay, k.period), -1);
        EXPECT_NE(log.finish().find(k.message), std::string::npos) << k.count << k.delay;
    }
    EXPECT_EQ(qor_reg_read(c.get(), kLhsCount), 0u) << "nothing written";
}

TEST_F(StrobeControlsTest, TheDacLatchesTheValueShiftedIn) {
    SerialChannel c = channel();
    qor_reg_write(c.get(), kLhsControl, kLhsEnable);
    for (unsigned value : {0x8001u, 0x1234u, 0xffffu, 0u}) {
        ASSERT_EQ(dax_set_strobe_dac(c.get(), value), 0);
        EXPECT_EQ(qorsim::strobe_dac("dax0"), value);
        EXPECT_EQ(qor_reg_read(c.get(), kLhsControl), kLhsEnable) << "the control bits stay";
    }
}

TEST_F(StrobeControlsTest, TheFramePeriodIsThreeBytesAndItsUse) {
    SerialChannel c = channel();
    struct Case {
        int method;
        uint32_t util3;
    } cases[] = {
        {54, 0x05 | kDaxUtil3FrameRate}, {55, 0x05 | kDaxUtil3FvAdjust}, {0, 0x05}, {7, 0xc5}};
    for (const Case &k : cases) {
        qor_reg_write(c.get(), kDaxUtil3, 0xc5);
        ASSERT_EQ(dax_set_frame_period(c.get(), 0x123456, k.method), 0);
        EXPECT_EQ(qor_reg_read(c.get(), kFramePeriod0), 0x56u);
        EXPECT_EQ(qor_reg_read(c.get(), kFramePeriod1), 0x34u);
        EXPECT_EQ(qor_reg_read(c.get(), kFramePeriod2), 0x12u);
        EXPECT_EQ(dax_get_frame_period(c.get()), 0x123456);
        EXPECT_EQ(qor_reg_read(c.get(), kDaxUtil3), k.util3) << k.method;
    }
    c.record->register_wrap = 1;
    EXPECT_EQ(dax_set_frame_period(c.get(), 5, 54), -1);
    EXPECT_EQ(dax_get_frame_period(c.get()), 0x123456) << "nothing written";
}

TEST_F(StrobeControlsTest, TriggerSourcesExposeAndInversionReachTheirRegisters) {
    SerialChannel c = channel();
    qor_reg_write(c.get(), kUtil2, 0x40);
    dax_enable_external_trigger(c.get(), kUtil2PhotoTrigger);
    EXPECT_EQ(qor_reg_read(c.get(), kUtil2), 0x41u);
    dax_enable_external_trigger(c.get(), kUtil2FieldIdTrigger);
    EXPECT_EQ(qor_reg_read(c.get(), kUtil2), 0x43u);
    dax_enable_external_trigger(c.get(), 0);
    EXPECT_EQ(qor_reg_read(c.get(), kUtil2), 0x40u);

    c.record->datapath_reg = 0x11;
    dax_invert(c.get(), 1);
    EXPECT_EQ(qor_reg_read(c.get(), kDataPath), 0x19u);
    EXPECT_EQ(c.record->datapath_reg, 0x19);
    dax_invert(c.get(), 0);
    EXPECT_EQ(qor_reg_read(c.get(), kDataPath), 0x11u);

    qor_reg_write(c.get(), kDaxUtil3, 0x80);
    dax_invert_fval_interrupt(c.get());
    EXPECT_EQ(qor_reg_read(c.get(), kDaxUtil3), 0x84u);
}

TEST_F(StrobeControlsTest, APixelClockShowsOnlyWhileACameraSendsOne) {
    struct Case {
        const char *camera;
        int connected;
    } cases[] = {{"camera_image: 0 64 16\n", 1}, {"", 0}};
    for (const Case &k : cases) {
        SerialChannel c = channel(k.camera);
        qor_reg_write(c.get(), kByteSwap, 0x80);
        EXPECT_EQ(dax_cl_camera_connected(c.get()), k.connected) << k.camera;
        EXPECT_EQ(qor_reg_read(c.get(), kByteSwap), 0x80u);
        EXPECT_TRUE(qor_reg_read(c.get(), kClCfg2) & kClCfg2PixelClockFree);
        c.dev.reset();
    }
}

} // namespace
