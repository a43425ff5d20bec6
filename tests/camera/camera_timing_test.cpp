// The camera's timing on the virtual board, end to end: the grabber's exposure timer on the
// control line, start-exposure, the trigger input and its polarity, the frame-rate generator,
// inverted data, and the camera's own exposure, gain and binning as its frames show them.
// The camera has no pixel clock, so frames come as fast as memory takes them whatever the
// exposure: the board reports the exposure and interval it kept instead.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "abi/register_map.h"
#include "acquisition_support.h"
#include "sim/frame_pattern.h"
#include "sim/qorsim.h"
#include "support/dma_helpers.h"
#include "support/virtual_board.h"

namespace {

using namespace qor::regs;

// A timeout short enough that a test can see a frame that never comes.
constexpr int kShortTimeoutMs = 100;

class CameraTimingTest : public VirtualBoardTest {
  protected:
    // Channel 0 of dax0, whose camera is triggered on the control line and exposes
    // reference_us by its description. Each call gives a board just powered up, with its own
    // state, so the cases of a table never see each other's registers or camera settings.
    Channel camera(uint32_t reference_us, int timeout_ms = 10000, int buffers = 4) {
        ++boards_;
        setenv("QORSIM_DIR", path("state" + std::to_string(boards_)).c_str(), 1);
        use_boards(camera_boards("camera_timing: 0 0 0 0 " + std::to_string(reference_us) + "\n"));
        return acquisition_channel(0, false, buffers, timeout_ms);
    }

    // One frame, started and waited for.
    static unsigned char *take(DaxDev *dev) {
        dax_start_images(dev, 1);
        return dax_wait_image(dev);
    }

    // A wait that sees no frame come and times out.
    static bool no_frame_comes(DaxDev *dev) {
        int before = dax_timeouts(dev);
        dax_wait_image(dev);
        return dax_timeouts(dev) == before + 1;
    }

  private:
    int boards_ = 0;
};

// Counts of 2555 to 2559 units round up to 256, one more than the timer's byte holds: the
// timer takes 255, the nearest it can time, rather than the low byte.
//
// The camera is exposed by the control line the way initialisation leaves a camera whose
// exposure the grabber times: the mode control hands the grabber the exposure, and the
// interface does not just pulse the camera's trigger.
void grabber_times_exposure(DaxDev *dev, int method) {
    dev->dd_p->camera_shutter_timing = method;
    dev->dd_p->mode_cntl_norm = kModeCntlGrabberExposure;
    dev->dd_p->trig_pulse = 0;
    qor_reg_write(dev, kModeCntl, kModeCntlGrabberExposure);
    qor_reg_write(dev, DAX_CFG, 0);
}

TEST_F(CameraTimingTest, TheGrabberTimesTheExposureItWasSetTo) {
    struct Case {
        int method, value;
        uint32_t exposure_us;
    } cases[] = {
        {1, 100, 100000},   {1, 1000, 1000000}, {1, 30000, 25500000}, {1, 255, 255000},
        {1, 256, 260000},   {1, 2554, 2550000}, {1, 2559, 2550000},   {1, 2560, 2600000},
        {1, 0, 0},          {52, 100, 10000},   {52, 2000, 200000},   {52, 255, 25500},
        {52, 2559, 255000}, {52, 2560, 260000}, {52, 25500, 2550000},
    };
    Channel ch = camera(0);
    for (const Case &k : cases) {
        grabber_times_exposure(ch.get(), k.method);
        ASSERT_EQ(dax_set_exposure_mcl(ch.get(), k.value), 0);
        ASSERT_TRUE(take(ch.get()));
        auto timing = qorsim::last_frame_timing("dax0", 0);
        ASSERT_TRUE(timing);
        EXPECT_TRUE(timing->grabber_timed);
        EXPECT_EQ(timing->exposure_us, k.exposure_us) << k.method << " " << k.value;
        EXPECT_EQ(timing->interval_us, k.exposure_us) << "the frame waits for its exposure";
    }
}

// Without the grabber's bit in the mode control, or with the interface only pulsing the
// camera's trigger, the camera times its own exposure: the description's.
TEST_F(CameraTimingTest, TheCameraTimesItsOwnExposureUnlessTheGrabberHoldsTheLine) {
    struct Case {
        uint32_t mode_cntl, cfg;
    } cases[] = {{0, 0}, {kModeCntlGrabberExposure, kDaxCfgTrig}, {0, kDaxCfgTrig}};
    Channel ch = camera(4000);
    for (const Case &k : cases) {
        ch->dd_p->camera_shutter_timing = 1;
        dax_set_exposure_mcl(ch.get(), 100);
        qor_reg_write(ch.get(), kModeCntl, k.mode_cntl);
        qor_reg_write(ch.get(), DAX_CFG, k.cfg);
        ASSERT_TRUE(take(ch.get()));
        auto timing = qorsim::last_frame_timing("dax0", 0);
        ASSERT_TRUE(timing);
        EXPECT_FALSE(timing->grabber_timed) << k.mode_cntl << " " << k.cfg;
        EXPECT_EQ(timing->exposure_us, 4000u);
    }
}

// The camera's gain and exposure scale the pattern's brightness against its reference
// exposure, cut off at the depth's maximum; a grabber-timed exposure counts as the camera's.
TEST_F(CameraTimingTest, GainAndExposureScaleTheBrightnessOfTheFrames) {
    struct Case {
        const char *gain, *exposure_us;
        uint32_t reference_us;
        bool grabber_ms; // the grabber times 20 ms
        qorsim::Brightness brightness;
    } cases[] = {
        {nullptr, nullptr, 1000, false, {1, 1}}, {"200", nullptr, 1000, false, {2, 1}},
        {"50", nullptr, 1000, false, {1, 2}},    {nullptr, "3000", 1000, false, {3, 1}},
        {"150", "500", 1000, false, {3, 4}},     {"1000", nullptr, 1000, false, {10, 1}},
        {"100", "7000", 0, false, {1, 1}},       {"300", "7000", 0, false, {3, 1}},
        {nullptr, "5000", 10000, true, {2, 1}},  {"0", nullptr, 1000, false, {0, 1}},
    };
    for (const Case &k : cases) {
        Channel ch = camera(k.reference_us);
        if (k.gain) {
            ASSERT_TRUE(qorsim::set_camera_state("dax0", 0, "state.gain", k.gain));
        }
        if (k.exposure_us) {
            ASSERT_TRUE(qorsim::set_camera_state("dax0", 0, "state.exposure_us", k.exposure_us));
        }
        if (k.grabber_ms) {
            grabber_times_exposure(ch.get(), 1);
            dax_set_exposure_mcl(ch.get(), 20);
        }
        qorsim::FrameLayout layout = test_layout();
        layout.brightness = k.brightness;
        const unsigned char *image = take(ch.get());
        ASSERT_TRUE(image);
        EXPECT_TRUE(qorsim::frame_intact(layout, 1, image))
            << "gain " << (k.gain ? k.gain : "-") << " exposure "
            << (k.exposure_us ? k.exposure_us : "-") << " reference " << k.reference_us;
    }
}

// At ten times the brightness most of an 8-bit pattern saturates: the values stop at 255
// rather than wrap.
TEST_F(CameraTimingTest, ABrightFrameSaturatesRatherThanWraps) {
    Channel ch = camera(1000);
    ASSERT_TRUE(qorsim::set_camera_state("dax0", 0, "state.gain", "1000"));
    const unsigned char *image = take(ch.get());
    ASSERT_TRUE(image);
    int saturated = 0;
    for (int i = 0; i < kWidth * kHeight; ++i) {
        if (image[i] == 255) ++saturated;
        uint32_t pattern = qorsim::frame_pixel(1, i % kWidth, i / kWidth, 8);
        if (pattern < 25) {
            EXPECT_EQ(image[i], pattern * 10) << i;
        }
    }
    EXPECT_GT(saturated, kWidth * kHeight / 2);
}

// Binning divides the frame the camera sends; the board's window then takes what there is.
TEST_F(CameraTimingTest, BinningShrinksTheFrameTheCameraSends) {
    struct Case {
        const char *binning;
        uint32_t width, height;
    } cases[] = {{"1x1", 64, 8}, {"2x2", 32, 8}, {"4x1", 16, 8}, {"1x4", 64, 4}, {"2x", 64, 8}};
    for (const Case &k : cases) {
        Channel ch = camera(0);
        ASSERT_TRUE(qorsim::set_camera_state("dax0", 0, "state.binning", k.binning));
        qorsim::FrameLayout layout = test_layout();
        layout.sensor_width = kSensorWidth / (kSensorWidth / k.width);
        layout.width = k.width;
        layout.height = k.height;
        const unsigned char *image = take(ch.get());
        ASSERT_TRUE(image);
        EXPECT_TRUE(qorsim::frame_intact(layout, 1, image)) << k.binning;
        EXPECT_EQ(dax_get_width_xferred(ch.get()), static_cast<int>(k.width)) << k.binning;
    }
}

TEST_F(CameraTimingTest, InvertedDataShowsInThePixels) {
    Channel ch = camera(1000);
    qorsim::FrameLayout layout = test_layout();
    dax_invert(ch.get(), 1);
    layout.invert = true;
    EXPECT_TRUE(qorsim::frame_intact(layout, 1, take(ch.get())));
    ASSERT_TRUE(qorsim::set_camera_state("dax0", 0, "state.gain", "200"));
    layout.brightness = {2, 1};
    EXPECT_TRUE(qorsim::frame_intact(layout, 2, take(ch.get()))) << "inverted after the gain";
    dax_invert(ch.get(), 0);
    layout.invert = false;
    EXPECT_TRUE(qorsim::frame_intact(layout, 3, take(ch.get())));
}

// Two-byte pixels take the brightness and the inversion whole, up to the 12-bit maximum.
TEST_F(CameraTimingTest, TwelveBitFramesAreScaledAndInvertedToo) {
    Channel ch = camera(1000);
    ch->dd_p->extdepth = 12;
    dax_set_depth(ch.get(), 12);
    ASSERT_EQ(dax_multibuf(ch.get(), 2), 0);
    ASSERT_TRUE(qorsim::set_camera_state("dax0", 0, "state.exposure_us", "2500"));
    dax_invert(ch.get(), 1);
    qorsim::FrameLayout layout = test_layout();
    layout.bits = 12;
    layout.brightness = {5, 2};
    layout.invert = true;
    EXPECT_TRUE(qorsim::frame_intact(layout, 1, take(ch.get())));
}

// With a trigger source on, transfers no longer pulse the control line: each start-exposure
// command does, once.
TEST_F(CameraTimingTest, StartExposureTriggersExactlyOneFrame) {
    Channel ch = camera(0, kShortTimeoutMs);
    dax_enable_external_trigger(ch.get(), kUtil2PhotoTrigger);
    dax_start_images(ch.get(), 2);
    dax_start_expose(ch.get());
    EXPECT_TRUE(holds_frame(dax_wait_image(ch.get()), 1));
    EXPECT_TRUE(no_frame_comes(ch.get())) << "one command made two frames";
    EXPECT_EQ(qorsim::camera_frames("dax0", 0), 1u);
    EXPECT_EQ(qorsim::camera_triggers("dax0", 0), 1u);
}

// Each active edge of the trigger input pulses the control line while a trigger source is
// on: the rising edge, or the falling one when the interface inverts the input.
TEST_F(CameraTimingTest, TheTriggerInputPulsesTheCameraOnItsActiveEdge) {
    struct Case {
        uint32_t source;
        bool inverted;
        std::vector<bool> levels;
        uint32_t pulses;
    } cases[] = {
        {kUtil2PhotoTrigger, false, {true}, 1},
        {kUtil2PhotoTrigger, false, {true, false, true, false}, 2},
        {kUtil2PhotoTrigger, false, {true, true, true}, 1},
        {kUtil2PhotoTrigger, true, {true}, 0},
        {kUtil2PhotoTrigger, true, {true, false}, 1},
        {kUtil2PhotoTrigger, true, {true, false, true, false}, 2},
        {kUtil2FieldIdTrigger, false, {true, false, true}, 2},
        {0, false, {true, false, true}, 0},
    };
    for (const Case &k : cases) {
        Channel ch = camera(0);
        if (k.source) dax_enable_external_trigger(ch.get(), static_cast<int>(k.source));
        if (k.inverted) qor_reg_write(ch.get(), kDaxUtil3, kDaxUtil3TriggerInvert);
        for (bool level : k.levels)
            qorsim::set_trigger_input("dax0", 0, level);
        EXPECT_EQ(qorsim::camera_triggers("dax0", 0), k.pulses)
            << k.source << " " << k.inverted << " " << k.levels.size();
        if (k.source == 0 || k.pulses == 0) continue;
        dax_start_images(ch.get(), static_cast<int>(k.pulses));
        for (uint32_t frame = 1; frame <= k.pulses; ++frame)
            EXPECT_TRUE(holds_frame(dax_wait_image(ch.get()), frame));
        EXPECT_EQ(qorsim::camera_frames("dax0", 0), k.pulses);
    }
}

// The trigger input holds the frames back: with its source on, a started transfer waits for
// an edge, and with the source off again transfers run as before.
TEST_F(CameraTimingTest, TheTriggerSourceGatesTheFrames) {
    Channel ch = camera(0, kShortTimeoutMs);
    dax_enable_external_trigger(ch.get(), kUtil2PhotoTrigger);
    dax_start_images(ch.get(), 1);
    EXPECT_TRUE(no_frame_comes(ch.get()));
    EXPECT_EQ(qorsim::camera_frames("dax0", 0), 0u);
    dax_enable_external_trigger(ch.get(), 0);
    EXPECT_EQ(dax_timeout_restart(ch.get(), 1), 1);
    EXPECT_TRUE(holds_frame(dax_wait_image(ch.get()), 1));
}

// The frame-rate generator pulses the control line every frame period: the camera runs free
// at that period, never faster than its exposure, with no trigger at all. Switched off, the
// trigger source holds the frames back again.
TEST_F(CameraTimingTest, TheFramePeriodRunsTheCameraAtThatPeriod) {
    struct Case {
        int period;
        uint32_t reference_us, interval_us;
    } cases[] = {{40000, 0, 40000}, {0x123456, 1000, 0x123456}, {500, 2000, 2000}};
    for (const Case &k : cases) {
        Channel ch = camera(k.reference_us, kShortTimeoutMs);
        dax_enable_external_trigger(ch.get(), kUtil2PhotoTrigger);
        ASSERT_EQ(dax_set_frame_period(ch.get(), k.period, 54), 0);
        dax_start_images(ch.get(), 3);
        for (uint32_t frame = 1; frame <= 3; ++frame)
            EXPECT_TRUE(holds_frame(dax_wait_image(ch.get()), frame)) << k.period;
        auto timing = qorsim::last_frame_timing("dax0", 0);
        ASSERT_TRUE(timing);
        EXPECT_EQ(timing->interval_us, k.interval_us) << k.period;
        EXPECT_EQ(qorsim::camera_triggers("dax0", 0), 0u);

        ASSERT_EQ(dax_set_frame_period(ch.get(), k.period, 0), 0);
        dax_start_images(ch.get(), 1);
        EXPECT_TRUE(no_frame_comes(ch.get())) << k.period;
        EXPECT_EQ(qorsim::camera_frames("dax0", 0), 3u);
    }
}

// Stretching frame valid to the period makes no frame shorter than it; the camera still sends
// a frame per transfer, and without the stretch its frames take their exposure again.
TEST_F(CameraTimingTest, AStretchedFrameValidLastsTheFramePeriod) {
    struct Case {
        int period, method;
        uint32_t interval_us;
    } cases[] = {{30000, 55, 30000}, {300, 55, 1000}, {30000, 0, 1000}};
    Channel ch = camera(1000);
    for (const Case &k : cases) {
        ASSERT_EQ(dax_set_frame_period(ch.get(), k.period, k.method), 0);
        ASSERT_TRUE(take(ch.get()));
        auto timing = qorsim::last_frame_timing("dax0", 0);
        ASSERT_TRUE(timing);
        EXPECT_EQ(timing->interval_us, k.interval_us) << k.period << " " << k.method;
    }
    EXPECT_EQ(qorsim::camera_triggers("dax0", 0), 0u);
}

// The interface counts the frames the camera sends, a frame lost on the way too, until reset.
TEST_F(CameraTimingTest, TheFrameValidCounterCountsTheFramesTheCameraSent) {
    Channel ch = camera(0);
    qorsim::ImageFaults lossy;
    lossy.drop_every = 3;
    qorsim::set_image_faults("dax0", 0, lossy);
    dax_cl_reset_fv_counter(ch.get());
    dax_start_images(ch.get(), 3);
    for (uint32_t frame : {1u, 2u, 4u})
        EXPECT_TRUE(holds_frame(dax_wait_image(ch.get()), frame));
    EXPECT_EQ(dax_cl_get_fv_counter(ch.get()), 4);
    dax_cl_reset_fv_counter(ch.get());
    EXPECT_EQ(dax_cl_get_fv_counter(ch.get()), 0);
    EXPECT_TRUE(holds_frame(take(ch.get()), 5));
    EXPECT_EQ(dax_cl_get_fv_counter(ch.get()), 1);
}

// An unplugged camera sends nothing, also to a channel opened after it was unplugged; plugged
// back in, it sends the frame the started transfer waits for.
TEST_F(CameraTimingTest, AnUnpluggedCameraSendsNoFrames) {
    Channel ch = camera(0, kShortTimeoutMs);
    qorsim::plug_camera("dax0", 0, false);
    ch.reset();
    ch = acquisition_channel(0, false, 4, kShortTimeoutMs);
    dax_start_images(ch.get(), 1);
    EXPECT_TRUE(no_frame_comes(ch.get()));
    EXPECT_EQ(qorsim::camera_frames("dax0", 0), 0u);
    qorsim::plug_camera("dax0", 0, true);
    EXPECT_TRUE(eventually([] { return qorsim::camera_frames("dax0", 0) == 1; }));
}

} // namespace
