// The region of interest on the virtual board: the window each kind of board is told (rounded
// to tap groups on Camera Link boards, lines in pairs for dual-channel cameras), windows that
// are refused and leave everything as it was, the switch that makes the image follow the
// window, and the window set from the image size.

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "libdax.h"
#include "sim/qorsim.h"
#include "support/camera_channel.h"
#include "support/capture.h"
#include "support/virtual_board.h"

namespace {

// Holds a window across first, then down. The defaulted == compares all four numbers, so a single
// EXPECT_EQ covers a whole window.
struct Window {
    int hskip, hactv, vskip, vactv;
    bool operator==(const Window &) const = default;
};

// Lets googletest print a mismatched window as four numbers instead of raw bytes.
std::ostream &operator<<(std::ostream &os, const Window &w) {
    return os << "(" << w.hskip << ", " << w.hactv << ", " << w.vskip << ", " << w.vactv << ")";
}

// The record keeps counts of pixels and lines, so it can rightly differ from registers(): with
// four taps across, a kept width of 1020 stands beside a register value of 254.
Window recorded(const Dependent &dd) { return {dd.hskip, dd.hactv, dd.vskip, dd.vactv}; }

// The window registers as the board holds them.
Window registers(const std::string &board) {
    // Without an interface the result is four times -1, which matches no window expected here, so
    // the comparison fails with a readable value.
    auto ci = qorsim::camera_interface(board);
    if (!ci) return {-1, -1, -1, -1};
    return {static_cast<int>(ci->hskip), static_cast<int>(ci->hactv), static_cast<int>(ci->vskip),
            static_cast<int>(ci->vactv)};
}

// Reads through the result without testing it, so the named board must exist when this is called.
bool window_on(const std::string &board) { return qorsim::camera_interface(board)->window_on; }

class RegionOfInterestTest : public VirtualBoardTest {};

// dax0 is a Camera Link frame grabber; dax1, the simulator board, counts its window in pixels.
struct Board {
    // The simulator finds a board by name and the library by unit number, so both must point at
    // the same board.
    const char *name;
    int unit;
};
constexpr Board kCameraLink{"dax0", 0};
constexpr Board kOther{"dax1", 1};

// Revision 2 is one that dax_set_roi accepts; revisions 1 and 33 are refused further down. The
// frame size must be in the record before a window is set, because dax1 checks windows against it.
void prepare(Dependent &dd) {
    dd.xilinx_rev = 2;
    dd.cam_width = 1024;
    dd.cam_height = 1024;
}

// Each case opens its own channel, but the registers carry over from one case to the next, so the
// first case has to stay first.
TEST_F(RegionOfInterestTest, TheBoardHoldsTheWindowInItsOwnUnits) {
    struct {
        const char *what;
        Board board;
        // With htaps 0 on the Camera Link board the horizontal registers are left alone and the
        // record keeps the numbers as asked. The other board is given zeros because it does not
        // count in taps.
        int htaps, vtaps, dual_channel;
        // The active registers hold one less than the count. For 1022 pixels and four taps, 1022 /
        // 4 gives 255 whole groups, so 254 is written and 255 * 4 = 1020 is kept; a skip of 10
        // gives group 2 and is kept as 8. In dual channel 401 lines make 200 pairs: 199 is written
        // and 400 kept.
        Window asked, on_board, kept;
    } cases[] = {
        // First, while the registers still hold their power-up zeros.
        {"Camera Link, taps unknown across",
         kCameraLink,
         0,
         1,
         0,
         {3, 101, 5, 9},
         {0, 0, 5, 8},
         {3, 101, 5, 9}},
        {"Camera Link, four taps across",
         kCameraLink,
         4,
         1,
         0,
         {10, 1022, 0, 480},
         {2, 254, 0, 479},
         {8, 1020, 0, 480}},
        {"Camera Link, two taps each way",
         kCameraLink,
         2,
         2,
         0,
         {3, 101, 5, 9},
         {1, 49, 2, 3},
         {2, 100, 4, 8}},
        {"pixels and lines",
         kOther,
         0,
         0,
         0,
         {10, 600, 20, 400},
         {10, 599, 20, 399},
         {10, 600, 20, 400}},
        {"dual channel counts lines in pairs",
         kOther,
         0,
         0,
         1,
         {11, 600, 21, 401},
         {11, 599, 10, 199},
         {11, 600, 20, 400}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Channel ch = open_camera(c.board.unit);
        prepare(*ch->dd_p);
        ch->dd_p->htaps = c.htaps;
        ch->dd_p->vtaps = c.vtaps;
        ch->dd_p->dual_channel = c.dual_channel;
        EXPECT_EQ(dax_set_roi(ch.get(), c.asked.hskip, c.asked.hactv, c.asked.vskip, c.asked.vactv),
                  0);
        EXPECT_EQ(registers(c.board.name), c.on_board);
        EXPECT_EQ(recorded(*ch->dd_p), c.kept);
    }
}

// Each case first sets a good window, then asks for a bad one, and compares registers and record
// with copies taken in between.
TEST_F(RegionOfInterestTest, WindowsTheBoardCannotTakeAreRefusedWithNothingChanged) {
    struct {
        const char *what;
        Board board;
        int xilinx_rev;
        Window asked;
        // The revision is printed in hexadecimal, so revision 33 shows as 21.
        const char *message;
    } cases[] = {
        {"past the frame's right edge",
         kOther,
         2,
         {100, 600, 0, 480},
         "ROI: horiz. skip/actv out of range error\n"},
        {"nothing kept across",
         kOther,
         2,
         {0, 0, 0, 480},
         "ROI: horiz. skip/actv out of range error\n"},
        {"past the frame's bottom",
         kOther,
         2,
         {0, 640, 1, 480},
         "ROI: vert. skip/actv out of range error\n"},
        {"an interface without a window",
         kOther,
         1,
         {0, 64, 0, 48},
         "dax_set_roi(): WARNING: can't enable, N/A this xilinx (1)\n"},
        {"a Camera Link interface without a window",
         kCameraLink,
         33,
         {0, 64, 0, 48},
         "dax_set_roi(): WARNING: can't enable, N/A this xilinx (21)\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Channel ch = open_camera(c.board.unit);
        Dependent &dd = *ch->dd_p;
        prepare(dd);
        // The smaller frame puts the bad windows just outside: 100 + 600 = 700 is over 640, and 1
        // + 480 = 481 is over 480.
        dd.cam_width = 640;
        dd.cam_height = 480;
        dd.htaps = dd.vtaps = 1;
        // A window unlike the power-up zeros makes a wrongly cleared register visible. It must be
        // set while the revision is still 2, before the case's own revision goes in.
        ASSERT_EQ(dax_set_roi(ch.get(), 8, 320, 4, 240), 0);
        dd.xilinx_rev = c.xilinx_rev;
        Window board_before = registers(c.board.name);
        // Copied after the revision is changed; otherwise the comparison below would trip over the
        // test's own edit.
        Dependent before = dd;
        std::string messages;
        {
            // The inner scope keeps the messages switched on and stderr captured only around the
            // refused call.
            CameraMessagesOn on;
            CaptureStream err(stderr);
            EXPECT_EQ(
                dax_set_roi(ch.get(), c.asked.hskip, c.asked.hactv, c.asked.vskip, c.asked.vactv),
                -1);
            messages = err.finish();
        }
        EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
        EXPECT_EQ(registers(c.board.name), board_before);
        // Comparing the whole record as bytes catches a change in any field, not just in the
        // window's four.
        EXPECT_EQ(std::memcmp(&before, &dd, sizeof dd), 0) << "the record changed";
    }
}

// The same window, 100 + 600 on a width of 640, is refused on dax1 above. Here it is accepted, and
// with one tap it is written unrounded.
TEST_F(RegionOfInterestTest, CameraLinkWindowsAreNotCheckedAgainstTheFrame) {
    Channel ch = open_camera(0);
    prepare(*ch->dd_p);
    ch->dd_p->cam_width = 640;
    ch->dd_p->htaps = ch->dd_p->vtaps = 1;
    EXPECT_EQ(dax_set_roi(ch.get(), 100, 600, 0, 480), 0);
    EXPECT_EQ(registers("dax0"), (Window{100, 599, 0, 479}));
}

TEST_F(RegionOfInterestTest, EnablingTheWindowIsWhatTheBoardReportsOnBothKindsOfBoard) {
    for (Board board : {kCameraLink, kOther}) {
        SCOPED_TRACE(board.name);
        Channel ch = open_camera(board.unit);
        Dependent &dd = *ch->dd_p;
        prepare(dd);
        // One tap each way rules out rounding, so 320 by 240 must come back exactly.
        dd.htaps = dd.vtaps = 1;
        dd.width = 1024;
        dd.height = 1024;
        // At eight bits a pixel takes one byte, so the image size equals width times height.
        dd.depth = dd.extdepth = 8;
        ASSERT_EQ(dax_set_roi(ch.get(), 16, 320, 8, 240), 0);
        EXPECT_EQ(dd.width, 1024) << "a window that is off leaves the image alone";

        ASSERT_EQ(dax_enable_roi(ch.get(), 1), 0);
        EXPECT_TRUE(window_on(board.name));
        // The switch is checked in three places: the simulated board, the library's query and the
        // record.
        EXPECT_EQ(dax_get_roi_enabled(ch.get()), 1);
        EXPECT_EQ(dd.roi_enabled, 1);
        EXPECT_EQ(dd.width, 320);
        EXPECT_EQ(dd.height, 240);
        EXPECT_EQ(dd.imagesize, 320 * 240);

        ASSERT_EQ(dax_enable_roi(ch.get(), 0), 0);
        EXPECT_FALSE(window_on(board.name));
        EXPECT_EQ(dax_get_roi_enabled(ch.get()), 0);
        EXPECT_EQ(dd.roi_enabled, 0);
        // The image returns to 1024 by 1024, which is both the frame size and the size set before
        // the window was switched on.
        EXPECT_EQ(dd.width, 1024);
        EXPECT_EQ(dd.height, 1024);
        EXPECT_EQ(dd.imagesize, 1024 * 1024);
    }
}

TEST_F(RegionOfInterestTest, WithTheWindowOnTheImageFollowsEveryNewWindow) {
    Channel ch = open_camera(0);
    Dependent &dd = *ch->dd_p;
    prepare(dd);
    dd.depth = dd.extdepth = 8;
    dd.htaps = 4;
    dd.vtaps = 1;
    ASSERT_EQ(dax_set_roi(ch.get(), 0, 640, 0, 480), 0);
    ASSERT_EQ(dax_enable_roi(ch.get(), 1), 0);
    // 318 / 4 gives 79 groups, so the width becomes 316 and the register 78; the skip of 4 is
    // group 1. No second enable is needed for the image to follow.
    ASSERT_EQ(dax_set_roi(ch.get(), 4, 318, 2, 100), 0);
    EXPECT_EQ(dd.width, 316);
    EXPECT_EQ(dd.height, 100);
    EXPECT_EQ(dd.imagesize, 316 * 100);
    EXPECT_EQ(registers("dax0"), (Window{1, 78, 2, 99}));

    // 202 / 4 gives 50 groups, hence 200 pixels and register value 49. The skip and the vertical
    // window set before must survive a change of width.
    dax_set_width(ch.get(), 202);
    EXPECT_EQ(dd.width, 200) << "the width rounds to whole tap groups";
    EXPECT_EQ(registers("dax0"), (Window{1, 49, 2, 99}));
}

TEST_F(RegionOfInterestTest, AutomaticWindowCoversTheImageFromTheFrameCorner) {
    struct {
        Board board;
        // Four taps are set on both boards, but only Camera Link rounds by them: 1022 becomes 255
        // * 4 = 1020 there and stays 1022 on dax1.
        int width, kept_width;
    } cases[] = {{kCameraLink, 1022, 1020}, {kOther, 1022, 1022}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.board.name);
        Channel ch = open_camera(c.board.unit);
        Dependent &dd = *ch->dd_p;
        prepare(dd);
        dd.htaps = 4;
        dd.vtaps = 1;
        // Skips other than zero show that the automatic window really moves back to the corner.
        dd.hskip = 40;
        dd.vskip = 8;
        dd.depth = dd.extdepth = 8;
        // The image size has to be set first, since the automatic window is taken from it.
        dax_setsize(ch.get(), c.width, 500);
        ASSERT_EQ(dax_auto_set_roi(ch.get()), 0);
        EXPECT_EQ(dd.width, c.kept_width);
        EXPECT_EQ(dd.height, 500);
        EXPECT_EQ(recorded(dd), (Window{0, c.kept_width, 0, 500}));
        EXPECT_TRUE(window_on(c.board.name));
        EXPECT_EQ(dax_get_roi_enabled(ch.get()), 1);
    }
}

TEST_F(RegionOfInterestTest, NewTapCountsRewriteTheDataPathAndTheWindow) {
    Channel ch = open_camera(0);
    Dependent &dd = *ch->dd_p;
    prepare(dd);
    dd.depth = 10;
    dd.htaps = dd.vtaps = 1;
    // Written with one tap, so the registers start at 6 and 639. After the change to two taps they
    // must read 6 / 2 = 3 and 640 / 2 - 1 = 319 without another dax_set_roi.
    ASSERT_EQ(dax_set_roi(ch.get(), 6, 640, 0, 480), 0);
    ASSERT_EQ(dax_cl_set_base_channels(ch.get(), 2, 1), 0);
    EXPECT_EQ(dd.cl_data_path, 0x19);
    auto ci = qorsim::camera_interface("dax0");
    EXPECT_EQ(ci->taps, 2u);
    EXPECT_EQ(ci->bits_per_pixel, 10u);
    EXPECT_EQ(registers("dax0"), (Window{3, 319, 0, 479}));
}

TEST_F(RegionOfInterestTest, LineScanExposureWindowIsWrittenAsGivenAndSwitchedOn) {
    Channel ch = open_camera(1);
    Dependent &dd = *ch->dd_p;
    prepare(dd);
    // The call below takes only a horizontal skip and count, so the single line comes from the
    // record.
    dd.vactv = 1;
    ASSERT_EQ(dax_dalsa_ls_set_expose(ch.get(), 100, 512), 0);
    EXPECT_EQ(dd.hskip, 100);
    EXPECT_EQ(dd.hactv, 512);
    // No dax_enable_roi was called; setting the exposure switched the window on by itself.
    EXPECT_TRUE(window_on("dax1"));
    EXPECT_EQ(dd.width, 512);
    EXPECT_EQ(registers("dax1").hskip, 100);
    EXPECT_EQ(registers("dax1").hactv, 511);
    // With revision 0 the call is refused, and the width of 512 must not give way to the 64 asked
    // for.
    dd.xilinx_rev = 0;
    EXPECT_EQ(dax_dalsa_ls_set_expose(ch.get(), 0, 64), -1);
    EXPECT_EQ(dd.hactv, 512);
}

} // namespace
