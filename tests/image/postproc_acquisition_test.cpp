// Every row of the method table through acquisition: the virtual camera of the method reads
// its sensor out in its own order (taps, packed pixels, fields, a mosaic), the channel's record
// selects the method, and the images that dax_wait_image and dax_read hand out are exactly the
// raster of the frame the camera sent (for the colour methods: its colour conversion). Two
// frames in a row show that each output image is the frame just taken, not the one before.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "sim/frame_pattern.h"
#include "support/camera_channel.h"
#include "support/method_cameras.h"
#include "support/virtual_board.h"

namespace {

using namespace pptest;

constexpr int kSensorWidth = 128, kSensorHeight = 16;
constexpr int kWidth = 32, kHeight = 8;

struct Case {
    const MethodCamera *camera;
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.camera->name; }

std::vector<Case> cases() {
    std::vector<Case> out;
    for (const MethodCamera &c : method_cameras())
        out.push_back({&c});
    return out;
}

// What the link carries: bytes for a camera that packs its pixels, three byte lanes for one
// with three bytes a pixel, else one tap of the camera's bits.
int data_path(const MethodCamera &c) {
    if (readout(c).packed_bits() != 0) return 0x07;
    if (c.bits == 24) return 0x27;
    return c.bits - 1;
}

// The window as the camera reads it out, at the bits of its pixels.
qorsim::FrameLayout window(const MethodCamera &c) {
    qorsim::FrameLayout l;
    l.width = static_cast<uint32_t>(line_samples(c, kWidth));
    l.height = kHeight;
    l.bits = static_cast<uint32_t>(c.bits == 24 ? 8 : c.bits);
    l.sensor_width = kSensorWidth;
    return l;
}

class MethodAcquisition : public VirtualBoardTest, public ::testing::WithParamInterface<Case> {
  protected:
    const MethodCamera &camera() const { return *GetParam().camera; }

    // Channel 0 told the camera's geometry and method through its record, with a ring of two.
    Channel channel() {
        const MethodCamera &c = camera();
        use_boards("board: dax\ndevice_id: 52\ncamera_image: 0 " + std::to_string(kSensorWidth) +
                   " " + std::to_string(kSensorHeight) + "\n" + readout_lines(c));
        Channel ch = open_camera(0);
        Dependent &dd = *ch->dd_p;
        dd.htaps = dd.vtaps = 1;
        dd.cam_width = kSensorWidth;
        dd.cam_height = kSensorHeight;
        configure(dd, c, kWidth, kHeight);
        dax_set_depth_extdepth_dpath(ch.get(), c.depth, c.extdepth, data_path(c));
        dax_setsize(ch.get(), kWidth, kHeight);
        dax_set_timeout(ch.get(), 10000);
        if (dax_multibuf(ch.get(), 2) != 0) throw std::runtime_error("no ring");
        identity_colour_tables(c);
        return ch;
    }

    void expect_frame(const unsigned char *image, uint32_t frame) {
        ASSERT_NE(image, nullptr);
        const MethodCamera &c = camera();
        Bytes got(image, image + image_bytes(c, kWidth, kHeight));
        std::vector<uint32_t> raster = qorsim::frame_values(window(c), frame);
        EXPECT_EQ(got, expected_image(c, raster, kWidth, kHeight, got)) << "frame " << frame;
    }
};

TEST_P(MethodAcquisition, WaitedImagesAreTheRestoredFrames) {
    Channel ch = channel();
    dax_start_images(ch.get(), 2);
    for (uint32_t frame = 1; frame <= 2; ++frame)
        expect_frame(dax_wait_image(ch.get()), frame);
    EXPECT_EQ(dax_timeouts(ch.get()), 0);
}

TEST_P(MethodAcquisition, AReadImageIsTheRestoredFrame) {
    Channel ch = channel();
    Bytes image(image_bytes(camera(), kWidth, kHeight));
    for (uint32_t frame = 1; frame <= 2; ++frame) {
        EXPECT_GT(dax_read(ch.get(), image.data(), static_cast<int>(image.size())), 0);
        expect_frame(image.data(), frame);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryRow, MethodAcquisition, ::testing::ValuesIn(cases()),
                         [](const auto &param) { return param.param.camera->name; });

} // namespace
