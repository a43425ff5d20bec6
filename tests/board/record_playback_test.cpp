// Record and playback on the virtual board: images recorded from the virtual camera are the
// frames it sent, byte for byte; a camera that stalls or overruns is reported by image index;
// a file played into the simulator goes out in the order the ring is refilled, as the board's
// emission log shows; and bad files are refused with a message.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "camera/acquisition_support.h"
#include "sim/qorsim.h"
#include "support/capture.h"
#include "support/message_log.h"
#include "support/virtual_board.h"

namespace {

constexpr int kImageBytes = kWidth * kHeight;

struct ContextCloser {
    void operator()(QorRecordPlayback *c) const {
        qor_record_playback_close(c);
        std::free(c);
    }
};
using Context = std::unique_ptr<QorRecordPlayback, ContextCloser>;

Context open_context(int unit, int mode) {
    return Context(qor_record_playback_open(nullptr, "dax", unit, 0, mode, nullptr));
}

std::vector<unsigned char> file_bytes(const std::string &name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const std::string &name, const std::vector<unsigned char> &bytes) {
    std::ofstream(name, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<long>(bytes.size()));
}

class RecordTest : public VirtualBoardTest {
  protected:
    // The camera of dax0 set up for its small frame, with extra description lines.
    void camera(const std::string &extra = "", int timeout_ms = 10000) {
        use_boards(camera_boards(extra));
        acquisition_channel(0, false, 4, timeout_ms);
    }

    // Records count images to base; what the loop printed.
    std::string record(const std::string &base, int count, bool in_memory) {
        Context ctx = open_context(0, 0);
        EXPECT_TRUE(ctx);
        if (!ctx) return {};
        EXPECT_EQ(ctx->image_size, kImageBytes);
        EXPECT_EQ(qor_record_init(ctx.get(), base.c_str(), in_memory, count), 0);
        CaptureStream out(stdout);
        EXPECT_EQ(qor_record(ctx.get()), 0);
        return out.finish();
    }

    // The camera frame an image holds, searched among the first few.
    static int frame_of(const unsigned char *image) {
        for (int f = 0; f < 16; ++f)
            if (holds_frame(image, static_cast<uint32_t>(f))) return f;
        return -1;
    }
};

TEST_F(RecordTest, RecordedFileIsTheFramesTheCameraSent) {
    for (bool in_memory : {false, true}) {
        SCOPED_TRACE(in_memory ? "in memory" : "straight to the file");
        camera();
        std::string base = path(in_memory ? "mem" : "cam1");
        std::string printed = record(base, 5, in_memory);
        EXPECT_NE(printed.find("\nCapture = "), std::string::npos) << printed;
        EXPECT_EQ(printed.find("Timeout"), std::string::npos) << printed;
        EXPECT_EQ(printed.find("Overrun"), std::string::npos) << printed;
        std::vector<unsigned char> bytes = file_bytes(base + ".raw");
        ASSERT_EQ(bytes.size(), 5u * kImageBytes);
        int first = frame_of(bytes.data());
        ASSERT_GE(first, 0);
        for (int i = 0; i < 5; ++i)
            EXPECT_TRUE(holds_frame(bytes.data() + i * kImageBytes, first + i)) << i;
    }
}

// A camera that stops after its third frame: every image from then on is a timeout, reported
// by its index, and the loop still ends.
TEST_F(RecordTest, StalledCameraIsReportedByImage) {
    camera("camera_image_fault: 0 stop 3\n", 100);
    std::string printed = record(path("stall"), 5, false);
    EXPECT_EQ(printed.find("\nTimeout at 2\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("\nTimeout at 3\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("\nTimeout at 4\n"), std::string::npos) << printed;
    std::vector<unsigned char> bytes = file_bytes(path("stall.raw"));
    ASSERT_EQ(bytes.size(), 5u * kImageBytes);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(holds_frame(bytes.data() + i * kImageBytes, frame_of(bytes.data()) + i));
}

TEST_F(RecordTest, InterfaceOverrunIsReportedByImage) {
    camera("camera_image_fault: 0 overrun 3\n");
    std::string printed = record(path("over"), 4, false);
    EXPECT_NE(printed.find("\nOverrun at 3\n"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("Timeout"), std::string::npos) << printed;
}

// Recording replaces a longer earlier recording instead of leaving its tail to be played.
TEST_F(RecordTest, RecordingReplacesALongerFile) {
    camera();
    write_bytes(path("old.raw"), std::vector<unsigned char>(10 * kImageBytes, 0x55));
    record(path("old"), 3, false);
    EXPECT_EQ(file_bytes(path("old.raw")).size(), 3u * kImageBytes);
}

TEST_F(RecordTest, DefaultBaseNameAndSummaryLines) {
    camera();
    Context ctx = open_context(0, 0);
    ASSERT_TRUE(ctx);
    CaptureStream out(stdout);
    ASSERT_EQ(qor_record_init(ctx.get(), nullptr, 0, 1), 0);
    EXPECT_EQ(out.finish(), "reading 1 image from ''\nwidth 64 height 8 depth 8\n");
    EXPECT_STREQ(ctx->io->file_name, "daxrecord.raw");
    EXPECT_EQ(qor_record(ctx.get()), 0);
    EXPECT_EQ(file_bytes(path("daxrecord.raw")).size(), static_cast<size_t>(kImageBytes));
    MessageLog log;
    EXPECT_EQ(qor_record_init(ctx.get(), nullptr, 0, 0), -1);
    EXPECT_NE(log.text().find("not a number of images"), std::string::npos);
}

TEST_F(RecordTest, ChannelsThatCannotStreamDoNotOpen) {
    use_boards(camera_boards());
    MessageLog log;
    EXPECT_FALSE(open_context(0, 1));
    EXPECT_NE(log.text().find("ERROR: unit 0 is not a Camera Link Simulator!\n"),
              std::string::npos);
    EXPECT_FALSE(open_context(0, 0));
    EXPECT_NE(log.text().find("camera  not initialized\n"), std::string::npos);
    EXPECT_FALSE(open_context(7, 0));
    EXPECT_NE(log.text().find("ERROR: unanble to open dax unit 7\n"), std::string::npos);
}

// ---- Playback ---------------------------------------------------------------------------

// The PCI simulator programmed for the test camera's small frame: 80 clocks by 10 lines at
// 40 MHz, 20 us a frame.
class PlaybackTest : public VirtualBoardTest {
  protected:
    void SetUp() override {
        VirtualBoardTest::SetUp();
        use_boards("board: dax\ndevice_id: 74\n");
        Channel ch = open_camera(0);
        Dependent &dd = *ch->dd_p;
        dd.width = kWidth;
        dd.height = kHeight;
        dd.depth = dd.extdepth = 8;
        dd.cl_data_path = 0x07;
        dd.cls.hblank = 16;
        dd.cls.vblank = 2;
        dd.cls.pixel_clock = 40.0f;
        ASSERT_EQ(dax_cls_set_dep(ch.get()), 0);
    }

    // A file of n images, image i filled with the byte 'A' + i and its index in the first.
    static std::vector<unsigned char> images(int n) {
        std::vector<unsigned char> bytes;
        for (int i = 0; i < n; ++i) {
            std::vector<unsigned char> image(kImageBytes, static_cast<unsigned char>('A' + i));
            image[0] = static_cast<unsigned char>(i);
            bytes.insert(bytes.end(), image.begin(), image.end());
        }
        return bytes;
    }
};

TEST_F(PlaybackTest, BuffersGoOutInRefillOrder) {
    for (bool in_memory : {false, true}) {
        SCOPED_TRACE(in_memory ? "in memory" : "from the file");
        write_bytes(path("play.raw"), images(3));
        Context ctx = open_context(0, 1);
        ASSERT_TRUE(ctx);
        ASSERT_EQ(qor_playback_init(ctx.get(), path("play").c_str(), in_memory, 2), 0);
        EXPECT_EQ(ctx->count, 3);
        CaptureStream out(stdout);
        ASSERT_EQ(qor_playback(ctx.get()), 0);
        std::string printed = out.finish();
        EXPECT_EQ(ctx->started, 8); // all 8 buffers at once, and none after
        EXPECT_NE(printed.find("\nPlayback = "), std::string::npos);
        // The loop waited for 6; the other two started buffers go out after it.
        ASSERT_NE(qor_wait_for_buffers(ctx->dev, 2), nullptr);
        std::vector<qorsim::Emission> sent = qorsim::emissions("dax0", 0);
        std::vector<std::vector<uint8_t>> frames = qorsim::written_buffers("dax0", 0);
        ASSERT_EQ(sent.size(), 8u);
        ASSERT_EQ(frames.size(), 8u);
        const int order[] = {0, 1, 2, 0, 1, 2, 0, 1};
        std::vector<unsigned char> file = images(3);
        for (size_t i = 0; i < 8; ++i) {
            EXPECT_EQ(sent[i].number, i + 1);
            ASSERT_GE(frames[i].size(), static_cast<size_t>(kImageBytes));
            EXPECT_TRUE(std::equal(frames[i].begin(), frames[i].begin() + kImageBytes,
                                   file.begin() + order[i] * kImageBytes))
                << "frame " << i << " starts with image " << int(frames[i][0]);
        }
    }
}

// The default set's cable runs from the PCIe simulator's channel 0 to the grabber's channel 2:
// a file played on dax1 arrives, image after image, as the camera frames of dax0_2.
TEST_F(PlaybackTest, PlayedFramesArriveThroughTheCable) {
    use_preset("1");
    {
        Channel sim = open_camera(1);
        Dependent &dd = *sim->dd_p;
        dd.width = kWidth;
        dd.height = kHeight;
        dd.depth = dd.extdepth = 8;
        dd.cl_data_path = 0x07;
        dd.cls.hblank = 16;
        dd.cls.vblank = 2;
        dd.cls.pixel_clock = 40.0f;
        CaptureStream quiet(stdout);
        ASSERT_EQ(dax_cls_set_dep(sim.get()), 0);
    }
    Channel grabber(dax_open_channel("dax", 0, 2));
    ASSERT_TRUE(grabber);
    grabber->dd_p->extdepth = 8;
    dax_set_depth(grabber.get(), 8);
    dax_setsize(grabber.get(), kWidth, kHeight);
    dax_set_timeout(grabber.get(), 10000);
    ASSERT_EQ(dax_multibuf(grabber.get(), 4), 0);
    dax_start_images(grabber.get(), 3);

    write_bytes(path("cable.raw"), images(3));
    Context ctx = open_context(1, 1);
    ASSERT_TRUE(ctx);
    CaptureStream out(stdout);
    ASSERT_EQ(qor_playback_init(ctx.get(), path("cable").c_str(), 0, 1), 0);
    ASSERT_EQ(qor_playback(ctx.get()), 0);
    out.finish();

    std::vector<unsigned char> file = images(3);
    for (int i = 0; i < 3; ++i) {
        unsigned char *image = dax_wait_image(grabber.get());
        ASSERT_NE(image, nullptr);
        EXPECT_TRUE(std::equal(image, image + kImageBytes, file.begin() + i * kImageBytes))
            << "image " << i << " starts with " << int(image[0]);
    }
    EXPECT_EQ(dax_timeouts(grabber.get()), 0);
}

TEST_F(PlaybackTest, BadFilesAreRefused) {
    struct Case {
        const char *what;
        long bytes; // -1: no file
        const char *message;
    };
    // A file that is not a whole number of images was made for another geometry or cut short:
    // it is refused, after the warning, rather than played torn.
    const Case cases[] = {
        {"missing", -1, "cannot open"},
        {"empty", 0, "Unable to allocate image buffer memory for in-memory storage\n"},
        {"not whole images", 2 * kImageBytes + 100, "not a whole number of 512-byte images"},
        {"shorter than an image", kImageBytes / 2,
         "Warning: file size not multiple of image size\n"},
    };
    for (const Case &c : cases) {
        for (bool in_memory : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (in_memory ? " in memory" : ""));
            std::remove(path("bad.raw").c_str());
            if (c.bytes >= 0) {
                std::vector<unsigned char> bytes = images(3);
                bytes.resize(static_cast<size_t>(c.bytes));
                write_bytes(path("bad.raw"), bytes);
            }
            Context ctx = open_context(0, 1);
            ASSERT_TRUE(ctx);
            MessageLog log;
            CaptureStream out(stdout);
            EXPECT_EQ(qor_playback_init(ctx.get(), path("bad").c_str(), in_memory, 1), -1);
            out.finish();
            EXPECT_NE(log.text().find(c.message), std::string::npos) << log.text();
            EXPECT_EQ(qor_playback(ctx.get()), -1);
            EXPECT_TRUE(qorsim::emissions("dax0", 0).empty());
            if (c.bytes < 0) {
                EXPECT_NE(access(path("bad.raw").c_str(), F_OK), 0) << "a missing file was made";
            }
        }
    }
}

// A file that shrinks under the loader is an error, not images of stale memory.
TEST_F(PlaybackTest, ShortReadIsAnError) {
    write_bytes(path("short.raw"), images(1));
    QorRawIo *io = new_raw_io();
    ASSERT_EQ(qor_raw_io_init(io, path("short").c_str(), 1), 0);
    std::vector<unsigned char> buffer(2 * kImageBytes);
    int size = 2 * kImageBytes, w = 0, h = 0, d = 0;
    CaptureStream out(stdout);
    EXPECT_EQ(qor_raw_io_read(io, 0, buffer.data(), &w, &h, &d, &size), -1);
    EXPECT_EQ(out.finish(), "Error: read 512 bytes, should have been 1024\n");
    EXPECT_EQ(qor_raw_io_get_size(io), kImageBytes);
    qor_raw_io_close(io);
}

TEST_F(PlaybackTest, UninitialisedSimulatorDoesNotOpen) {
    use_boards("board: dax\ndevice_id: 74\n");
    setenv("QORSIM_DIR", path("fresh").c_str(), 1);
    use_boards("board: dax\ndevice_id: 74\n");
    MessageLog log;
    EXPECT_FALSE(open_context(0, 1));
    EXPECT_NE(log.text().find("simulator  not initialized\n"), std::string::npos);
}

} // namespace
