// The line sampler on the virtual board: the firmware swap through the flash utility, the
// sampler firmware measuring the virtual camera's configured timing, putting the previous
// firmware back, and the ways a swap or a sampling run fails.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "abi/register_map.h"
#include "libqor.h"
#include "sim/qorsim.h"
#include "support/bitfile_builder.h"
#include "support/message_log.h"
#include "support/virtual_board.h"

namespace {

namespace fs = std::filesystem;

// A grabber whose PROM (code 10: default segment 3, FPGA xc5vlx30t) takes the firmware, with
// a 64 x 8 camera at a 40 MHz pixel clock, 16 blank clocks after each line and 4 blank lines
// after each frame.
const std::string kBoards = "board: dax\ndevice_id: 52\nprom: 10\n"
                            "camera_image: 0 64 8\ncamera_timing: 0 40 16 4 0\n"
                            "camera_trigger: 0 free\n";
constexpr int kCode = 10;
constexpr int kSegment = 3;
constexpr double kPixelClockHz = 40e6;
constexpr int kWidth = 64, kHblank = 16, kHeight = 8, kVblank = 4;
constexpr int kLineClocks = kWidth + kHblank;

struct SummaryFree {
    void operator()(ClTimingSummary *s) const {
        cl_logic_summary_free(s);
        delete s;
    }
};
using Summary = std::unique_ptr<ClTimingSummary, SummaryFree>;

Summary make_summary(int mask = 0) {
    Summary s(new ClTimingSummary);
    cl_logic_summary_init(s.get(), mask, 4, 4096, 0, 0.0);
    return s;
}

class SamplerBoard : public VirtualBoardTest {
  protected:
    void SetUp() override {
        VirtualBoardTest::SetUp();
        use_boards(kBoards);
        home_ = std::make_unique<ScopedEnv>("DAXHOME", path("home").c_str());
        std::string path_var = std::string(DAX_TOOL_DIR) + ":" + std::getenv("PATH");
        path_ = std::make_unique<ScopedEnv>("PATH", path_var.c_str());
        put_firmware("tracefw", 1);
        put_firmware("grabfw", 2);
        dev_.reset(qor_open_device("dax", 0, 0, 0));
        ASSERT_TRUE(dev_);
        ASSERT_EQ(qor_flash_load_file(dev(), kCode, kSegment, firmware_file("grabfw").c_str(),
                                      nullptr, nullptr),
                  0);
    }
    QorDev *dev() { return dev_.get(); }
    std::string firmware_file(const std::string &name) {
        return path("home") + "/camera_config/xc5vlx30t/" + name + ".bit";
    }
    void put_firmware(const std::string &name, unsigned seed) {
        BitfileContent content;
        content.design = name + ".ncd";
        content.part = "5vlx30tff665";
        content.data = config_stream(1500, seed);
        write_bitfile(firmware_file(name), build_bitfile(content));
    }
    std::string prom_firmware() {
        char name[128] = {};
        qor_flash_get_fname(dev(), name);
        return name;
    }
    // The sampler firmware answers the clock registers; the grabber keeps what was written.
    bool runs_sampler() {
        qor_intfc_write(dev(), qor::regs::kSamplerClockLow & 0xFFFF, 0x33);
        return qor_intfc_read(dev(), qor::regs::kSamplerClockLow & 0xFFFF) != 0x33;
    }
    int sample(ClTimingSummary *s, int restore, int frames, const char *capture = nullptr,
               int timeout_ms = 2000, int max_timeouts = 0) {
        return dax_cl_logic_sample(dev(), nullptr, s, 0, 1, restore, capture, frames, timeout_ms,
                                   max_timeouts);
    }

    Handle dev_;
    std::unique_ptr<ScopedEnv> home_, path_;
};

// The summary's clocks as the camera's pixel clocks.
double pixels(const ClTimingSummary &s, double clocks) {
    return clocks * kPixelClockHz / s.clock_hz;
}

void expect_camera_timing(const ClTimingSummary &s, int frames) {
    EXPECT_EQ(s.clock_hz, kPixelClockHz);
    EXPECT_EQ(s.frame_lines.samples, static_cast<uint32_t>(frames));
    EXPECT_EQ(s.frame_lines.low, kHeight);
    EXPECT_EQ(s.frame_lines.high, kHeight);
    EXPECT_NEAR(pixels(s, s.line_clocks.average), kWidth, 1.0);
    EXPECT_NEAR(pixels(s, s.line_gap.average), kHblank, 1.0);
    EXPECT_NEAR(pixels(s, s.line_period.average), kLineClocks, 1.0);
    EXPECT_NEAR(pixels(s, s.frame_clocks.average), kHeight * kLineClocks, 1.0);
    // The gap runs from the last line's end, through its blank, to the next frame.
    EXPECT_NEAR(pixels(s, s.frame_gap.average), kHblank + kVblank * kLineClocks, 1.0);
    EXPECT_EQ(s.line_clocks.low, s.line_clocks.high);
    EXPECT_EQ(s.frame_clocks.low, s.frame_clocks.high);
}

TEST_F(SamplerBoard, SwapsToTheSamplerMeasuresTheCameraAndPutsTheFirmwareBack) {
    ASSERT_EQ(prom_firmware(), "grabfw");
    Summary s = make_summary();
    std::string capture = path("words.bin");
    ASSERT_EQ(sample(s.get(), 1, 5, capture.c_str()), 0);
    expect_camera_timing(*s, 5);
    EXPECT_EQ(s->nframes, 5);
    EXPECT_EQ(s->frames[4].lines, kHeight);

    EXPECT_EQ(prom_firmware(), "grabfw");
    EXPECT_FALSE(runs_sampler());
    EXPECT_NE(read_file("promtool.out").find("grabfw.bit stored in segment 3"), std::string::npos);

    // The capture holds the words as they came: folded again, they measure the same.
    Summary again = make_summary();
    std::unique_ptr<FILE, int (*)(FILE *)> words(std::fopen(capture.c_str(), "rb"), std::fclose);
    ASSERT_TRUE(words);
    ASSERT_EQ(dax_cl_logic_sample(nullptr, words.get(), again.get(), 0, 1, 0, nullptr, 5, 0, 0), 0);
    EXPECT_EQ(cl_logic_stats_neq(&again->frame_clocks, &s->frame_clocks), 0);
    EXPECT_EQ(cl_logic_stats_neq(&again->line_period, &s->line_period), 0);
}

// A board that already runs the sampler is sampled as it is, with no flash utility to be
// found; a name that only begins with the sampler's counts.
TEST_F(SamplerBoard, ASamplerAlreadyInThePromIsKept) {
    ASSERT_EQ(qor_flash_load_file(dev(), kCode, kSegment, firmware_file("tracefw").c_str(), nullptr,
                                  nullptr),
              0);
    ASSERT_EQ(qor_flash_program_id(dev(), kCode, kSegment, "tracefw-anything.bit"), 0);
    qor_reboot_pci(dev(), 0);
    ASSERT_TRUE(runs_sampler());
    ScopedEnv no_tools("PATH", path("empty").c_str());

    Summary s = make_summary();
    ASSERT_EQ(sample(s.get(), 0, 3), 0);
    expect_camera_timing(*s, 3);
    EXPECT_FALSE(fs::exists("promtool.out"));

    // Watching frame valid alone, the sampler ignores line valid: no lines, the same frames.
    Summary frames_only = make_summary(0x4000);
    ASSERT_EQ(sample(frames_only.get(), 0, 3), 0);
    EXPECT_EQ(frames_only->frame_lines.high, 0);
    EXPECT_EQ(frames_only->frame_clocks.average, s->frame_clocks.average);
    EXPECT_EQ(frames_only->line_clocks.samples, 0u);

    // An unplugged camera sends no clock: nothing is sampled, and the time-outs end it.
    qorsim::plug_camera("dax0", 0, false);
    struct Case {
        int max_timeouts;
        uint32_t timeouts;
    };
    for (Case c : {Case{2, 3}, Case{0, 1}}) {
        Summary none = make_summary();
        uint32_t before = qor_timeouts(dev());
        ASSERT_EQ(sample(none.get(), 0, 3, nullptr, 20, c.max_timeouts), 0);
        EXPECT_EQ(none->nframes, 0);
        EXPECT_EQ(qor_timeouts(dev()) - before, c.timeouts);
    }
}

TEST_F(SamplerBoard, AFailedSwapLeavesTheBoardAsItWas) {
    const std::string failed = "ERROR: 'promtool tracefw' failed. Run it with -v for more info.\n";
    struct Case {
        const char *what;
        bool tool_on_path;
        bool sampler_bitfile;
    };
    for (Case c :
         {Case{"no flash utility", false, true}, Case{"no sampler bitfile", true, false}}) {
        SCOPED_TRACE(c.what);
        if (!c.sampler_bitfile) fs::remove(firmware_file("tracefw"));
        ScopedEnv tools("PATH", c.tool_on_path ? std::getenv("PATH") : path("empty").c_str());
        MessageLog log;
        Summary s = make_summary();
        EXPECT_EQ(sample(s.get(), 0, 3), -1);
        EXPECT_EQ(log.text(QOR_MSG_LIB_ERROR), failed);
        EXPECT_EQ(s->nframes, 0);
        EXPECT_EQ(prom_firmware(), "grabfw");
        EXPECT_FALSE(runs_sampler());
    }
}

// /proc takes no new files from anyone, root included.
TEST_F(SamplerBoard, NoAnswersFileNoSwap) {
    ScopedCwd unwritable("/proc");
    MessageLog log;
    Summary s = make_summary();
    EXPECT_EQ(sample(s.get(), 0, 3), -1);
    EXPECT_EQ(log.text(QOR_MSG_LIB_ERROR).rfind("Couldn't open file promtool.y for writing: ", 0),
              0u);
    EXPECT_EQ(prom_firmware(), "grabfw");
}

} // namespace
