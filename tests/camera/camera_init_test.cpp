// Channel initialisation from a camera file on the virtual board: what the board, the driver's
// copy of the record and the camera hold afterwards, and that acquisition works straight away.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "abi/register_map.h"
#include "acquisition_support.h"
#include "libdax.h"
#include "sim/qorsim.h"
#include "support/bitfile_builder.h"
#include "support/camera_channel.h"
#include "support/message_log.h"
#include "support/serial_channel.h"
#include "support/virtual_board.h"

namespace {

using namespace qor::regs;

// What the example files' serial lists set, as settings of the virtual camera.
constexpr const char *kExampleCamera = "camera: 0 ascii\n"
                                       "camera_setting: 0 MODE 9\n"
                                       "camera_setting: 0 VIDEO OFF\n"
                                       "camera_setting: 0 TAPS 0\n"
                                       "camera_setting: 0 COLOR NONE\n"
                                       "camera_setting: 0 PACK 0\n"
                                       "camera_setting: 0 SCAN NONE\n";

std::vector<std::string> example_files() {
    std::set<std::string> files;
    for (const auto &entry : std::filesystem::directory_iterator(DAX_EXAMPLE_CAMERAS))
        if (entry.path().extension() == ".cfg") files.insert(entry.path().string());
    return {files.begin(), files.end()};
}

// The "NAME VALUE" commands of a serial list "A 1:B 2:".
std::vector<std::pair<std::string, std::string>> settings_of(const char *list) {
    std::vector<std::pair<std::string, std::string>> out;
    std::stringstream in(list);
    for (std::string cmd; std::getline(in, cmd, ':');) {
        size_t space = cmd.find(' ');
        if (space != std::string::npos)
            out.emplace_back(cmd.substr(0, space), cmd.substr(space + 1));
    }
    return out;
}

std::string ask(DaxDev *dev, const std::string &name) {
    // The reply comes back as display text, its line end shown as "\r".
    std::string reply = serial_tx_rx(dev, (name + "?").c_str(), 0);
    if (reply.ends_with("\\r")) reply.resize(reply.size() - 2);
    return reply;
}

class CameraInitTest : public VirtualBoardTest {
  protected:
    // Parses file and initialises channel 0 of dax0 with it; the serial list is paced quickly.
    int init(Channel &ch, const std::string &file) {
        DaxInitInfo ei{};
        if (dax_readcfg(file.c_str(), &dd_, &ei) != 0) return -2;
        ei_ = ei;
        ei_.serial_init_delay = 5;
        char bitdir[300] = "";
        return dax_initcam(ch.get(), &dd_, 0, &ei_, file.c_str(), bitdir);
    }

    // A plausible record of a 64 x 8 image at the given depth, from the defaults.
    void plain_record(int depth) {
        dax_dep_set_default(&dd_);
        std::snprintf(dd_.camera_class, sizeof dd_.camera_class, "Virtual");
        dd_.width = 64;
        dd_.height = 8;
        dd_.depth = dd_.extdepth = depth;
    }

    Dependent dd_{};
    DaxInitInfo ei_{};
};

TEST_F(CameraInitTest, EachExampleFileSetsUpBoardDriverAndCamera) {
    for (const std::string &file : example_files()) {
        SCOPED_TRACE(file);
        Dependent parsed{};
        ASSERT_EQ(dax_readcfg(file.c_str(), &parsed, nullptr), 0);
        use_boards("board: dax\ndevice_id: 52\n" + std::string(kExampleCamera) +
                   "camera_image: 0 " + std::to_string(parsed.width) + " " +
                   std::to_string(parsed.height) + "\n");
        {
            Channel ch = open_camera(0);
            ASSERT_EQ(init(ch, file), 0);
            EXPECT_EQ(qor_reg_read(ch.get(), kClDataPath),
                      static_cast<uint32_t>(parsed.cl_data_path));
            EXPECT_EQ(qor_reg_read(ch.get(), kClCfg), static_cast<uint32_t>(parsed.cl_cfg));
            for (const auto &[name, value] : settings_of(ei_.serial_init))
                EXPECT_EQ(ask(ch.get(), name), value) << name;
        }
        // A later program finds the initialised record without the file.
        Channel again = open_camera(0);
        EXPECT_STREQ(again->dd_p->cameratype, parsed.cameratype);
        EXPECT_EQ(again->dd_p->width, parsed.width);
        EXPECT_EQ(again->dd_p->height, parsed.height);
        EXPECT_EQ(again->dd_p->cl_data_path, parsed.cl_data_path);
    }
}

TEST_F(CameraInitTest, AcquisitionWorksStraightAfter) {
    std::string file = path("small.cfg");
    {
        std::FILE *f = std::fopen(file.c_str(), "w");
        std::fprintf(f,
                     "camera_class: \"Virtual\"\nwidth: %d\nheight: %d\ndepth: 8\nextdepth: 8\n"
                     "CL_DATA_PATH_NORM: 07\n",
                     kWidth, kHeight);
        std::fclose(f);
    }
    use_boards(camera_boards());
    Channel ch = open_camera(0);
    ASSERT_EQ(init(ch, file), 0);
    ASSERT_EQ(dax_multibuf(ch.get(), 4), 0);
    dax_set_timeout(ch.get(), 10000);
    dax_start_images(ch.get(), 3);
    for (uint32_t frame = 1; frame <= 3; ++frame) {
        unsigned char *image = dax_wait_image(ch.get());
        ASSERT_NE(image, nullptr);
        EXPECT_TRUE(holds_frame(image, frame)) << "frame " << frame;
    }
}

// The data path of a board without the Camera Link register set follows the pixel depths.
TEST_F(CameraInitTest, DataPathOfAnOlderBoardFollowsTheDepths) {
    struct Case {
        int depth, extdepth, dual_channel, fv_once;
        uint32_t path;
    } cases[] = {
        {16, 10, 0, 0, 0x03}, {16, 8, 0, 0, 0x00}, {16, 16, 0, 0, 0x05},
        {16, 14, 0, 0, 0x07}, {8, 8, 1, 1, 0x15},  {8, 8, 0, 1, 0x10},
    };
    use_boards("board: dax\ndevice_id: 72\n");
    for (const Case &k : cases) {
        SCOPED_TRACE(::testing::Message() << k.depth << "/" << k.extdepth);
        Channel ch = open_camera(0);
        plain_record(k.depth);
        dd_.extdepth = k.extdepth;
        dd_.dual_channel = k.dual_channel;
        dd_.fv_once = k.fv_once;
        ASSERT_EQ(dax_initcam_reset_camera(ch.get(), &dd_, nullptr), 0);
        EXPECT_EQ(qor_reg_read(ch.get(), kDataPath), k.path);
        EXPECT_EQ(ch->dd_p->datapath_reg, k.path);
    }
}

TEST_F(CameraInitTest, ShiftAndMaskAreDerivedFromTheDepth) {
    use_boards("board: dax\ndevice_id: 72\n");
    Channel ch = open_camera(0);
    plain_record(10);
    dd_.xilinx_rev = 4;
    ASSERT_EQ(dax_initcam_reset_camera(ch.get(), &dd_, nullptr), 0);
    EXPECT_EQ(ch->dd_p->shift, 0x16);
    EXPECT_EQ(ch->dd_p->mask, 0x03ff);
    EXPECT_EQ(qor_reg_read(ch.get(), kShift), 0x16u);
    EXPECT_EQ(qor_reg_read(ch.get(), kMask), 0x03ffu);
}

// On a board without the Camera Link register set the window is switched on in ROICTL, which
// shares its offset with the generic simulator's pixel clock: only a simulator setup may
// write that clock.
TEST_F(CameraInitTest, TheWindowOfAnOlderBoardStaysOn) {
    use_boards("board: dax\ndevice_id: 72\n");
    Channel ch = open_camera(0);
    plain_record(8);
    dd_.xilinx_rev = 4;
    dd_.hactv = 32;
    dd_.vactv = 4;
    ASSERT_EQ(dax_initcam_reset_camera(ch.get(), &dd_, nullptr), 0);
    EXPECT_NE(qor_reg_read(ch.get(), kRoiCtl) & kRoiCtlRoiEnable, 0u);
}

TEST_F(CameraInitTest, RegisterWindowTestTellsAWrappingDesign) {
    for (bool wraps : {false, true}) {
        SCOPED_TRACE(wraps ? "wraps" : "full");
        use_boards(std::string("board: dax\ndevice_id: 72\nregister_window: ") +
                   (wraps ? "wraps" : "full") + "\n");
        Channel ch = open_camera(0);
        ch->dd_p->xilinx_rev = 4;
        qor_reg_write(ch.get(), kMaskLow, 0x3c);
        EXPECT_EQ(check_register_wrap(ch.get()), wraps ? 1 : 0);
        EXPECT_EQ(qor_reg_read(ch.get(), kMaskLow), 0x3cu) << "the probed register is restored";
    }
}

TEST_F(CameraInitTest, GrabberTimedExposureGetsTheTimersRange) {
    use_boards("board: dax\ndevice_id: 52\n");
    Channel ch = open_camera(0);
    plain_record(8);
    dd_.camera_shutter_timing = 1;
    dd_.shutter_speed_min = dd_.shutter_speed_max = 0;
    dd_.shutter_speed = 40000;
    ASSERT_EQ(dax_initcam_reset_camera(ch.get(), &dd_, nullptr), 0);
    EXPECT_EQ(ch->dd_p->shutter_speed_min, 0);
    EXPECT_EQ(ch->dd_p->shutter_speed_max, 25500);
    EXPECT_EQ(ch->dd_p->shutter_speed, 0) << "an exposure outside the range is set to its minimum";
    EXPECT_EQ(ch->dd_p->mode_cntl_norm, 0x10);
    EXPECT_EQ(qor_reg_read(ch.get(), kModeCntl), 0x10u);
}

// A simulator board simulating a camera has none: its geometry, configuration and camera side
// are left alone, the rest programmed.
TEST_F(CameraInitTest, ARunningSimulatorSkipsTheCameraSteps) {
    use_boards("board: dax\ndevice_id: 155\ncamera: 0 ascii\n");
    Channel ch = open_camera(0);
    plain_record(8);
    dd_.width = 640;
    dd_.height = 480;
    dd_.sim_enable = 1;
    dd_.mode_cntl_norm = 0x21;
    DaxInitInfo ei{};
    std::snprintf(ei.serial_init, sizeof ei.serial_init, "HELLO:");
    ei.startdma = ei.enddma = ei.flushdma = ei.serial_init_delay = ei.mgtspeed = DAX_UNSET;
    uint32_t width_before = qor_reg_read(ch.get(), kHactv);
    ASSERT_EQ(dax_initcam_reset_camera(ch.get(), &dd_, &ei), 0);
    EXPECT_EQ(qor_reg_read(ch.get(), kModeCntl), 0x21u);
    EXPECT_EQ(qor_reg_read(ch.get(), kHactv), width_before);
    EXPECT_EQ(bytes_sent("dax0", 0), "") << "no serial list for a simulated camera";
}

TEST_F(CameraInitTest, AnImplausibleRecordWarnsAndGoesOn) {
    use_boards("board: dax\ndevice_id: 52\n");
    Channel ch = open_camera(0);
    plain_record(12);
    char bitdir[300] = "";
    {
        CameraDebugCapture log(QOR_MSG_CAM_WARN);
        EXPECT_EQ(dax_initcam(ch.get(), &dd_, 0, nullptr, "", bitdir), 0);
        EXPECT_EQ(log.finish(), "");
    }
    dd_.depth = 9;
    CameraDebugCapture log(QOR_MSG_CAM_WARN);
    EXPECT_EQ(dax_initcam(ch.get(), &dd_, 0, nullptr, "", bitdir), 0);
    EXPECT_EQ(log.finish(), "WARNING: one or more critical config values appear invalid\n");
}

TEST_F(CameraInitTest, ANullHandleOrRecordIsRefused) {
    use_boards("board: dax\ndevice_id: 52\n");
    Channel ch = open_camera(0);
    char bitdir[300] = "";
    CameraDebugCapture log(QOR_MSG_ANY_ERROR);
    EXPECT_EQ(dax_initcam(nullptr, &dd_, 0, nullptr, "", bitdir), -1);
    EXPECT_EQ(dax_initcam(ch.get(), nullptr, 0, nullptr, "", bitdir), -1);
    EXPECT_EQ(log.finish(), "ERROR: invalid dependent struct pointer\n"
                            "ERROR: invalid dependent struct pointer\n");
}

// A board that takes the camera's FPGA design (id 0x4A, one part, xc2s400e): the design is
// found beside the camera file and loaded before anything is programmed; a refused design
// leaves the channel as it was.
class CameraInitBitfileTest : public CameraInitTest {
  protected:
    // The camera file, with its design under <dir>/bitfiles/clsim/xc2s400e.
    std::string camera_file_with_design(std::vector<uint8_t> *stream) {
        BitfileContent spec;
        spec.part = "2s400eft256";
        spec.data = config_stream(3000, 7, {0xAA, 0x99, 0x55, 0x66, 0x02, 0x40});
        *stream = spec.data;
        write_bitfile(path("cam/bitfiles/clsim/xc2s400e/mycam.bit"), build_bitfile(spec));
        std::string file = path("cam/mycam.cfg");
        std::FILE *f = std::fopen(file.c_str(), "w");
        std::fprintf(f, "camera_class: \"Virtual\"\nwidth: 64\nheight: 8\ndepth: 8\n"
                        "extdepth: 8\nrbtfile: mycam.bit\n");
        std::fclose(f);
        return file;
    }
};

TEST_F(CameraInitBitfileTest, TheDesignBesideTheCameraFileIsLoadedFirst) {
    use_boards("board: dax\ndevice_id: 0x4A\n");
    std::vector<uint8_t> stream;
    std::string file = camera_file_with_design(&stream);
    Channel ch = open_camera(0);
    ASSERT_EQ(init(ch, file), 0);
    qorsim::FpgaLoadRecord r = qorsim::fpga_port("dax0").value();
    EXPECT_EQ(r.loads, 1u);
    EXPECT_EQ(r.hash, qorsim::fpga_stream_hash(stream.data(), stream.size()));
    EXPECT_EQ(Channel(open_camera(0))->dd_p->width, 64);
}

TEST_F(CameraInitBitfileTest, ARefusedDesignFailsBeforeAnythingIsProgrammed) {
    use_boards("board: dax\ndevice_id: 0x4A\nfpga_policy: refuse_all\n");
    std::vector<uint8_t> stream;
    std::string file = camera_file_with_design(&stream);
    Channel ch = open_camera(0);
    MessageLog log(QOR_MSG_ANY_ERROR);
    EXPECT_EQ(init(ch, file), -1);
    EXPECT_NE(log.text().find("ERROR: Failed bitload\n"), std::string::npos);
    EXPECT_EQ(qorsim::fpga_port("dax0").value().loads, 0u);
    EXPECT_EQ(Channel(open_camera(0))->dd_p->width, 0) << "the driver's record is untouched";
}

TEST_F(CameraInitTest, TheRevisionIsReadFromTheInterface) {
    struct Case {
        int reported, kept;
    } cases[] = {{4, 4}, {32, 32}, {0, 0}, {33, 0}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.reported);
        use_boards("board: dax\ndevice_id: 72\ninterface_revision: " + std::to_string(k.reported) +
                   "\n");
        Channel ch = open_camera(0);
        plain_record(8);
        ASSERT_EQ(dax_initcam_reset_camera(ch.get(), &dd_, nullptr), 0);
        EXPECT_EQ(ch->dd_p->xilinx_rev, k.kept);
    }
}

// A running simulator skips the step that gives an unset mode control its value; its control
// lines are then left low rather than driven from the unset marker's bits.
TEST_F(CameraInitTest, ARunningSimulatorWithoutAModeControlLeavesItsLinesLow) {
    use_boards("board: dax\ndevice_id: 155\n");
    Channel ch = open_camera(0);
    plain_record(8);
    dd_.sim_enable = 1;
    qor_reg_write(ch.get(), kModeCntl, 0x5a);
    ASSERT_EQ(dax_initcam_reset_camera(ch.get(), &dd_, nullptr), 0);
    EXPECT_EQ(qor_reg_read(ch.get(), kModeCntl), 0u);
}

} // namespace
