/*
 * Builds the two-board description, opens a channel on one of its units with geometry, timeout and
 * ring in place, and checks received images against the simulator's frame pattern. The channel and
 * the layout use the same size constants, so they must change together.
 */
#include "acquisition_support.h"

std::string camera_boards(const std::string &extra) {
    // Extra text must end with a newline, or the next board line would run into it.
    std::string camera = "camera_image: 0 " + std::to_string(kSensorWidth) + " " +
                         std::to_string(kSensorHeight) + "\n" + extra;
    return "board: dax\ndevice_id: 52\n" + camera + "board: dax\ndevice_id: 147\n" + camera;
}

Channel acquisition_channel(int unit, bool continuous, int buffers, int timeout_ms) {
    Channel ch = open_camera(unit);
    Dependent &dd = *ch->dd_p;
    dd.htaps = dd.vtaps = 1;
    dd.cam_width = kSensorWidth;
    dd.cam_height = kSensorHeight;
    dd.extdepth = 8;
    dd.continuous = continuous ? 1 : 0;
    dax_set_depth(ch.get(), 8);
    dax_setsize(ch.get(), kWidth, kHeight);
    dax_set_timeout(ch.get(), timeout_ms);
    // Thrown because gtest's ASSERT macros cannot be used in a function that returns a value.
    if (dax_multibuf(ch.get(), buffers) != 0) throw std::runtime_error("no ring");
    return ch;
}

qorsim::FrameLayout test_layout(bool footer) {
    qorsim::FrameLayout l;
    l.width = kWidth;
    l.height = kHeight;
    l.bits = 8;
    l.sensor_width = kSensorWidth;
    l.footer = footer;
    return l;
}

bool holds_frame(const unsigned char *image, uint32_t frame, bool footer) {
    return image && qorsim::frame_intact(test_layout(footer), frame, image);
}
