// Image acquisition end to end on the virtual board: frames from the virtual camera through
// the ring to the caller, in order and whole; a stalled camera and the recovery after its
// timeouts; the last-image and next-image waits; the start rules.

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "acquisition_support.h"
#include "sim/qorsim.h"
#include "support/capture.h"
#include "support/dma_helpers.h"
#include "support/virtual_board.h"

namespace {

class ImageAcquisitionTest : public VirtualBoardTest {};

// The camera waits for an external trigger, so the test keeps three frames in flight in a
// four-buffer ring and the board never laps the caller: every frame must arrive once, in
// order, intact.
TEST_F(ImageAcquisitionTest, TenThousandContinuousFramesArriveOnceInOrderAndWhole) {
    use_boards(camera_boards("camera_trigger: 0 external\n"));
    Channel ch = acquisition_channel(0, true, 4);
    constexpr uint32_t kFrames = 10000, kInFlight = 3;
    dax_start_images(ch.get(), 1);
    for (uint32_t i = 0; i < kInFlight; ++i)
        qorsim::trigger_camera("dax0", 0);
    uint32_t bad = 0;
    for (uint32_t frame = 1; frame <= kFrames; ++frame) {
        unsigned char *image = dax_wait_image(ch.get());
        if (!holds_frame(image, frame)) ++bad;
        if (frame + kInFlight <= kFrames) qorsim::trigger_camera("dax0", 0);
    }
    EXPECT_EQ(bad, 0u);
    EXPECT_EQ(dax_timeouts(ch.get()), 0);
    EXPECT_EQ(dax_overrun(ch.get()), 0);
    EXPECT_EQ(qorsim::camera_frames("dax0", 0), kFrames);
}

// Frames 1 to 5 arrive; then the camera stops, waits time out, and the restart after each
// timeout re-arms the ring. Once the camera runs again, acquisition goes on with later frames
// and none comes twice.
TEST_F(ImageAcquisitionTest, AStalledCameraTimesOutAndRestartRecovers) {
    use_boards(camera_boards());
    qorsim::ImageFaults stalled;
    stalled.stop_after = 5;
    qorsim::set_image_faults("dax0", 0, stalled);
    Channel ch = acquisition_channel(0, false, 4, 50);
    dax_start_images(ch.get(), 4);
    std::set<uint32_t> seen;
    uint32_t last = 0;
    int timeouts = 0;
    for (int waits = 0; seen.size() < 20 && waits < 100; ++waits) {
        int before = dax_timeouts(ch.get());
        unsigned char *image = dax_wait_image(ch.get());
        if (dax_timeouts(ch.get()) != before) {
            ++timeouts;
            EXPECT_EQ(dax_timeout_restart(ch.get(), 1), 4);
            if (timeouts == 2) qorsim::set_image_faults("dax0", 0, {});
            continue;
        }
        auto frame = qorsim::find_frame(test_layout(), image, last + 1, 8);
        ASSERT_TRUE(frame) << "image after frame " << last << " is no later frame, whole";
        EXPECT_TRUE(seen.insert(*frame).second) << "frame " << *frame << " returned twice";
        last = *frame;
        dax_start_images(ch.get(), 1);
    }
    EXPECT_EQ(timeouts, 2);
    EXPECT_EQ(*seen.begin(), 1u);
    EXPECT_EQ(last, 20u);
}

// Three images finished and none returned: the last-image wait takes all three, returns the
// third and reports two skipped. With none finished, the next-image wait takes two: the
// camera sends them only once the caller is asleep in the wait.
TEST_F(ImageAcquisitionTest, LastAndNextImageSkipWhatFinishedMeanwhile) {
    use_boards(camera_boards("camera_trigger: 0 external\n"));
    Channel ch = acquisition_channel(0, false, 8);
    dax_start_images(ch.get(), 5);
    for (int i = 0; i < 3; ++i)
        qorsim::trigger_camera("dax0", 0);
    ASSERT_TRUE(eventually([&] { return qor_done_count(ch.get()) == 3; }));
    int skipped = -1;
    unsigned char *image = dax_wait_last_image(ch.get(), &skipped);
    EXPECT_EQ(skipped, 2);
    EXPECT_EQ(ch->donecount, 3u);
    EXPECT_TRUE(holds_frame(image, 3));

    std::thread camera([] {
        if (!buffer_waiters_blocked("dax0", 0)) return;
        qorsim::trigger_camera("dax0", 0);
        qorsim::trigger_camera("dax0", 0);
    });
    image = dax_wait_next_image(ch.get(), &skipped);
    camera.join();
    EXPECT_EQ(skipped, 0);
    EXPECT_EQ(ch->donecount, 5u);
    EXPECT_TRUE(holds_frame(image, 5));
}

TEST_F(ImageAcquisitionTest, ForceSingleStartsOneTransferAndSaysWhy) {
    use_boards(camera_boards("camera_trigger: 0 external\n"));
    Channel ch = acquisition_channel(0, false, 4);
    ch->dd_p->force_single = 1;
    std::string log;
    {
        CameraMessagesOn on;
        CaptureStream err(stderr);
        dax_start_images(ch.get(), 4);
        log = err.finish();
    }
    EXPECT_EQ(qor_get_todo(ch.get()), 1u);
    EXPECT_NE(log.find("dax_start_images(): 4 buffers requested; should only\n"),
              std::string::npos);
    EXPECT_NE(log.find("start one at a time when 'force_single' is set in config file\n"),
              std::string::npos);
}

TEST_F(ImageAcquisitionTest, StartingWithoutARingMakesOneBuffer) {
    use_boards(camera_boards());
    Channel ch = acquisition_channel(0, false, 1);
    Channel bare = open_camera(0);
    ASSERT_EQ(bare->ring_buffer_numbufs, 0u);
    ch.reset();
    ch = std::move(bare);
    dax_start_images(ch.get(), 1);
    EXPECT_EQ(ch->ring_buffer_numbufs, 1u);
    EXPECT_TRUE(holds_frame(dax_wait_image(ch.get()), 1));
}

// The camera exposes a frame when its serial trigger text arrives: one per start, never one
// per image, and nothing without it.
TEST_F(ImageAcquisitionTest, TheSerialTriggerIsSentOncePerStart) {
    use_boards(camera_boards("camera_trigger: 0 serial SNAP\n"));
    Channel ch = acquisition_channel(0, false, 4, 100);
    std::snprintf(ch->dd_p->serial_trigger, sizeof ch->dd_p->serial_trigger, "SNAP");
    dax_start_images(ch.get(), 2);
    EXPECT_TRUE(holds_frame(dax_wait_image(ch.get()), 1));
    int before = dax_timeouts(ch.get());
    dax_wait_image(ch.get());
    EXPECT_EQ(dax_timeouts(ch.get()), before + 1) << "a second frame came without a trigger";
    EXPECT_EQ(qorsim::camera_frames("dax0", 0), 1u);
}

// Continuous mode restarts transfers back to back; the timed wait returns the completion time
// and the transfer status gives the frame's line width and lines.
TEST_F(ImageAcquisitionTest, TimedWaitsAndTransferStatusDescribeTheFrame) {
    use_boards(camera_boards("camera_trigger: 0 external\n"));
    Channel ch = acquisition_channel(0, true, 4);
    dax_start_image(ch.get());
    qorsim::trigger_camera("dax0", 0);
    unsigned ts[2] = {0, 0};
    EXPECT_TRUE(holds_frame(dax_wait_image_timed(ch.get(), ts), 1));
    EXPECT_EQ(dax_get_width_xferred(ch.get()), kWidth);
    EXPECT_EQ(dax_get_lines_xferred(ch.get()), kHeight);
    EXPECT_EQ(dax_in_continuous(ch.get()), 1);
}

TEST_F(ImageAcquisitionTest, FrameValidDoneIsKeptByTheDriverAndTheRecord) {
    use_boards(camera_boards());
    Channel ch = acquisition_channel(0, false, 1);
    EXPECT_EQ(dax_set_fval_done(ch.get(), 1), 0);
    EXPECT_EQ(dax_get_fval_done(ch.get()), 1);
    uint8_t on = 0;
    ASSERT_EQ(qor_ioctl_nt(ch.get(), 153, nullptr, 0, &on, 1, nullptr), 0);
    EXPECT_EQ(on, 1);
    dax_cl_reset_fv_counter(ch.get());
    EXPECT_EQ(dax_cl_get_fv_counter(ch.get()), 0);
}

// A read outside the ring takes one whole frame into the caller's buffer.
TEST_F(ImageAcquisitionTest, ReadTakesOneFrameIntoTheCallersBuffer) {
    use_boards(camera_boards());
    Channel ch = acquisition_channel(0, false, 1);
    std::vector<unsigned char> buf(kWidth * kHeight);
    EXPECT_EQ(dax_read(ch.get(), buf.data(), static_cast<int>(buf.size())), kWidth * kHeight);
    EXPECT_TRUE(holds_frame(buf.data(), 1));
    EXPECT_EQ(ch->dd_p->rascnt, 1);
}

} // namespace
