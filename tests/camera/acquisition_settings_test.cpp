// The acquisition settings that need no frames in flight, or one at a time: the automatic
// picture timeout, frame headers and the frame-sync check, the dummy device's test images,
// and bad input.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "abi/register_map.h"
#include "acquisition_support.h"
#include "sim/qorsim.h"
#include "support/capture.h"
#include "support/virtual_board.h"

namespace {

class PictureTimeoutTest : public VirtualBoardTest {};

TEST_F(PictureTimeoutTest, TheAutomaticTimeoutFollowsReadoutAndExposure) {
    // The expected values fit max(shutter, 500) plus width * height * bytes per pixel * mult /
    // (800 * pclock), rounded down. At 5 MHz, 1024 x 1024 bytes add 262, so 500 + 262 = 762;
    // two-byte pixels or a multiplier of 2 add 524, which gives 1024. At 40 MHz the same image
    // adds 32 and the 2000 ms exposure takes the place of the 500: 2032.
    struct {
        const char *what;
        int width, height, depth, mult, pclock, shutter, timeout, stored_pclock;
    } cases[] = {
        {"1024 x 1024 x 8 at 5 MHz, 100 ms exposure", 1024, 1024, 8, 1, 5, 100, 762, 5},
        {"a pixel clock of 0 counts as 5", 1024, 1024, 8, 1, 0, 100, 762, 5},
        {"a multiplier scales the readout", 1024, 1024, 8, 2, 5, 100, 1024, 5},
        {"16-bit pixels take two bytes", 1024, 1024, 16, 1, 5, 100, 1024, 5},
        {"a long exposure counts whole", 1024, 1024, 8, 1, 40, 2000, 2032, 40},
        {"never below 500 ms", 64, 64, 8, 1, 40, 0, 500, 40},
    };
    use_preset("1");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A channel is opened anew per case, so a clock or timeout left in the record by the case
        // before does not carry over.
        Channel ch = open_camera(0);
        Dependent &dd = *ch->dd_p;
        dd.cam_width = c.width;
        dd.cam_height = c.height;
        dd.depth = c.depth;
        dd.timeout_multiplier = c.mult;
        dd.pclock_speed = c.pclock;
        dd.shutter_speed = c.shutter;
        // With a user timeout marked as set, dax_auto_set_timeout would leave that value in place,
        // as the next test shows.
        dd.user_timeout_set = 0;
        EXPECT_EQ(dax_auto_set_timeout(ch.get()), 0);
        EXPECT_EQ(dax_get_timeout(ch.get()), c.timeout);
        // The clock is written back to the record: a 0 put in above comes out as 5, so later
        // readers of the record see the clock the timeout was reckoned with.
        EXPECT_EQ(dd.pclock_speed, c.stored_pclock);
    }
}

TEST_F(PictureTimeoutTest, AUserTimeoutOverridesTheAutomaticOneUntilSetNegative) {
    use_preset("1");
    Channel ch = open_camera(0);
    Dependent &dd = *ch->dd_p;
    // Same geometry, clock and exposure as the first case of the table above, so the automatic
    // value to expect at the end is again 762.
    dd.cam_width = dd.cam_height = 1024;
    dd.depth = 8;
    dd.pclock_speed = 5;
    dd.shutter_speed = 100;
    EXPECT_EQ(dax_set_timeout(ch.get(), 100), 0);
    // The automatic calculation still reports success when a user timeout is set; it just leaves
    // the 100 ms alone.
    EXPECT_EQ(dax_auto_set_timeout(ch.get()), 0);
    EXPECT_EQ(dax_get_timeout(ch.get()), 100);
    EXPECT_EQ(dd.user_timeout, 100);
    EXPECT_EQ(dax_set_timeout(ch.get(), -1), 0);
    EXPECT_EQ(dd.user_timeout_set, 0);
    // There is no further dax_auto_set_timeout call here: setting a negative timeout is enough to
    // bring the automatic value back.
    EXPECT_EQ(dax_get_timeout(ch.get()), 762);
}

class FrameSyncTest : public VirtualBoardTest {};

// The utility register, whose top bits switch the timecode footer.
uint32_t dax_byteswap_register(DaxDev *dev) { return qor_reg_read(dev, qor::regs::kByteSwap); }

// Unit 0 is the id 52 board. A refusal has to be complete: neither the record's header fields nor
// the register may change, or later size calculations would count a footer that the board does not
// send.
TEST_F(FrameSyncTest, BoardsWithoutATimecodeUnitRefuseTheFooter) {
    use_boards(camera_boards());
    Channel ch = acquisition_channel(0, false, 1);
    // Read before the refused calls, so that the comparison at the end does not depend on what the
    // register holds by default.
    uint32_t byteswap = dax_byteswap_register(ch.get());
    EXPECT_EQ(dax_set_header_type(ch.get(), 3, 0, 0, 0), -1);
    EXPECT_EQ(dax_enable_framesync(ch.get(), 2), -1);
    EXPECT_EQ(ch->dd_p->header_type, 0);
    EXPECT_EQ(ch->dd_p->header_size, 0);
    EXPECT_EQ(ch->dd_p->framesync_mode, 0);
    EXPECT_EQ(dax_byteswap_register(ch.get()), byteswap);
}

TEST_F(FrameSyncTest, AFooterWithTheMagicGivesItsFrameCount) {
    use_boards(camera_boards());
    Channel ch = acquisition_channel(1, false, 1);
    // The footer goes on before the image is allocated, because the DMA size and header offset
    // asked for next must be those of a frame with its footer.
    ASSERT_EQ(dax_enable_framesync(ch.get(), 1), 0);
    std::vector<unsigned char> image(static_cast<size_t>(dax_get_dmasize(ch.get())));
    unsigned char *footer = image.data() + dax_get_header_offset(ch.get());
    // Four magic bytes, then the frame count with its low byte first, so 7, 0, 0, 0 reads as 7.
    const unsigned char good[8] = {'Q', 'O', 'R', 0x01, 7, 0, 0, 0};
    std::memcpy(footer, good, sizeof good);
    // Starts at a value neither check expects, so a count that was not written shows up.
    unsigned count = 99;
    EXPECT_EQ(dax_check_framesync(ch.get(), image.data(), &count), 0);
    EXPECT_EQ(count, 7u);
    // One wrong magic byte is enough: the result turns to 1 and the count is cleared to 0, though
    // the count bytes still say 7. A missing image is a different result, -1.
    footer[3] = 0x02;
    EXPECT_EQ(dax_check_framesync(ch.get(), image.data(), &count), 1);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(dax_check_framesync(ch.get(), nullptr, &count), -1);
}

// The board ends each frame with the footer once it is on; its count is the camera's frame.
TEST_F(FrameSyncTest, TheBoardsFootersCountTheCamerasFrames) {
    use_boards(camera_boards());
    Channel ch = acquisition_channel(1, false, 4);
    ASSERT_EQ(dax_enable_framesync(ch.get(), 1), 0);
    // acquisition_channel made its ring before the footer was on, so the ring is made again now
    // that the frame layout has changed.
    ASSERT_EQ(dax_multibuf(ch.get(), 4), 0);
    dax_start_images(ch.get(), 3);
    // Camera frames count from 1, and the footer's count must agree with the frame number that the
    // pixel pattern itself proves.
    for (uint32_t frame = 1; frame <= 3; ++frame) {
        unsigned char *image = dax_wait_image(ch.get());
        EXPECT_TRUE(holds_frame(image, frame, true));
        unsigned count = 0;
        EXPECT_EQ(dax_check_framesync(ch.get(), image, &count), 0);
        EXPECT_EQ(count, frame);
    }
}

// In mode 2 a frame whose footer is garbled counts as one timeout, and the next frame is good.
TEST_F(FrameSyncTest, ModeTwoTurnsACorruptFooterIntoATimeout) {
    // The fault line names frame 2. camera_boards puts it under the camera of both boards, so it
    // also applies to unit 1, which is the one with the footer.
    use_boards(camera_boards("camera_image_fault: 0 bad_footer 2\n"));
    Channel ch = acquisition_channel(1, false, 4);
    ASSERT_EQ(dax_enable_framesync(ch.get(), 2), 0);
    ASSERT_EQ(dax_multibuf(ch.get(), 4), 0);
    dax_start_images(ch.get(), 3);
    // Indexed by frame number, 1 to 3; element 0 stays unused.
    int timeouts[4];
    for (int i = 1; i <= 3; ++i) {
        dax_wait_image(ch.get());
        // The count is cumulative, so it is sampled after each wait: 0 after the good frame 1, 1
        // after the garbled frame 2, and still 1 after frame 3, which shows that the error did not
        // carry on.
        timeouts[i] = dax_timeouts(ch.get());
    }
    EXPECT_EQ(timeouts[1], 0);
    EXPECT_EQ(timeouts[2], 1);
    EXPECT_EQ(timeouts[3], 1);
}

class DummyAcquisitionTest : public VirtualBoardTest {};

// The dummy device's images are the grey band test images: bands of two rows, each band
// splitting the levels of the one above until the 32 columns are single segments (row 11),
// mirrored from one image to the next.
TEST_F(DummyAcquisitionTest, TheDummyDeviceDeliversTestImages) {
    Channel ch(dax_open_channel("dmy", 0, 0));
    ASSERT_TRUE(ch);
    Dependent &dd = *ch->dd_p;
    dd.width = 32;
    dd.height = 16;
    dd.depth = dd.extdepth = 8;
    // The sizes have to follow the fields just written by hand, before the ring is allocated from
    // them.
    dax_update_size(ch.get());
    ASSERT_EQ(dax_multibuf(ch.get(), 2), 0);
    dax_start_images(ch.get(), 1);
    unsigned char *image = dax_wait_image(ch.get());
    ASSERT_NE(image, nullptr);
    // The first four bytes carry a marker instead of pixels, so the check of the top band starts
    // at byte 4. That band is two rows of 32 bytes, hence the end at 64.
    uint32_t first;
    std::memcpy(&first, image, sizeof first);
    EXPECT_EQ(first, 0xAABBCCDDu);
    for (int i = 4; i < 64; ++i)
        ASSERT_EQ(image[i], 128) << "byte " << i;
    // Which of the two mirrored images comes first is left open. Row 2 starts at byte 64 and has
    // two segments, 192 and 64 in either order; the left end picks the order and the right end
    // must be the other level.
    bool falling = image[64] == 192;
    EXPECT_EQ(image[64], falling ? 192 : 64);
    EXPECT_EQ(image[64 + 31], falling ? 64 : 192);
    EXPECT_EQ(dd.last_raw, image);

    std::vector<unsigned char> buf(32 * 16);
    CaptureStream out(stdout);
    EXPECT_EQ(dax_read(ch.get(), buf.data(), static_cast<int>(buf.size())), 32 * 16);
    EXPECT_NE(out.finish().find("dax_read rascnt"), std::string::npos);
    // Row 0 is left out because the marker overwrites its first pixels. The comparison ends with
    // row 11, where the segments are one column wide: x = 0 must equal column 31 of the first
    // image.
    for (int y = 1; y < 12; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(buf[size_t(32 * y + x)], image[size_t(32 * y + 31 - x)])
                << "the next image is the mirror image at " << x << "," << y;
}

class AcquisitionBadInputTest : public VirtualBoardTest {};

// Each is refused with a message that says what is wrong, and nothing waits without limit.
TEST_F(AcquisitionBadInputTest, BadGeometryRingsWaitsAndTimeoutsAreRefusedWithAMessage) {
    use_boards(camera_boards());
    Channel ch = acquisition_channel(0, false, 2, 200);
    Dependent &dd = *ch->dd_p;
    CameraMessagesOn on;
    // Captures stderr just while the call runs, so each text searched below belongs to a single
    // refused call.
    auto message_of = [](auto call) {
        CaptureStream err(stderr);
        call();
        return err.finish();
    };

    std::string log = message_of([&] { EXPECT_EQ(dax_multibuf(ch.get(), 0), -1); });
    EXPECT_NE(log.find("dax_multibuf(): a ring needs at least one buffer, not 0"),
              std::string::npos);
    EXPECT_EQ(ch->ring_buffer_numbufs, 2u) << "a refused ring left the old one alone";

    // Zero and negative widths are both refused; the real width is put back afterwards so that the
    // channel is usable again.
    dd.width = 0;
    log = message_of([&] { EXPECT_EQ(dax_multibuf(ch.get(), 2), -1); });
    EXPECT_NE(log.find("set the geometry first"), std::string::npos);
    dd.width = -5;
    EXPECT_EQ(dax_multibuf(ch.get(), 2), -1);
    dd.width = kWidth;

    // Zero is an error, unlike a negative value, which returns to the automatic timeout. The 200
    // ms given at the open must survive the refusal.
    log = message_of([&] { EXPECT_EQ(dax_set_timeout(ch.get(), 0), -1); });
    EXPECT_NE(log.find("a wait would have no time limit"), std::string::npos);
    EXPECT_EQ(dax_get_timeout(ch.get()), 200);

    // Opened without acquisition_channel, so it has no ring. A wait on it must return null at
    // once, as no buffer could ever be filled.
    Channel bare = open_camera(0);
    ASSERT_EQ(bare->ring_buffer_numbufs, 0u);
    log = message_of([&] { EXPECT_EQ(dax_wait_image(bare.get()), nullptr); });
    EXPECT_NE(log.find("the channel has no ring buffers"), std::string::npos);

    log = message_of([&] { dax_start_images(bare.get(), -3); });
    EXPECT_NE(log.find("cannot start a negative count"), std::string::npos);
    // The refused start must not have queued anything: a -3 taken as unsigned would be a huge
    // number of images to do.
    EXPECT_EQ(qor_get_todo(bare.get()), 0u);
    EXPECT_EQ(bare->ring_buffer_numbufs, 0u);
}

// The failure value follows the return type: null for images, 0 bytes for dax_read and -1 for the
// calls that return a status.
TEST_F(AcquisitionBadInputTest, ANullHandleOrRecordGivesNull) {
    EXPECT_EQ(dax_wait_image(nullptr), nullptr);
    EXPECT_EQ(dax_wait_images_raw(nullptr, 1), nullptr);
    EXPECT_EQ(dax_wait_last_image(nullptr, nullptr), nullptr);
    EXPECT_EQ(dax_read(nullptr, nullptr, 0), 0);
    EXPECT_EQ(dax_multibuf(nullptr, 1), -1);
    EXPECT_EQ(dax_timeout_restart(nullptr, 1), -1);
}

} // namespace
