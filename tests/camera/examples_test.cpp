// The camera files we ship must parse cleanly (no warning, no error, and a description), and
// those written for a virtual camera that scrambles or packs its pixels must, initialised on a
// channel with that camera behind it, give back the camera's frames restored.

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <set>
#include <string>

#include "config_test_support.h"
#include "sim/frame_pattern.h"
#include "support/camera_channel.h"
#include "support/method_cameras.h"

namespace {

using Examples = ConfigFileTest;

TEST_F(Examples, EveryCameraFileParsesWithoutAWarning) {
    // The set sorts the paths, since directory iteration has no specified order.
    std::set<std::string> files;
    for (const auto &entry : std::filesystem::directory_iterator(DAX_EXAMPLE_CAMERAS))
        if (entry.path().extension() == ".cfg") files.insert(entry.path().string());
    // Without a minimum count, an empty directory would let the loop below pass without checking a
    // file.
    ASSERT_GE(files.size(), 6u);
    for (const auto &file : files) {
        SCOPED_TRACE(file);
        clear_messages();
        ASSERT_EQ(dax_readcfg(file.c_str(), &dd, &ei), 0);
        EXPECT_EQ(complaints(), "");
        EXPECT_NE(dd.cameratype[0], '\0');
        EXPECT_GT(dd.width, 0);
        EXPECT_GT(dd.height, 0);
    }
}

struct Example {
    const char *file;
    const char *camera; // the camera of method_cameras.h the file is written for
};

// GoogleTest finds this by argument lookup and names the file in failures instead of dumping the
// struct's bytes.
void PrintTo(const Example &e, std::ostream *os) { *os << e.file; }

// Each file is paired with the camera whose pixel order and packing it must undo; the camera name
// is the lookup key for method_camera().
const Example kExamples[] = {
    {"dual_tap12_ends.cfg", "inv_rt_16"}, {"quadrant12.cfg", "quadrant"},
    {"packed10.cfg", "ten_bit"},          {"packed12.cfg", "packed_12"},
    {"interlaced.cfg", "fields_8"},       {"bayer8.cfg", "bayer_8_phase0"},
    {"bayer16.cfg", "bayer_16_phase1"},
};

class ExampleCamera : public VirtualBoardTest, public ::testing::WithParamInterface<Example> {
  protected:
    const pptest::MethodCamera &camera() const { return pptest::method_camera(GetParam().camera); }

    // Channel 0 initialised from the file, as an application does, behind the camera the file
    // is written for.
    Channel load(int *width, int *height) {
        std::string file = std::string(DAX_EXAMPLE_CAMERAS) + "/" + GetParam().file;
        Dependent dd{};
        DaxInitInfo ei{};
        // load() returns a Channel, and ASSERT macros need a void function, so failures are
        // thrown; GoogleTest reports the exception as a test failure.
        if (dax_readcfg(file.c_str(), &dd, &ei) != 0) throw std::runtime_error("bad file");
        *width = dd.width;
        *height = dd.height;
        // The virtual camera takes its image size from the parsed file, so parsing has to come
        // first, and the boards must be set up before the channel is opened.
        use_boards("board: dax\ndevice_id: 52\ncamera_image: 0 " + std::to_string(dd.width) + " " +
                   std::to_string(dd.height) + "\n" + pptest::readout_lines(camera()));
        Channel ch = open_camera(0);
        ei.serial_init_delay = 5;
        char bitdir[300] = "";
        if (dax_initcam(ch.get(), &dd, 0, &ei, file.c_str(), bitdir) != 0)
            throw std::runtime_error("initialisation failed");
        dax_set_timeout(ch.get(), 10000);
        // Two buffers match the two images the test starts, so each frame has its own.
        if (dax_multibuf(ch.get(), 2) != 0) throw std::runtime_error("no ring");
        return ch;
    }
};

TEST_P(ExampleCamera, FramesComeBackRestored) {
    const pptest::MethodCamera &cam = camera();
    int w = 0, h = 0;
    Channel ch = load(&w, &h);
    // The expected image is computed from cam, not from the file, so the file must first be shown
    // to select the same method and depth.
    ASSERT_EQ(ch->dd_p->swinterlace, cam.method);
    ASSERT_EQ(ch->dd_p->extdepth, cam.extdepth);
    pptest::identity_colour_tables(cam);
    // Describes the frame as the camera sends it: width counts the samples in a line, which can
    // differ from the w pixels kept in sensor_width.
    qorsim::FrameLayout window;
    window.width = static_cast<uint32_t>(pptest::line_samples(cam, w));
    window.height = static_cast<uint32_t>(h);
    window.bits = static_cast<uint32_t>(cam.bits);
    window.sensor_width = static_cast<uint32_t>(w);
    dax_start_images(ch.get(), 2);
    for (uint32_t frame = 1; frame <= 2; ++frame) {
        unsigned char *image = dax_wait_image(ch.get());
        ASSERT_NE(image, nullptr);
        // Copies the whole image out of the ring buffer before the comparison.
        pptest::Bytes got(image, image + pptest::image_bytes(cam, w, h));
        pptest::Bytes want =
            pptest::expected_image(cam, qorsim::frame_values(window, frame), w, h, got);
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing both byte arrays.
        EXPECT_TRUE(got == want) << "frame " << frame << " is not the camera's frame restored";
    }
}

INSTANTIATE_TEST_SUITE_P(Shipped, ExampleCamera, ::testing::ValuesIn(kExamples),
                         [](const auto &param) {
                             // Test names may hold only letters, digits and underscores, so the
                             // name is cut at the first dot: packed10.cfg becomes packed10.
                             std::string name = param.param.file;
                             return name.substr(0, name.find('.'));
                         });

} // namespace
