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

// Drives the timing calls on a simulated board and judges each one by the registers it leaves
// behind. Tests open their channel through the fixture's helper, make a call, then read back with
// qor_reg_read or ask the simulator what the board latched. What a call does also depends on the
// channel record, so tests set the revision, the register_wrap flag or the data path copy after
// opening and before the call that uses them. Registers are often preloaded with unrelated bits,
// to show that a call changes its own bits and leaves the others.
class StrobeControlsTest : public VirtualBoardTest {
  protected:
    // The extra lines go after the camera line as they are, so each one must bring its own
    // newline.
    SerialChannel channel(const std::string &lines = "", int devid = 52) {
        use_boards("board: dax\ndevice_id: " + std::to_string(devid) + "\ncamera: 0 ascii\n" +
                   lines);
        SerialChannel c = open_serial_channel(0, 0);
        EXPECT_TRUE(c.dev);
        // Forgets any strobe method already noted, so a test starts from an unprobed board;
        // dax_strobe_method fills this field in. The guard is needed because EXPECT_TRUE reports a
        // failed open but carries on.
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
    // 4095 and 255 are the largest count and delay accepted: the next test sees 4096 and 256
    // refused.
    ASSERT_EQ(dax_set_strobe_counters(c.get(), 4095, 255, 7), 0);
    EXPECT_EQ(qor_reg_read(c.get(), kLhsCount), 4095u);
    EXPECT_EQ(qor_reg_read(c.get(), kLhsDelay), 255u);
    EXPECT_EQ(qor_reg_read(c.get(), kLhsPeriod), 7u);
    EXPECT_EQ(dax_enable_strobe(c.get(), 0), 0);
    EXPECT_EQ(qor_reg_read(c.get(), kLhsControl), 0u);
}

TEST_F(StrobeControlsTest, CountersOutOfRangeAreRefusedWithTheFirstReason) {
    // The arguments are checked in the order count, delay, period, and the first bad one names the
    // error. With 4096 and 256 together the count is blamed; with 1, 256, 256 it is the delay. A
    // bad count is logged at the info level and the others as warnings, so each case carries the
    // level its capture needs.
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
        // A new capture for each case keeps an earlier message from satisfying a later check.
        CameraDebugCapture log(k.level);
        EXPECT_EQ(dax_set_strobe_counters(c.get(), k.count, k.delay, k.period), -1);
        EXPECT_NE(log.finish().find(k.message), std::string::npos) << k.count << k.delay;
    }
    // This covers the rows with a valid count of 1 too: a bad delay or period stops the call
    // before the count is stored.
    EXPECT_EQ(qor_reg_read(c.get(), kLhsCount), 0u) << "nothing written";
}

TEST_F(StrobeControlsTest, TheDacLatchesTheValueShiftedIn) {
    SerialChannel c = channel();
    qor_reg_write(c.get(), kLhsControl, kLhsEnable);
    // 0x1234 would catch a reversed bit order, since it would arrive as 0x2c48, while 0x8001 reads
    // the same both ways. Going from 0xffff to 0 shows that no old bits linger.
    for (unsigned value : {0x8001u, 0x1234u, 0xffffu, 0u}) {
        ASSERT_EQ(dax_set_strobe_dac(c.get(), value), 0);
        EXPECT_EQ(qorsim::strobe_dac("dax0"), value);
        EXPECT_EQ(qor_reg_read(c.get(), kLhsControl), kLhsEnable) << "the control bits stay";
    }
}

TEST_F(StrobeControlsTest, TheFramePeriodIsThreeBytesAndItsUse) {
    SerialChannel c = channel();
    // Every case starts from 0xc5. Methods 54 and 55 leave 0x05 plus their own flag, 0 leaves 0x05
    // alone, and an unlisted method such as 7 stores the period but keeps 0xc5 whole.
    struct Case {
        int method;
        uint32_t util3;
    } cases[] = {
        {54, 0x05 | kDaxUtil3FrameRate}, {55, 0x05 | kDaxUtil3FvAdjust}, {0, 0x05}, {7, 0xc5}};
    for (const Case &k : cases) {
        qor_reg_write(c.get(), kDaxUtil3, 0xc5);
        ASSERT_EQ(dax_set_frame_period(c.get(), 0x123456, k.method), 0);
        // The period is stored low byte first: 0x123456 becomes 0x56, 0x34, 0x12.
        EXPECT_EQ(qor_reg_read(c.get(), kFramePeriod0), 0x56u);
        EXPECT_EQ(qor_reg_read(c.get(), kFramePeriod1), 0x34u);
        EXPECT_EQ(qor_reg_read(c.get(), kFramePeriod2), 0x12u);
        EXPECT_EQ(dax_get_frame_period(c.get()), 0x123456);
        EXPECT_EQ(qor_reg_read(c.get(), kDaxUtil3), k.util3) << k.method;
    }
    // With register_wrap set the call is refused, and the period from the last pass of the loop
    // must survive.
    c.record->register_wrap = 1;
    EXPECT_EQ(dax_set_frame_period(c.get(), 5, 54), -1);
    EXPECT_EQ(dax_get_frame_period(c.get()), 0x123456) << "nothing written";
}

TEST_F(StrobeControlsTest, TriggerSourcesExposeAndInversionReachTheirRegisters) {
    SerialChannel c = channel();
    // 0x40 stands for settings that are not the trigger's. Choosing a source changes only the two
    // low bits, and a source of 0 clears both.
    qor_reg_write(c.get(), kUtil2, 0x40);
    dax_enable_external_trigger(c.get(), kUtil2PhotoTrigger);
    EXPECT_EQ(qor_reg_read(c.get(), kUtil2), 0x41u);
    dax_enable_external_trigger(c.get(), kUtil2FieldIdTrigger);
    EXPECT_EQ(qor_reg_read(c.get(), kUtil2), 0x43u);
    dax_enable_external_trigger(c.get(), 0);
    EXPECT_EQ(qor_reg_read(c.get(), kUtil2), 0x40u);

    // Only the record's copy is seeded, not the register. Inverting adds 0x08 to that copy, giving
    // 0x19, and the result has to land in both places so that they stay in step.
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
    // Both boards have camera 0 configured; it is the camera_image line that makes it send a
    // clock.
    struct Case {
        const char *camera;
        int connected;
    } cases[] = {{"camera_image: 0 64 16\n", 1}, {"", 0}};
    for (const Case &k : cases) {
        SerialChannel c = channel(k.camera);
        qor_reg_write(c.get(), kByteSwap, 0x80);
        EXPECT_EQ(dax_cl_camera_connected(c.get()), k.connected) << k.camera;
        // Whatever the answer, the query must leave the byte swap register as it found it and the
        // pixel clock flag set.
        EXPECT_EQ(qor_reg_read(c.get(), kByteSwap), 0x80u);
        EXPECT_TRUE(qor_reg_read(c.get(), kClCfg2) & kClCfg2PixelClockFree);
        c.dev.reset();
    }
}

// The probe writes the strobe's count register and reads it back: only a design with the line
// strobe keeps the value, and gets it back as it was; the others are told apart by the
// one-shot strobe's done flag. Revisions outside 2 to 32, and boards that lack the newer
// registers, are never probed.
TEST_F(StrobeControlsTest, TheProbeTellsEachStrobeDesignApart) {
    // Revisions 2 and 32 are the last ones inside the range, 1 and 33 the first outside. With
    // register_wrap set a line strobe goes unseen, giving 0, but a one-shot strobe is still found
    // at revision 2.
    struct Case {
        const char *strobe;
        int revision, register_wrap, method;
    } cases[] = {
        {"line", 10, 0, 2},    {"one_shot", 10, 0, 1}, {"none", 10, 0, 0}, {"line", 10, 1, 0},
        {"one_shot", 2, 1, 1}, {"line", 1, 0, 0},      {"line", 33, 0, 0}, {"one_shot", 32, 0, 1},
    };
    for (const Case &k : cases) {
        SerialChannel c = channel(std::string("strobe: ") + k.strobe + "\n", 147);
        c.record->xilinx_rev = k.revision;
        c.record->register_wrap = k.register_wrap;
        // A nonzero value, so that a probe which failed to put the register back would show.
        qor_reg_write(c.get(), kLhsCountHigh, 0x12);
        EXPECT_EQ(dax_strobe_method(c.get()), k.method) << k.strobe << " " << k.revision;
        EXPECT_EQ(c.record->strobe_enabled, k.method);
        if (k.method == 2) {
            EXPECT_EQ(qor_reg_read(c.get(), kLhsCountHigh), 0x12u);
        }
        c.dev.reset();
    }
}

// On a board with the one-shot strobe the DAC's lines are in the mode control register.
TEST_F(StrobeControlsTest, AOneShotBoardLatchesTheDacFromTheModeControl) {
    SerialChannel c = channel("strobe: one_shot\n", 147);
    // The method is still unset here, so the revision must lie in the probed range for the
    // one-shot strobe to be found.
    c.record->xilinx_rev = 10;
    qor_reg_write(c.get(), kModeCntl, 0x05);
    for (unsigned value : {0x8001u, 0xbeefu}) {
        ASSERT_EQ(dax_set_strobe_dac(c.get(), value), 0);
        EXPECT_EQ(qorsim::strobe_dac("dax0"), value);
        EXPECT_EQ(qor_reg_read(c.get(), kModeCntl), 0x05u);
    }
    // The call a line strobe board refuses works here: the first argument goes to the fixed length
    // register, the second to the shutter.
    EXPECT_EQ(dax_strobe(c.get(), 300, 7), 0);
    EXPECT_EQ(qor_reg_read(c.get(), kShutter), 7u);
    EXPECT_EQ(qor_reg_read(c.get(), kFixedLen), 300u);
}

// All three questions go to the same open channel, so the answer has to follow the camera and
// cannot be one remembered from the first call.
TEST_F(StrobeControlsTest, UnpluggingTheCameraStopsItsPixelClock) {
    SerialChannel c = channel("camera_image: 0 64 16\n");
    EXPECT_EQ(dax_cl_camera_connected(c.get()), 1);
    qorsim::plug_camera("dax0", 0, false);
    EXPECT_EQ(dax_cl_camera_connected(c.get()), 0);
    qorsim::plug_camera("dax0", 0, true);
    EXPECT_EQ(dax_cl_camera_connected(c.get()), 1);
}

} // namespace
