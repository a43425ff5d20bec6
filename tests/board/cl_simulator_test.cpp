// The Camera Link simulator, end to end on the virtual board: the timing generator the library
// programs from a record, as the board decodes it (its counters, its synthesizer word and the
// frame period they give), the record the driver keeps afterwards, and the frames the board
// sends from its output ring at that period.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "sim/qorsim.h"
#include "support/board_access.h"
#include "support/camera_channel.h"
#include "support/capture.h"
#include "support/message_log.h"
#include "support/virtual_board.h"

namespace {

// The PCI simulator (clocked by its synthesizer) and the PCIe one, each alone as dax0.
constexpr const char *kPciSimulator = "board: dax\ndevice_id: 74\n";

class ClSimulatorTest : public VirtualBoardTest {
  protected:
    Channel simulator() {
        use_boards(kPciSimulator);
        return open_camera(0);
    }

    // A small 8-bit one-tap camera: 64 x 8 pixels, 16 clocks and 2 lines of blanking.
    static void small_camera(Dependent &dd, float mhz) {
        dd.width = 64;
        dd.height = 8;
        dd.depth = 8;
        dd.extdepth = 8;
        dd.cl_data_path = 0x07;
        dd.cls.taps = 1;
        dd.cls.hblank = 16;
        dd.cls.vblank = 2;
        dd.cls.pixel_clock = mhz;
    }

    static qorsim::GeneratorState generator() {
        auto g = qorsim::simulator_generator("dax0");
        EXPECT_TRUE(g.has_value());
        return g.value_or(qorsim::GeneratorState{});
    }
};

// The synthesizer's pixel clock for a load word, as the board decodes it: n x 0.5 MHz / d.
struct ClockCase {
    double mhz;
    uint32_t word;
    double achieved_mhz;
    const char *printed; // what dax_cls_set_clock prints
    float kept;          // pixel_clock in the record afterwards (it starts at 30)
};

TEST_F(ClSimulatorTest, PixelClockLoadsTheClosestSynthesizerWord) {
    const ClockCase cases[] = {
        {40.0, 0x340, 40.0, "", 40.0f},
        {20.0, 0x540, 20.0, "", 20.0f},
        {85.0, 0x154, 85.0, "", 85.0f},
        {33.3, 0x30A, 33.25,
         "req:33.3000 got:33.2500 err:-0.0500 ecl:116.3750 vco:931.0000 m:266 n:4 h:030a\n", 33.3f},
        // Between the range test's limit and the clocks kept: loaded, but not kept.
        {19.95, 0x53F, 19.9375,
         "req:19.9500 got:19.9375 err:-0.0125 ecl:69.7812 vco:1116.5000 "
         "m:319 n:8 h:053f\n",
         30.0f},
    };
    Channel ch = simulator();
    for (const ClockCase &c : cases) {
        SCOPED_TRACE(c.mhz);
        ch->dd_p->cls.pixel_clock = 30.0f;
        CaptureStream out(stdout);
        dax_cls_set_clock(ch.get(), c.mhz);
        std::string printed = out.finish();
        EXPECT_EQ(board_state("dax", 0).pll.word, c.word);
        EXPECT_DOUBLE_EQ(generator().pixel_clock_hz, c.achieved_mhz * 1e6);
        EXPECT_FLOAT_EQ(ch->dd_p->cls.pixel_clock, c.kept);
        EXPECT_EQ(printed, c.printed);
    }
}

// Outside 19.9 to 85.1 MHz nothing is loaded: the board keeps the clock it had.
TEST_F(ClSimulatorTest, PixelClockOutOfRangeKeepsTheBoardsClock) {
    Channel ch = simulator();
    dax_cls_set_clock(ch.get(), 40.0);
    for (double mhz : {19.8, 85.2, 120.0}) {
        CaptureStream out(stdout);
        dax_cls_set_clock(ch.get(), mhz);
        char want[80];
        std::snprintf(want, sizeof want, "Error, %3.4f is not in range of 20 to 85 MHz\n", mhz);
        EXPECT_EQ(out.finish(), want);
        EXPECT_EQ(board_state("dax", 0).pll.word, 0x340u);
    }
}

// The PCIe simulator (dax1 of the default set) takes its pixel clock from its Si570 on channel
// 0, out-of-range requests included: the clock kept in the record is the one programmed.
TEST_F(ClSimulatorTest, PcieSimulatorClocksFromItsSi570) {
    use_preset("1");
    Channel ch = open_camera(1);
    small_camera(*ch->dd_p, 40.0f);
    CaptureStream out(stdout);
    ASSERT_EQ(dax_cls_set_dep(ch.get()), 0);
    EXPECT_EQ(out.finish(), "DEBUG target 40000000.000000 nominal 100000000.000000\n");
    auto g = qorsim::simulator_generator("dax1");
    ASSERT_TRUE(g);
    EXPECT_NEAR(g->pixel_clock_hz, 40e6, 1.0);
    EXPECT_NEAR(g->frame_us, 80.0 * 10 / 40, 1e-6);
    EXPECT_DOUBLE_EQ(ch->dd_p->cls.si570_nominal, 100e6);

    CaptureStream quiet(stdout);
    dax_cls_set_clock(ch.get(), 120.0);
    quiet.finish();
    EXPECT_NEAR(qorsim::simulator_generator("dax1")->pixel_clock_hz, 40e6, 1.0);
    dax_cls_set_clock(ch.get(), 25.0);
    EXPECT_NEAR(qorsim::simulator_generator("dax1")->pixel_clock_hz, 25e6, 1.0);

    Channel second(dax_open_channel("dax", 1, 1));
    ASSERT_TRUE(second);
    dax_cls_set_clock(second.get(), 50.0);
    EXPECT_NEAR(qorsim::simulator_generator("dax1")->pixel_clock_hz, 25e6, 1.0);
}

TEST_F(ClSimulatorTest, RecordProgramsTheGeneratorAndIsKeptByTheDriver) {
    Channel ch = simulator();
    Dependent &dd = *ch->dd_p;
    small_camera(dd, 40.0f);
    dd.width = 1024;
    dd.cls.hblank = 0;
    dd.cls.vblank = 0;
    ASSERT_EQ(dax_cls_set_dep(ch.get()), 0);
    qorsim::GeneratorState g = generator();
    EXPECT_TRUE(g.running);
    EXPECT_EQ(g.hcntmax, 1323u); // 1024 + 300 - 1
    EXPECT_EQ(g.vactv, 7u);
    EXPECT_EQ(g.vcntmax, 407u); // 8 + 400 - 1
    EXPECT_DOUBLE_EQ(g.pixel_clock_hz, 40e6);
    EXPECT_DOUBLE_EQ(g.frame_us, 1324.0 * 408 / 40);
    EXPECT_EQ(dd.cls.hblank, 300);
    EXPECT_EQ(dd.pclock_speed, 40);

    ch.reset();
    Channel again = open_camera(0);
    EXPECT_EQ(again->dd_p->width, 1024);
    EXPECT_EQ(again->dd_p->height, 8);
    EXPECT_EQ(again->dd_p->imagesize, 8 * 1024);
    EXPECT_EQ(again->dd_p->cls.hblank, 300);
    EXPECT_FLOAT_EQ(again->dd_p->cls.pixel_clock, 40.0f);
    EXPECT_NEAR(dax_cls_frame_time(again.get()), 1323.0 * 407 / 40000, 1e-9);
    EXPECT_EQ(dax_cls_get_hgap(again.get()), 300);
    EXPECT_EQ(dax_cls_get_vgap(again.get()), 400);
}

// A read-valid end replaces the line with the read-valid span, without blanking; a record
// without one keeps the frame-valid window of its width.
TEST_F(ClSimulatorTest, ReadValidSpanReplacesTheLine) {
    Channel ch = simulator();
    Dependent &dd = *ch->dd_p;
    small_camera(dd, 40.0f);
    ASSERT_EQ(dax_cls_set_dep(ch.get()), 0);
    EXPECT_EQ(generator().hcntmax, 16u + 64 - 1);
    dd.cls.Hrvstart = 8;
    dd.cls.Hrvend = 40;
    ASSERT_EQ(dax_cls_set_dep(ch.get()), 0);
    EXPECT_EQ(generator().hcntmax, 31u);
    EXPECT_EQ(dd.width, 32);
}

// Timing the counters cannot hold is refused with a message; the generator stays held, and
// so sends nothing of a wrong size.
TEST_F(ClSimulatorTest, TimingThatCannotBeProgrammedIsRefused) {
    struct Case {
        const char *what;
        int width, height;
        uint16_t hblank;
        uint32_t vblank;
        const char *message;
        bool held; // the generator was held for reprogramming, and stays held
    };
    const Case cases[] = {
        {"no width", 0, 8, 16, 2, "gives no image size", false},
        {"no height", 64, 0, 16, 2, "gives no image size", false},
        {"line too long", 65530, 8, 16, 2, "a line of 65546 clocks cannot be programmed", true},
        {"frame too long", 64, 8, 16, 1u << 24, "cannot be programmed", true},
        {"too many active lines", 64, 70000, 16, 2, "cannot be programmed", true},
    };
    Channel ch = simulator();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        small_camera(*ch->dd_p, 40.0f);
        ASSERT_EQ(dax_cls_set_dep(ch.get()), 0);
        ch->dd_p->width = c.width;
        ch->dd_p->height = c.height;
        ch->dd_p->cls.hblank = c.hblank;
        ch->dd_p->cls.vblank = c.vblank;
        MessageLog log;
        EXPECT_EQ(dax_cls_set_dep(ch.get()), -1);
        EXPECT_NE(log.text(QOR_MSG_CAM_ERROR).find(c.message), std::string::npos) << log.text();
        EXPECT_EQ(generator().running, !c.held);
    }
    EXPECT_EQ(dax_cls_set_size(ch.get(), 1, 8, 64, 8, 0, 0, 0, 10), -1);
    EXPECT_EQ(dax_cls_set_size(ch.get(), 1, 8, 64, 8, 0, 80, 0, 4), -1);
    EXPECT_EQ(dax_cls_set_height(ch.get(), 8, 1 << 24), -1);
}

// The board sends each output buffer as a frame, in ring order, at the generator's frame
// period; held, it sends nothing until it runs again.
TEST_F(ClSimulatorTest, OutputBuffersGoOutAsFramesWhileTheGeneratorRuns) {
    Channel ch = simulator();
    small_camera(*ch->dd_p, 40.0f);
    ASSERT_EQ(dax_cls_set_dep(ch.get()), 0);
    EXPECT_DOUBLE_EQ(generator().frame_us, 80.0 * 10 / 40);

    constexpr int kBufs = 3, kSize = 512;
    ASSERT_EQ(qor_configure_ring_buffers(ch.get(), kSize, kBufs, 1, nullptr), 0);
    std::vector<uint64_t> hashes;
    for (int i = 0; i < kBufs; ++i) {
        std::memset(ch->ring_buffers[i], 'a' + i, kSize);
        hashes.push_back(qorsim::fpga_stream_hash(ch->ring_buffers[i], kSize));
    }
    qor_start_buffers(ch.get(), 4);
    ASSERT_NE(qor_wait_for_buffers(ch.get(), 4), nullptr);
    ASSERT_LT(qor_get_wait_status(ch.get()), 2u);
    auto sent = qorsim::emissions("dax0", 0);
    ASSERT_EQ(sent.size(), 4u);
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].number, i + 1);
        EXPECT_EQ(sent[i].bytes, static_cast<uint32_t>(kSize));
        EXPECT_EQ(sent[i].hash, hashes[i % kBufs]);
    }

    dax_cls_sim_stop(ch.get());
    qor_set_wtimeout(ch.get(), 50);
    qor_start_buffers(ch.get(), 1);
    qor_wait_for_buffers(ch.get(), 1);
    EXPECT_GE(qor_get_wait_status(ch.get()), 2u);
    EXPECT_EQ(qorsim::emissions("dax0", 0).size(), 4u);
    qor_set_wtimeout(ch.get(), 10000);
    dax_cls_sim_start(ch.get());
    ASSERT_NE(qor_wait_for_buffers(ch.get(), 1), nullptr);
    EXPECT_LT(qor_get_wait_status(ch.get()), 2u);
    EXPECT_EQ(qorsim::emissions("dax0", 0).size(), 5u);
}

TEST_F(ClSimulatorTest, StateDumpShowsTheGenerator) {
    Channel ch = simulator();
    small_camera(*ch->dd_p, 40.0f);
    ch->dd_p->cls.flags.Cfg.linescan = 1;
    ch->dd_p->cls.flags.Cfg.dvskip = 3;
    ch->dd_p->cls.flags.Cfg.trigpol = 1;
    ch->dd_p->cls.FillA = 0x5a;
    ASSERT_EQ(dax_cls_set_dep(ch.get()), 0);
    CaptureStream out(stdout);
    dax_cls_dump_state(ch.get());
    std::string text = out.finish();
    for (const char *line :
         {"Taps:   1\n", "CfgA:\n\tlinescan:   enabled\n\tlvcont  :   off\n",
          "CfgB:\n\tdvskip  :   3\n\tdvmode  :   0\n", "\ttrigpol :   enabled\n",
          "\nFillA   :  0x5a\n", "Hcntmax :  80 clocks\n", "Vactv   :  8 lines\n",
          "Vcntmax :  10 lines\n", "Hfvend  :  64\n", "hblank    :  16\n", "vblank    :  2\n",
          "\npixel_clock        :    40.0000 MHz\n", "Line time          :     0.0020 msecs\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\nin\n" << text;
    EXPECT_EQ(text.find("Interleave"), std::string::npos);
}

TEST_F(ClSimulatorTest, NoPixelClockNoFrameTime) {
    Channel ch = simulator();
    ch->dd_p->cls.pixel_clock = 0;
    EXPECT_EQ(dax_cls_frame_time(ch.get()), 0.0);
    MessageLog log;
    setup_cl2_simulator();
    EXPECT_EQ(log.text(QOR_MSG_LIB_INFO), "STUB setting up camera link simulator...\n");
}

} // namespace
