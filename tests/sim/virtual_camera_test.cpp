// The virtual camera's image side: its description lines, the frame pattern read back in any
// pieces the DMA engine moves, and frames shaped by what the board's camera interface was told
// (the window and the data path's bits), dropped frames and the frame count.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camera/acquisition_support.h"
#include "sim/description.h"
#include "sim/frame_pattern.h"
#include "sim/qorsim.h"
#include "sim/sensor_readout.h"
#include "support/virtual_board.h"

namespace {

using qorsim::CameraImageDescription;

TEST(CameraImageDescription, LinesDescribeTheImageSide) {
    std::string error;
    auto d = qorsim::parse_description("board: dax\ndevice_id: 147\n"
                                       "camera_image: 1 640 480\n"
                                       "camera_timing: 1 40 32 8 2000\n"
                                       "camera_trigger: 1 serial TRIG\n"
                                       "camera_image_fault: 1 stop 100\n"
                                       "camera_image_fault: 1 drop 7\n"
                                       "camera_image_fault: 1 bad_footer 3\n"
                                       "camera_image_fault: 1 overrun 9\n",
                                       "f.txt", &error);
    ASSERT_TRUE(d) << error;
    const CameraImageDescription *c = d->units[0].camera_image(1);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->sensor_width, 640u);
    EXPECT_EQ(c->sensor_height, 480u);
    EXPECT_EQ(c->pixel_clock_mhz, 40u);
    EXPECT_EQ(c->hblank, 32u);
    EXPECT_EQ(c->vblank, 8u);
    EXPECT_EQ(c->exposure_us, 2000u);
    EXPECT_EQ(c->trigger, CameraImageDescription::Trigger::Serial);
    EXPECT_EQ(c->trigger_text, "TRIG");
    EXPECT_EQ(c->faults.stop_after, 100);
    EXPECT_EQ(c->faults.drop_every, 7u);
    EXPECT_EQ(c->faults.bad_footer, 3);
    EXPECT_EQ(c->faults.overrun_at, 9);
    EXPECT_EQ(d->units[0].camera_image(0), nullptr);
}

TEST(CameraImageDescription, BadLinesSayWhichAndWhy) {
    struct {
        const char *lines, *error;
    } cases[] = {
        {"camera_image: 0 0 480\n", "f.txt:3: bad camera_image '0 0 480' (<channel> <sensor "
                                    "width 1-65536> <sensor height 1-65536>)"},
        {"camera_image: 0 64\n", "f.txt:3: bad camera_image '0 64' (<channel> <sensor width "
                                 "1-65536> <sensor height 1-65536>)"},
        {"camera_image: 0 64 64\ncamera_image: 0 64 64\n",
         "f.txt:4: channel 0 already has a camera image"},
        {"camera_timing: 0 40 0 0 0\n", "f.txt:3: 'camera_timing' needs the number of a channel "
                                        "given a camera image by an earlier 'camera_image' line"},
        {"camera_image: 0 64 64\ncamera_trigger: 0 sometimes\n",
         "f.txt:4: bad camera_trigger '0 sometimes'"},
        {"camera_image: 0 64 64\ncamera_image_fault: 0 drop 1\n",
         "f.txt:4: bad camera_image_fault '0 drop 1'"},
        {"camera_image: 0 64 64\ncamera_image_fault: 0 melt 1\n",
         "f.txt:4: bad camera_image_fault '0 melt 1'"},
        {"camera_image: 9 64 64\n", "f.txt: board dax0 has no channel 9 for its camera image"},
        {"camera_readout: 0 pack 10\n", "f.txt:3: 'camera_readout' needs the number of a channel "
                                        "given a camera image by an earlier 'camera_image' line"},
        {"camera_image: 0 64 64\ncamera_readout: 0 tap 0 1 w 0 1\n",
         "f.txt:4: bad tap 'tap 0 1 w 0 1' ([then|after] tap <x> <dx> <pixels> <y> <dy> <lines>)"},
        {"camera_image: 0 64 64\ncamera_readout: 0 then tap 0 1 w 0 1 h\n",
         "f.txt:4: bad tap 'then tap 0 1 w 0 1 h' ([then|after] tap <x> <dx> <pixels> <y> <dy> "
         "<lines>)"},
        {"camera_image: 0 64 64\ncamera_readout: 0 tap 0 1 w/0 0 1 h\n",
         "f.txt:4: bad tap 'tap 0 1 w/0 0 1 h' ([then|after] tap <x> <dx> <pixels> <y> <dy> "
         "<lines>)"},
        {"camera_image: 0 64 64\ncamera_readout: 0 tap 0 1 2x 0 1 h\n",
         "f.txt:4: bad tap 'tap 0 1 2x 0 1 h' ([then|after] tap <x> <dx> <pixels> <y> <dy> "
         "<lines>)"},
        {"camera_image: 0 64 64\ncamera_readout: 0 tap 0 w w 0 1 h\n",
         "f.txt:4: bad tap 'tap 0 w w 0 1 h' ([then|after] tap <x> <dx> <pixels> <y> <dy> "
         "<lines>)"},
        {"camera_image: 0 64 64\ncamera_readout: 0 tap 0 0 w 0 1 h\n",
         "f.txt:4: bad tap 'tap 0 0 w 0 1 h' ([then|after] tap <x> <dx> <pixels> <y> <dy> "
         "<lines>)"},
        {"camera_image: 0 64 64\ncamera_readout: 0 tap 0 1 w 0 1 65537\n",
         "f.txt:4: bad tap 'tap 0 1 w 0 1 65537' ([then|after] tap <x> <dx> <pixels> <y> <dy> "
         "<lines>)"},
        {"camera_image: 0 64 64\ncamera_readout: 0 pack 11\n",
         "f.txt:4: bad readout 'pack 11' (tap ..., then tap ..., after tap ..., turn <pixels>, "
         "pack 12|10|1top|1bottom)"},
        {"camera_image: 0 64 64\ncamera_readout: 0 turn\n",
         "f.txt:4: bad readout 'turn' (tap ..., then tap ..., after tap ..., turn <pixels>, "
         "pack 12|10|1top|1bottom)"},
    };
    for (const auto &c : cases) {
        std::string error;
        std::string text = std::string("board: dax\ndevice_id: 52\n") + c.lines;
        EXPECT_FALSE(qorsim::parse_description(text, "f.txt", &error)) << c.lines;
        EXPECT_EQ(error, c.error) << c.lines;
    }
}

// Places and counts follow the window: a multiple of w or h is taken of whole parts.
TEST(SensorReadout, TapsArePlacedInTheWindow) {
    struct {
        const char *extent;
        int w, h, at;
    } cases[] = {
        {"w-1", 18, 5, 17},  {"w/2", 15, 5, 7},    {"w-w/2", 15, 5, 8},  {"3w/4-1", 18, 5, 11},
        {"4w/4", 18, 5, 16}, {"w-4w/4", 18, 5, 2}, {"h-2h/2", 18, 5, 1}, {"-2+w", 18, 5, 16},
        {"7", 18, 5, 7},     {"2h", 18, 5, 10},
    };
    for (const auto &c : cases) {
        std::string problem;
        auto r = qorsim::parse_readout(std::string("tap ") + c.extent + " 1 1 0 1 1", &problem);
        ASSERT_TRUE(r) << problem;
        EXPECT_EQ(r->taps(c.w, c.h).at(0).x, c.at) << c.extent;
    }
}

// The order a readout sends a 4 x 2 window in, as raster indices: taps take turns, a group
// named with "then" follows in the same step, a section named with "after" once the one
// before is done; a tap's pixels outside the window are not sent.
TEST(SensorReadout, TapsTakeTurnsStepByStep) {
    struct {
        const char *readout;
        std::vector<uint32_t> order;
    } cases[] = {
        {"", {0, 1, 2, 3, 4, 5, 6, 7}},
        {"tap 0 1 w/2 0 1 h; tap w-1 -1 w/2 0 1 h", {0, 3, 1, 2, 4, 7, 5, 6}},
        {"tap 0 1 w/2 0 1 h; tap w-1 -1 w/2 0 1 h; turn 2", {0, 1, 3, 2, 4, 5, 7, 6}},
        {"tap 0 1 w 0 1 h/2; tap 0 1 w h-1 -1 h/2; turn w", {0, 1, 2, 3, 4, 5, 6, 7}},
        {"tap 0 1 w 1 1 1; tap 0 1 w 0 1 1", {4, 0, 5, 1, 6, 2, 7, 3}},
        {"tap 3 1 1 0 1 h; then tap 0 1 3 0 1 h", {3, 0, 1, 2, 7, 4, 5, 6}},
        {"tap 0 2 2 0 1 h; after tap 1 2 2 0 1 h", {0, 2, 4, 6, 1, 3, 5, 7}},
        {"tap 2 1 4 -1 1 3", {2, 3, 6, 7}},
        {"tap 1 -1 4 0 1 1; tap 0 1 1 5 1 1", {1, 0}},
        {"tap -65536 1 65536w 0 1 65536h", {0, 1, 2, 3, 4, 5, 6, 7}},
        {"tap 65536 -1 65536w 1 -1 65536h", {7, 6, 5, 4, 3, 2, 1, 0}},
    };
    for (const auto &c : cases) {
        std::string problem;
        auto r = qorsim::parse_readout(c.readout, &problem);
        ASSERT_TRUE(r) << problem;
        EXPECT_EQ(r->send_order(4, 2), c.order) << c.readout;
    }
}

// The engine moves a frame in pieces of any size that is a multiple of 4; 2-byte pixels and
// the footer may be split anywhere, whether the pattern goes out exact or brightened and
// inverted.
TEST(FramePattern, PiecesMakeTheSameFrameAsOneFill) {
    for (uint32_t bits : {8u, 12u}) {
        for (bool shaded : {false, true}) {
            qorsim::FrameLayout l;
            l.width = 30;
            l.height = 5;
            l.bits = bits;
            l.sensor_width = 40;
            l.x0 = 3;
            l.y0 = 2;
            l.footer = true;
            if (shaded) {
                l.brightness = {3, 2};
                l.invert = true;
            }
            std::vector<uint8_t> whole(l.frame_bytes()), pieces(l.frame_bytes());
            qorsim::fill_frame(l, 17, 0, whole.data(), whole.size());
            for (size_t at = 0; at < pieces.size(); at += 12)
                qorsim::fill_frame(l, 17, at, pieces.data() + at,
                                   std::min<size_t>(12, pieces.size() - at));
            EXPECT_EQ(whole, pieces) << bits << " bits";
            EXPECT_TRUE(qorsim::frame_intact(l, 17, whole.data()));
            EXPECT_FALSE(qorsim::frame_intact(l, 16, whole.data()));
            EXPECT_EQ(qorsim::find_frame(l, whole.data(), 10, 10), 17u);
            const uint8_t *footer = whole.data() + l.image_bytes();
            EXPECT_EQ(std::string(footer, footer + 4), std::string("QOR\x01"));
            EXPECT_EQ(footer[4], 17);
            uint32_t pixel = l.bits > 8 ? whole[2] | whole[3] << 8 : whole[1];
            EXPECT_EQ(pixel, qorsim::expected_pixel(l, 17, 1, 0));
        }
    }
}

// What a pattern value becomes: scaled and cut off at the depth's maximum, then inverted.
TEST(FramePattern, BrightnessSaturatesAndInversionFlipsEveryBit) {
    struct Case {
        uint32_t bits, pattern;
        qorsim::Brightness brightness;
        bool invert;
        uint32_t shown;
    } cases[] = {
        {8, 100, {1, 1}, false, 100},   {8, 100, {2, 1}, false, 200},
        {8, 100, {3, 1}, false, 255},   {8, 101, {1, 2}, false, 50},
        {8, 100, {1, 1}, true, 155},    {8, 100, {3, 1}, true, 0},
        {12, 100, {3, 1}, false, 300},  {12, 2000, {3, 1}, false, 4095},
        {12, 2000, {1, 1}, true, 2095}, {8, 7, {0, 1}, true, 255},
    };
    for (const Case &k : cases) {
        qorsim::FrameLayout l;
        l.bits = k.bits;
        l.brightness = k.brightness;
        l.invert = k.invert;
        EXPECT_EQ(l.shown(k.pattern), k.shown) << k.bits << " " << k.pattern;
    }
}

class VirtualCameraTest : public VirtualBoardTest {};

// A window away from the sensor's corner: the frame holds the sensor's pixels from there.
TEST_F(VirtualCameraTest, FramesTakeTheWindowTheBoardWasTold) {
    use_boards(camera_boards());
    Channel ch = acquisition_channel(0, false, 2);
    ASSERT_EQ(dax_set_roi(ch.get(), 8, 32, 4, 6), 0);
    ch->dd_p->roi_enabled = 1;
    dax_setsize(ch.get(), 32, 6);
    ASSERT_EQ(dax_multibuf(ch.get(), 2), 0);
    dax_start_images(ch.get(), 1);
    unsigned char *image = dax_wait_image(ch.get());
    qorsim::FrameLayout l = test_layout();
    l.width = 32;
    l.height = 6;
    l.x0 = 8;
    l.y0 = 4;
    EXPECT_TRUE(qorsim::frame_intact(l, 1, image));
    EXPECT_EQ(dax_get_width_xferred(ch.get()), 32);
    EXPECT_EQ(dax_get_lines_xferred(ch.get()), 6);
}

TEST_F(VirtualCameraTest, TwelveBitPixelsComeInTwoBytes) {
    use_boards(camera_boards());
    Channel ch = acquisition_channel(0, false, 2);
    ch->dd_p->extdepth = 12;
    dax_set_depth(ch.get(), 12);
    ASSERT_EQ(dax_multibuf(ch.get(), 2), 0);
    dax_start_images(ch.get(), 1);
    qorsim::FrameLayout l = test_layout();
    l.bits = 12;
    EXPECT_TRUE(qorsim::frame_intact(l, 1, dax_wait_image(ch.get())));
}

// A camera with two taps from both ends inward, in a window away from the sensor's corner and
// with the board's footer on: the raw image is the window's pixels in the taps' order, the
// footer follows it, and the transfer status gives the camera's line width.
TEST_F(VirtualCameraTest, AReadoutCameraSendsTheWindowInItsTapsOrder) {
    use_boards(camera_boards("camera_readout: 0 tap 0 1 w/2 0 1 h\n"
                             "camera_readout: 0 tap w-1 -1 w-w/2 0 1 h\n"));
    Channel ch = acquisition_channel(1, false, 2);
    ASSERT_EQ(dax_set_roi(ch.get(), 8, 32, 4, 6), 0);
    ch->dd_p->roi_enabled = 1;
    dax_setsize(ch.get(), 32, 6);
    ASSERT_EQ(dax_enable_framesync(ch.get(), 1), 0);
    ASSERT_EQ(dax_multibuf(ch.get(), 2), 0);
    dax_start_images(ch.get(), 2);
    qorsim::FrameLayout l = test_layout();
    l.width = 32;
    l.height = 6;
    l.x0 = 8;
    l.y0 = 4;
    std::string problem;
    auto readout = qorsim::parse_readout("tap 0 1 w/2 0 1 h; tap w-1 -1 w-w/2 0 1 h", &problem);
    ASSERT_TRUE(readout) << problem;
    for (uint32_t frame = 1; frame <= 2; ++frame) {
        unsigned char *image = dax_wait_image(ch.get());
        ASSERT_NE(image, nullptr);
        std::vector<uint8_t> want =
            qorsim::read_out(*readout, qorsim::frame_values(l, frame), 32, 6, 1);
        std::vector<uint8_t> footer(qorsim::kFooterBytes);
        qorsim::frame_footer(frame, footer.data());
        // The footer's magic and count; the time after them is the IRIG tests' to check.
        want.insert(want.end(), footer.begin(), footer.begin() + qorsim::kFooterCountBytes);
        EXPECT_EQ(std::vector<uint8_t>(image, image + want.size()), want) << "frame " << frame;
    }
    EXPECT_EQ(dax_get_width_xferred(ch.get()), 32);
}

// Every fifth frame is lost on the way: the frames that arrive carry the camera's count.
TEST_F(VirtualCameraTest, DroppedFramesLeaveGapsInTheCount) {
    use_boards(camera_boards("camera_image_fault: 0 drop 5\n"));
    Channel ch = acquisition_channel(0, false, 8);
    dax_start_images(ch.get(), 6);
    for (uint32_t frame : {1u, 2u, 3u, 4u, 6u, 7u})
        EXPECT_TRUE(holds_frame(dax_wait_image(ch.get()), frame)) << frame;
    EXPECT_EQ(qorsim::camera_frames("dax0", 0), 7u);
}

// The FIFO overflows while frame 3 arrives: the driver's overflow flag says so.
TEST_F(VirtualCameraTest, AnOverrunShowsInTheOverflowFlag) {
    use_boards(camera_boards("camera_image_fault: 0 overrun 3\n"));
    Channel ch = acquisition_channel(0, false, 8);
    dax_start_images(ch.get(), 2);
    dax_wait_images(ch.get(), 2);
    EXPECT_EQ(dax_overrun(ch.get()), 0);
    dax_start_images(ch.get(), 1);
    dax_wait_image(ch.get());
    EXPECT_EQ(dax_overrun(ch.get()), 1);
}

} // namespace
