// Starting and waiting for transfers on the virtual board: which buffer each wait returns,
// what a timeout leaves behind and how the ring recovers, continuous mode with and without
// the application keeping up, the one-shot read and write, and the dummy device's counter.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "abi/driver_abi.h"
#include "libqor.h"
#include "sim/qorsim.h"
#include "support/capture.h"
#include "support/dma_helpers.h"
#include "support/virtual_board.h"

namespace {

using namespace qor::abi;

// Runs transfers on a virtual board and checks which ring slot, buffer number and status the
// library calls leave behind. Ring tests get their handle from open_ring, and where a stall is
// needed they limit the simulated source before starting buffers. Two counts matter: the board's,
// read through qor_done_count and qor_get_todo, and the handle's donecount, which moves as the
// application takes buffers. Buffer numbers start at 1 and do not wrap, so buffer n lies in slot
// (n - 1) % ring size, and holds_buffer checks contents against n. The register helpers use plain
// ioctls to set up and inspect registers around the call under test.
uint32_t read_register(QorDev *dev, uint32_t desc) {
    RegRequest r{.value = 0, .address = desc, .extra = 0};
    qor_ioctl(dev, command_word(QOR_CMD_REG_READ, 16, kGetFlag | kSetFlag), &r);
    return static_cast<uint32_t>(r.value);
}

// Only the set flag is passed, since nothing comes back; read_register passes both because the
// address goes in and the value comes out.
void write_register(QorDev *dev, uint32_t desc, uint32_t value) {
    RegRequest r{.value = value, .address = desc, .extra = 0};
    qor_ioctl(dev, command_word(QOR_CMD_REG_WRITE, 16, kSetFlag), &r);
}

class TransfersTest : public VirtualBoardTest {
  protected:
    // Opens unit 0 with a ring for which the caller supplies no memory. The long timeout keeps a
    // slow run from looking like a stall; tests that want a timeout lower it afterwards. A failed
    // open is recorded and gives back the empty handle before anything uses it.
    Handle open_ring(int bufsize, int numbufs) {
        Handle dev(qor_open("dax", 0));
        EXPECT_TRUE(dev);
        if (!dev) return dev;
        EXPECT_EQ(qor_configure_ring_buffers(dev.get(), bufsize, numbufs, 0, nullptr), 0);
        qor_set_rtimeout(dev.get(), 10000);
        return dev;
    }
};

TEST_F(TransfersTest, EachWaitReturnsTheNextBufferWithItsNumber) {
    Handle dev = open_ring(4096, 4);
    // Three batches go through a ring of four, so slots are used again while numbers run on:
    // buffer 5 lies in slot 0 and buffer 12 in slot 3. Each batch is taken in full before the next
    // starts, so no slot is overwritten unread.
    for (uint32_t batch = 0; batch < 3; ++batch) {
        ASSERT_EQ(qor_start_buffers(dev.get(), 4), 0);
        for (uint32_t i = 1; i <= 4; ++i) {
            uint32_t n = batch * 4 + i;
            unsigned char *p = qor_wait_for_buffers(dev.get(), 1);
            EXPECT_EQ(p, dev->ring_buffers[(n - 1) % 4]);
            EXPECT_TRUE(holds_buffer(p, n, 4096)) << n;
            EXPECT_EQ(dev->donecount, n);
        }
    }
    EXPECT_EQ(qor_done_count(dev.get()), 12u);
    EXPECT_EQ(qor_get_todo(dev.get()), 12u);
    EXPECT_EQ(qor_ring_buffer_overrun(dev.get()), 0);
    EXPECT_EQ(qor_get_wait_status(dev.get()), 0u);
}

TEST_F(TransfersTest, CountsContinuePastTheRingSize) {
    Handle dev = open_ring(4096, 4);
    // The count may exceed the ring size and is kept whole, not reduced to 2. The next buffer is
    // therefore number 7, in slot (7 - 1) % 4 = 2.
    ASSERT_EQ(qor_set_buffer(dev.get(), 6), 0);
    EXPECT_EQ(dev->donecount, 6u);
    EXPECT_EQ(qor_done_count(dev.get()), 6u);
    qor_start_buffers(dev.get(), 1);
    unsigned char *p = qor_wait_for_buffers(dev.get(), 1);
    EXPECT_EQ(p, dev->ring_buffers[2]);
    EXPECT_TRUE(holds_buffer(p, 7, 4096));
    EXPECT_EQ(dev->donecount, 7u);
}

TEST_F(TransfersTest, TimedOutWaitLeavesDonecountAndCountsTheTimeout) {
    Handle dev = open_ring(4096, 4);
    qor_set_rtimeout(dev.get(), 100);
    EXPECT_EQ(qor_get_rtimeout(dev.get()), 100);
    qor_set_buffer(dev.get(), 6);
    // No buffer was started, so this wait can only time out. It still returns a pointer, here slot
    // (6 - 1) % 4 = 1, so a caller has to look at last_wait_ret to tell a timeout from a new
    // buffer.
    unsigned char *p = qor_wait_for_buffers(dev.get(), 1);
    EXPECT_EQ(p, dev->ring_buffers[1]) << "slot of the unchanged donecount";
    EXPECT_EQ(dev->donecount, 6u);
    EXPECT_EQ(dev->last_wait_ret, 2);
    EXPECT_EQ(qor_timeouts(dev.get()), 1u);
    // Clearing returns the status it removes, so the 2 is seen once and the next read gives 0.
    EXPECT_EQ(qor_clear_wait_status(dev.get()), 2u);
    EXPECT_EQ(qor_get_wait_status(dev.get()), 0u);
}

TEST_F(TransfersTest, WaitWithoutARingReturnsNull) {
    Handle dev(qor_open("dax", 0));
    ASSERT_TRUE(dev);
    // The message about the missing ring is printed at this level, so the level is raised before
    // the call and set back to the default once the text is captured.
    qor_msg_add_level(qor_msg_default_handle(), QOR_MSG_LIB_DEBUG);
    CaptureStream err(stderr);
    EXPECT_EQ(qor_wait_for_buffers(dev.get(), 1), nullptr);
    std::string text = err.finish();
    qor_msg_set_level(qor_msg_default_handle(), QOR_MSG_DEFAULT_LEVEL);
    EXPECT_NE(text.find("wait for buffers called with 0 buffers\n"), std::string::npos);
    EXPECT_EQ(qor_wait_for_next_buffer(dev.get()), nullptr);
    EXPECT_EQ(qor_get_current_dma_buf(dev.get()), nullptr);
}

TEST_F(TransfersTest, CurrentDmaBufferFollowsDoneAndStartedCounts) {
    Handle dev = open_ring(4096, 4);
    // The source stops after five of the eight buffers started, which holds buffer 6 in progress,
    // in slot (6 - 1) % 4 = 1, while the counts are read.
    qorsim::set_source_pacing("dax0", 0, {.frame_limit = 5});
    qor_start_buffers(dev.get(), 8);
    qor_wait_for_buffers(dev.get(), 5);
    ASSERT_EQ(qor_done_count(dev.get()), 5u);
    EXPECT_EQ(qor_get_todo(dev.get()), 8u);
    EXPECT_EQ(qor_get_current_dma_buf(dev.get()), dev->ring_buffers[1]) << "buffer 6 in progress";

    qor_abort_dma(dev.get());
    // Aborting pulls the started count back from 8 to the 5 done. With both equal, the current
    // buffer is the last one done, number 5 in slot 0.
    EXPECT_EQ(qor_get_todo(dev.get()), 5u);
    EXPECT_EQ(qor_get_current_dma_buf(dev.get()), dev->ring_buffers[0]) << "nothing in progress";

    qorsim::inject_fault({.code = QOR_CMD_GET_TODO, .mode = qorsim::FaultMode::Once});
    EXPECT_EQ(qor_get_current_dma_buf(dev.get()), dev->ring_buffers[1]) << "todo read as 0";
}

TEST_F(TransfersTest, NextBufferSkipsWhatCompletedMeanwhile) {
    Handle dev = open_ring(4096, 4);
    qorsim::set_source_pacing("dax0", 0, {.frame_limit = 3});
    qor_start_buffers(dev.get(), 5);
    ASSERT_TRUE(eventually([&] { return qor_done_count(dev.get()) == 3; }));
    // Buffer 4 may arrive only once the wait is blocked. Were the limit raised earlier, buffer 4
    // could count as already done and be skipped, and the wait would then need buffer 5, which the
    // limit of 4 holds back.
    std::thread source([] {
        EXPECT_TRUE(buffer_waiters_blocked("dax0", 0)) << "the wait never blocked";
        qorsim::set_source_pacing("dax0", 0, {.frame_limit = 4});
    });
    unsigned char *p = qor_wait_for_next_buffer(dev.get());
    source.join();
    EXPECT_EQ(p, dev->ring_buffers[3]);
    EXPECT_TRUE(holds_buffer(p, 4, 4096));
    EXPECT_EQ(dev->donecount, 4u) << "buffers 1 to 3 were skipped";
}

TEST_F(TransfersTest, CheckAndLastBufferWaitOnlyForWhatIsDone) {
    Handle dev = open_ring(4096, 4);
    // Nothing has completed yet, so the check gives null at once and does not wait.
    EXPECT_EQ(qor_check_for_buffers(dev.get(), 1), nullptr);
    qor_start_buffers(dev.get(), 3);
    ASSERT_TRUE(eventually([&] { return qor_done_count(dev.get()) == 3; }));
    EXPECT_EQ(qor_check_for_buffers(dev.get(), 1), dev->ring_buffers[0]);
    // The check above took buffer 1 only. This call passes over buffer 2 and takes the newest,
    // number 3, so donecount goes from 1 to 3 in one step.
    unsigned char *last = qor_last_buffer(dev.get());
    EXPECT_EQ(last, dev->ring_buffers[2]);
    EXPECT_EQ(dev->donecount, 3u);
    qor_start_buffers(dev.get(), 1);
    uint32_t time[2] = {};
    // There is no polling before this call, so it must return buffer 4 whether or not that
    // transfer has finished when the call begins.
    EXPECT_TRUE(holds_buffer(qor_last_buffer_timed(dev.get(), time), 4, 4096));
    EXPECT_NE(time[0], 0u);
}

TEST_F(TransfersTest, TimeoutReportsItsPartialByteCountAndTheRingRecovers) {
    Handle dev = open_ring(8192, 4);
    // Two whole buffers arrive, then 1000 bytes of the third, and the source stalls in the middle
    // of that transfer.
    qorsim::set_source_pacing("dax0", 0, {.frame_limit = 2, .partial_bytes = 1000});
    qor_set_rtimeout(dev.get(), 200);
    qor_start_buffers(dev.get(), 4);
    EXPECT_TRUE(holds_buffer(qor_wait_for_buffers(dev.get(), 2), 2, 8192));
    EXPECT_EQ(dev->last_wait_ret, 0);

    // The timed-out wait returns the slot of the unchanged donecount, buffer 2 in slot 1, and not
    // the partly filled slot 2.
    EXPECT_EQ(qor_wait_for_buffers(dev.get(), 1), dev->ring_buffers[1]);
    EXPECT_GE(dev->last_wait_ret, 2);
    EXPECT_EQ(dev->donecount, 2u);
    EXPECT_EQ(qor_timeouts(dev.get()), 1u);
    EXPECT_EQ(qor_get_timeout_count(dev.get()), 1000u);
    EXPECT_EQ(qor_get_bytecount(dev.get()), 1000u) << "the stalled transfer holds its bytes";
    EXPECT_EQ(qor_get_timeout_goodbits(dev.get()), 32u);
    EXPECT_TRUE(holds_buffer(dev->ring_buffers[2], 3, 1000));

    // The abort comes while the source is still held. If the limit were lifted first, the stalled
    // transfer could go on and the counts checked below would no longer be fixed.
    EXPECT_EQ(qor_abort_dma(dev.get()), 0);
    EXPECT_EQ(dev->donecount, 2u);
    EXPECT_EQ(qor_get_todo(dev.get()), 2u);
    qorsim::set_source_pacing("dax0", 0, {});
    qor_set_rtimeout(dev.get(), 10000);
    // The abort brought the started count back from 4 to 2, so these two buffers get numbers 3 and
    // 4 again, and slot 2 is filled afresh over its 1000 old bytes.
    qor_start_buffers(dev.get(), 2);
    EXPECT_TRUE(holds_buffer(qor_wait_for_buffers(dev.get(), 1), 3, 8192));
    EXPECT_TRUE(holds_buffer(qor_wait_for_buffers(dev.get(), 1), 4, 8192));
    EXPECT_EQ(dev->last_wait_ret, 0);
}

TEST_F(TransfersTest, TimeoutActionGivesTheStalledBufferUp) {
    Handle dev = open_ring(4096, 4);
    qorsim::set_source_pacing("dax0", 0, {.frame_limit = 1, .partial_bytes = 100});
    // With this action set, a timeout also ends the stalled transfer. In the test before, without
    // it, the transfer stayed in progress with its 1000 bytes until an abort.
    EXPECT_EQ(qor_set_timeout_action(dev.get(), 1), 0);
    qor_set_rtimeout(dev.get(), 100);
    qor_start_buffers(dev.get(), 3);
    qor_wait_for_buffers(dev.get(), 2);
    EXPECT_EQ(dev->last_wait_ret, 2);
    // The wait asked for two buffers and one came. A wait that falls short takes none of them, so
    // donecount stays at 0 while the board counts 1.
    EXPECT_EQ(dev->donecount, 0u);
    EXPECT_EQ(qor_done_count(dev.get()), 1u);
    EXPECT_EQ(qor_get_todo(dev.get()), 1u) << "nothing further is started";
    EXPECT_EQ(qor_get_bytecount(dev.get()), 0u) << "no transfer in progress";
}

TEST_F(TransfersTest, AbortingTheCurrentBufferSkipsIt) {
    Handle dev = open_ring(4096, 4);
    qorsim::set_source_pacing("dax0", 0, {.frame_limit = 1});
    qor_start_buffers(dev.get(), 3);
    qor_wait_for_buffers(dev.get(), 1);
    // Buffer 2 is the one in progress. It is given up but keeps its number: donecount moves on to
    // 2 as if it had been taken, and the next start fills buffer 3 in slot 2.
    EXPECT_EQ(qor_abort_current_dma(dev.get()), 0);
    EXPECT_EQ(dev->donecount, 2u);
    EXPECT_EQ(dev->nextwbuf, 2u);
    qorsim::set_source_pacing("dax0", 0, {});
    qor_start_buffers(dev.get(), 1);
    unsigned char *p = qor_wait_for_buffers(dev.get(), 1);
    EXPECT_EQ(p, dev->ring_buffers[2]);
    EXPECT_TRUE(holds_buffer(p, 3, 4096));
}

TEST_F(TransfersTest, TimeoutAsNormalCompletesTheBufferShort) {
    Handle dev = open_ring(8192, 2);
    // No whole buffer is allowed through, only 2002 bytes of the first. The completed buffer
    // counts 2000, so the odd two bytes at the end are not reported.
    qorsim::set_source_pacing("dax0", 0, {.frame_limit = 0, .partial_bytes = 2002});
    qor_set_timeout_ok(dev.get(), 1);
    EXPECT_EQ(qor_get_timeout_ok(dev.get()), 1u);
    qor_set_rtimeout(dev.get(), 100);
    qor_start_buffers(dev.get(), 1);
    unsigned char *p = qor_wait_for_buffers(dev.get(), 1);
    // A result of 1 marks a buffer completed short by the timeout, apart from 0 for a full one and
    // 2 for a wait that failed. Here donecount does move on.
    EXPECT_EQ(dev->last_wait_ret, 1);
    EXPECT_EQ(dev->donecount, 1u);
    EXPECT_TRUE(holds_buffer(p, 1, 2000));
    uint32_t number = 0;
    EXPECT_EQ(qor_get_bufbytecount(dev.get(), &number), 2000u);
    EXPECT_EQ(number, 1u);
    uint32_t status = 0;
    qor_ioctl(dev.get(), command_word(QOR_CMD_GET_XFER_SIZE, 4, kGetFlag | kSetFlag), &status);
    // The high half holds the line width and the low half the number of lines: 2000 bytes are one
    // line of 1024 and one of 976.
    EXPECT_EQ(status, (1024u << 16) | 2u) << "two lines, the second one short";
}

TEST_F(TransfersTest, TransferStatusWordGivesLinesAndWidth) {
    struct {
        int bufsize;
        uint32_t word;
    } cases[] = {{4096, (1024u << 16) | 4}, {1000, (1000u << 16) | 1}, {3000, (1024u << 16) | 3}};
    // Sizes above 1024 are split into lines of 1024, rounded up: 3000 bytes give three lines, the
    // last with 952. A buffer of 1000 fits in a single line of its own width.
    for (const auto &c : cases) {
        Handle dev = open_ring(c.bufsize, 1);
        qor_start_buffers(dev.get(), 1);
        qor_wait_for_buffers(dev.get(), 1);
        uint32_t word = 0;
        qor_ioctl(dev.get(), command_word(QOR_CMD_GET_XFER_SIZE, 4, kGetFlag | kSetFlag), &word);
        EXPECT_EQ(word, c.word) << c.bufsize;
    }
}

TEST_F(TransfersTest, ContinuousModeDeliversEveryBufferWhenTheApplicationKeepsUp) {
    constexpr uint32_t kRing = 8;
    constexpr uint32_t kBuffers = 10000;
    Handle dev = open_ring(4096, kRing);
    // The source runs at most a ring minus one ahead of the application, as a camera triggered
    // by it would; the board restarts buffers by itself.
    qorsim::set_source_pacing("dax0", 0, {.frame_limit = kRing - 1});
    ASSERT_EQ(qor_set_continuous(dev.get(), 1), 0);
    qor_start_buffers(dev.get(), 1);
    // Failures are counted and checked once after the loop, so a break does not print a message
    // for each of the 10000 buffers.
    uint32_t bad = 0;
    for (uint32_t n = 1; n <= kBuffers; ++n) {
        unsigned char *p = qor_wait_for_buffers(dev.get(), 1);
        if (dev->last_wait_ret != 0 || !holds_buffer(p, n, 4096)) ++bad;
        // Buffer n + 8 uses the slot of buffer n again, and the limit n + 7 stops just short of
        // it. After n = 1 the source may go up to 8; buffer 9, which overwrites slot 0, has to
        // wait until buffer 2 has been taken.
        qorsim::set_source_pacing("dax0", 0, {.frame_limit = n + kRing - 1});
    }
    EXPECT_EQ(bad, 0u);
    EXPECT_EQ(dev->donecount, kBuffers);
    EXPECT_EQ(qor_ring_buffer_overrun(dev.get()), 0);
    EXPECT_EQ(qor_overflow(dev.get()), 0u);
    // The board starts buffers ahead of the application, so the started count may be past the
    // number taken; its exact value depends on timing.
    EXPECT_GE(qor_get_todo(dev.get()), kBuffers);
    qor_set_continuous(dev.get(), 0);
    qor_stop_buffers(dev.get());
}

TEST_F(TransfersTest, FallingARingBehindIsReportedAndDetected) {
    Handle dev = open_ring(4096, 4);
    qor_set_continuous(dev.get(), 1);
    qor_start_buffers(dev.get(), 1);
    // Nothing is waited for, so donecount stays at 0 while the board goes on. Twelve buffers are
    // three times round the ring of four, well past the point where unread data is lost.
    ASSERT_TRUE(eventually([&] { return qor_done_count(dev.get()) >= 12; }));
    EXPECT_EQ(qor_ring_buffer_overrun(dev.get()), 1);
    EXPECT_EQ(qor_overflow(dev.get()), 1u);
    // Continuous mode goes off before the abort, so the board does not start further buffers by
    // itself while the counts are brought back in line.
    qor_set_continuous(dev.get(), 0);
    EXPECT_EQ(qor_abort_dma(dev.get()), 0);
    EXPECT_EQ(qor_overflow(dev.get()), 0u);
    EXPECT_EQ(qor_ring_buffer_overrun(dev.get()), 0);
    qor_start_buffers(dev.get(), 1);
    // How far the board got is not fixed, so the expected number comes from donecount after the
    // abort. It is read before the wait, which moves donecount on.
    uint32_t next = dev->donecount + 1;
    EXPECT_TRUE(holds_buffer(qor_wait_for_buffers(dev.get(), 1), next, 4096));
}

TEST_F(TransfersTest, ForcedOverrunShowsInTheOverflowWord) {
    Handle dev = open_ring(4096, 4);
    EXPECT_EQ(qor_overflow(dev.get()), 0u);
    // No buffer has been started, so the 1 can come only from the forced overrun and not from a
    // ring left behind.
    qorsim::force_overrun("dax0", 0);
    EXPECT_EQ(qor_overflow(dev.get()), 1u);
}

TEST_F(TransfersTest, ReadMovesAnEvenCountAndLeavesNoRing) {
    Handle dev(qor_open("dax", 0));
    ASSERT_TRUE(dev);
    // The last byte is a guard: an odd count of 1001 is cut to 1000, and buf[1000] must keep its
    // filling.
    std::vector<unsigned char> buf(1001, 0xEE);
    EXPECT_EQ(qor_read(dev.get(), buf.data(), 1001), 1000);
    EXPECT_TRUE(holds_buffer(buf.data(), 1, 1000));
    EXPECT_EQ(buf[1000], 0xEE);
    // The one-shot read leaves no ring configured on the handle, so a caller who wants one
    // afterwards has to configure it.
    EXPECT_EQ(dev->ring_buffers_configured, 0u);
    EXPECT_EQ(dev->ring_buffer_numbufs, 0u);
    EXPECT_EQ(dev->last_direction, 1);
}

TEST_F(TransfersTest, ReadThatTimesOutReturnsTheBytesMoved) {
    Handle dev(qor_open("dax", 0));
    ASSERT_TRUE(dev);
    qor_set_rtimeout(dev.get(), 100);
    // The first transfer stalls after 600 bytes. The read then returns 600 and not an error, so
    // callers must compare the result with the size they asked for.
    qorsim::set_source_pacing("dax0", 0, {.frame_limit = 0, .partial_bytes = 600});
    std::vector<unsigned char> buf(4096, 0xEE);
    EXPECT_EQ(qor_read(dev.get(), buf.data(), 4096), 600);
    EXPECT_TRUE(holds_buffer(buf.data(), 1, 600));
    EXPECT_EQ(buf[600], 0xEE);
    qorsim::set_source_pacing("dax0", 0, {});
    qor_set_rtimeout(dev.get(), 10000);
    EXPECT_EQ(qor_read(dev.get(), buf.data(), 4096), 4096)
        << "an earlier timeout does not cut a later read";
}

TEST_F(TransfersTest, WriteSendsTheCallersBytesToTheBoard) {
    Handle dev(qor_open("dax", 0));
    ASSERT_TRUE(dev);
    std::vector<unsigned char> data(1001);
    // A step of 7 runs through all 256 byte values before it repeats, so bytes lost or moved on
    // the way would show in the comparison.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 7);
    EXPECT_EQ(qor_write(dev.get(), data.data(), 1001), 1000);
    EXPECT_EQ(dev->last_direction, 2);
    EXPECT_EQ(dev->ring_buffers_configured, 0u);
    // The board's side is compared as well as the return value: one transfer of 1000 bytes, with
    // the odd last byte left out.
    auto sent = qorsim::written_buffers("dax0", 0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], std::vector<unsigned char>(data.begin(), data.begin() + 1000));
}

TEST_F(TransfersTest, FlushingAChannelSelectsItAndPulsesTheFlushBit) {
    Handle dev(qor_open("dax", 0));
    ASSERT_TRUE(dev);
    // Starting from all ones shows each bit the call clears. In the result, bits 24 to 27 hold 2,
    // the channel asked for, bit 11 has ended at 0, and the rest are as they were.
    write_register(dev.get(), 0x040000c4, 0xFFFFFFFF);
    qor_flush_channel(dev.get(), 2);
    EXPECT_EQ(read_register(dev.get(), 0x040000c4), 0xF2FFF7FFu);
}

TEST_F(TransfersTest, DirectionAndFifoFlushLeaveTheFifoEnabled) {
    Handle dev(qor_open("dax", 0));
    ASSERT_TRUE(dev);
    // Both registers get known values first, so the checks after the flush can tell bits that were
    // kept from bits that were zero all along.
    write_register(dev.get(), 0x01010006, 0x10);
    write_register(dev.get(), 0x01010002, 0x41);
    qor_set_direction(dev.get(), 1);
    // The argument and the field count differently: direction 1 is recorded as 2, the same value
    // qor_write leaves.
    EXPECT_EQ(dev->last_direction, 2);
    EXPECT_EQ(read_register(dev.get(), 0x020000c4) & 0x100, 0x100u);
    EXPECT_EQ(qor_flush_fifo(dev.get()) & 0x100, 0x100);
    EXPECT_EQ(read_register(dev.get(), 0x01010002), 0x41u) << "FIFO reset pulsed and cleared";
    EXPECT_EQ(read_register(dev.get(), 0x01010000), 1u) << "interface reset written";
    EXPECT_EQ(read_register(dev.get(), 0x01010006) & 0x10, 0x10u) << "continuous bit kept";
}

TEST_F(TransfersTest, RegisterWritesAtStartAndEndFollowTheirActions) {
    constexpr uint32_t kStartReg = 0x01010040, kEndReg = 0x01010041;
    // Action 0 writes the start register for no transfer, 1 for the first only and 2 for both,
    // which is why each case runs two transfers.
    struct {
        uint32_t action;
        bool first, second; // whether each of two transfers wrote the start register
    } cases[] = {{0, false, false}, {1, true, false}, {2, true, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.action);
        Handle dev = open_ring(4096, 2);
        EXPECT_EQ(qor_startdma_reg(dev.get(), kStartReg, 0x5A), 0);
        EXPECT_EQ(qor_enddma_reg(dev.get(), kEndReg, 0xA5), 0);
        qor_startdma_action(dev.get(), c.action);
        for (bool expected : {c.first, c.second}) {
            // Both registers are cleared before each transfer, so a value found afterwards was
            // written by this transfer and not left by the one before.
            write_register(dev.get(), kStartReg, 0);
            write_register(dev.get(), kEndReg, 0);
            qor_start_buffers(dev.get(), 1);
            qor_wait_for_buffers(dev.get(), 1);
            EXPECT_EQ(read_register(dev.get(), kStartReg), expected ? 0x5Au : 0u);
            EXPECT_EQ(read_register(dev.get(), kEndReg), 0xA5u) << "end action defaults to always";
        }
    }
    Handle dev = open_ring(4096, 2);
    qor_enddma_action(dev.get(), 3);
    EXPECT_EQ(qor_enddma_reg(dev.get(), kEndReg, 0x77), 0);
    write_register(dev.get(), kEndReg, 0);
    // Two buffers are started but only one may arrive, which gives a moment to read the register
    // while one is still to go. Lifting the limit then lets the second one through.
    qorsim::set_source_pacing("dax0", 0, {.frame_limit = 1});
    qor_start_buffers(dev.get(), 2);
    qor_wait_for_buffers(dev.get(), 1);
    EXPECT_EQ(read_register(dev.get(), kEndReg), 0u) << "one more to go";
    qorsim::set_source_pacing("dax0", 0, {});
    qor_wait_for_buffers(dev.get(), 1);
    EXPECT_EQ(read_register(dev.get(), kEndReg), 0x77u) << "the last buffer started";
    CaptureStream err(stderr);
    // The write to a missing register fails with a negative result, and the failure is also
    // reported on stderr.
    EXPECT_LT(qor_startdma_reg(dev.get(), 0x02FF0000, 1), 0)
        << "a register the board does not have";
    EXPECT_NE(err.finish().find("write: "), std::string::npos);
}

TEST_F(TransfersTest, TimestampsIncreaseAndMatchTheBufferWaitedFor) {
    Handle dev = open_ring(4096, 4);
    qor_ref_tmstamp(dev.get(), 0);
    uint32_t ref[2] = {};
    qor_get_reftime(dev.get(), ref);
    EXPECT_NE(ref[0], 0u);
    qor_start_buffers(dev.get(), 4);
    // Seconds and microseconds are joined in 64 bits, since seconds times 1000000 would overflow
    // 32. Starting from the reference time means the first buffer must be later than it too.
    uint64_t last = static_cast<uint64_t>(ref[0]) * 1000000 + ref[1];
    for (uint32_t n = 1; n <= 4; ++n) {
        uint32_t t[2] = {};
        qor_wait_buffers_timed(dev.get(), 1, t);
        uint32_t direct[2] = {};
        // The call returns the number of the buffer whose time it gives, so matching n shows that
        // both times belong to the same buffer.
        EXPECT_EQ(qor_get_timestamp(dev.get(), direct, n), n);
        EXPECT_EQ(t[0], direct[0]);
        EXPECT_EQ(t[1], direct[1]);
        uint64_t us = static_cast<uint64_t>(t[0]) * 1000000 + t[1];
        EXPECT_GT(us, last) << n;
        last = us;
    }
}

TEST_F(TransfersTest, TimeStringShowsLocalTimeWithMicroseconds) {
    std::time_t now = std::time(nullptr);
    std::tm midnight{};
    localtime_r(&now, &midnight);
    midnight.tm_hour = 0;
    midnight.tm_min = 0;
    midnight.tm_sec = 0;
    // A value of -1 lets mktime work out whether daylight saving time applies on this day.
    midnight.tm_isdst = -1;
    // 3723 seconds after midnight are 1 hour, 2 minutes and 3 seconds, and the 5 microseconds must
    // be padded to six digits.
    uint32_t t[2] = {static_cast<uint32_t>(std::mktime(&midnight) + 3723), 5};
    EXPECT_STREQ(qor_timestring(t), "01:02:03.000005");
}

TEST_F(TransfersTest, ClosingARunningRingStopsTheBoardBeforeTheMemoryGoes) {
    // The memory is declared outside the loop, so it outlives the handle that fills it and can
    // still be read after the close. Only round 0 uses it; the later rounds pass no table.
    std::vector<std::vector<unsigned char>> mine(4, std::vector<unsigned char>(1 << 20));
    unsigned char *table[4] = {mine[0].data(), mine[1].data(), mine[2].data(), mine[3].data()};
    for (int round = 0; round < 3; ++round) {
        Handle dev(qor_open("dax", 0));
        ASSERT_TRUE(dev);
        ASSERT_EQ(
            qor_configure_ring_buffers(dev.get(), 1 << 20, 4, 0, round == 0 ? table : nullptr), 0);
        qor_set_continuous(dev.get(), 1);
        qor_start_buffers(dev.get(), 1);
        // Two buffers done in continuous mode show that the board is running when the handle is
        // closed.
        ASSERT_TRUE(eventually([&] { return qor_done_count(dev.get()) >= 2; }));
        // The handle is released first, because qor_close takes it over and the Handle must not
        // close it a second time.
        EXPECT_EQ(qor_close(dev.release()), 0);
    }
    // The byte is read after the close and again 50 milliseconds later; a transfer still running
    // could change it in between.
    unsigned char before = mine[0][12345];
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(mine[0][12345], before) << "nothing writes into caller memory after close";
}

TEST_F(TransfersTest, DummyDeviceCountsStartedBuffersProcessWide) {
    Handle dev(qor_open("dmy", 0));
    ASSERT_TRUE(dev);
    {
        CaptureStream out(stdout);
        EXPECT_EQ(qor_done_count(dev.get()), 0u);
        EXPECT_EQ(out.finish(), "DEBUG - dd_p not set for DMY_ID\n");
    }
    std::vector<unsigned char> record(4096);
    // The dummy device counts only once dd_p points to a record, so a zeroed block stands in for
    // one. It has to be in place before the ring is configured and used.
    dev->dd_p = reinterpret_cast<struct _DaxDependent *>(record.data());
    ASSERT_EQ(qor_configure_ring_buffers(dev.get(), 4096, 4, 0, nullptr), 0);
    // The counter is shared by the whole process and may already have moved, so the checks compare
    // with its value here and not with 0.
    uint32_t before = qor_done_count(dev.get());
    qor_start_buffers(dev.get(), 3);
    EXPECT_EQ(qor_done_count(dev.get()), before + 3);
    EXPECT_EQ(qor_get_todo(dev.get()), before + 3);
    EXPECT_EQ(qor_wait_for_buffers(dev.get(), 3), dev->ring_buffers[2]);
    // Unlike the process-wide counter, donecount belongs to the handle and starts at 0, so it is
    // exactly 3 here.
    EXPECT_EQ(dev->donecount, 3u);
    EXPECT_EQ(dev->last_wait_ret, 0);
    uint32_t t[2] = {};
    EXPECT_EQ(qor_get_timestamp(dev.get(), t, 42), 42u);
    EXPECT_NE(t[0], 0u);
    EXPECT_EQ(qor_get_rtimeout(dev.get()), 0);
    // On the dummy device this call returns the value passed in, where the board gives 0 for
    // success.
    EXPECT_EQ(qor_startdma_reg(dev.get(), 0x01010040, 0x5A), 0x5A);
    std::vector<unsigned char> buf(1001, 0xEE);
    EXPECT_EQ(qor_read(dev.get(), buf.data(), 1001), 1000);
    EXPECT_EQ(buf[0], 0xEE) << "the dummy device moves nothing";
    // The count is made even here too, 7 to 6, although no data moves.
    EXPECT_EQ(qor_write(dev.get(), buf.data(), 7), 6);
    // The record is declared after dev and is destroyed before it, so the pointer is cleared to
    // keep the closing handle from reaching freed memory.
    dev->dd_p = nullptr;
}

// What a null handle gives depends on the kind of result: -1 for calls that report success or
// failure, a null pointer, or 0 for counts. For qor_ring_buffer_overrun that 0 is also the answer
// for a ring that keeps up, so it cannot tell the two apart.
TEST_F(TransfersTest, NullHandlesFailQuietly) {
    EXPECT_EQ(qor_start_buffers(nullptr, 1), -1);
    EXPECT_EQ(qor_wait_for_buffers(nullptr, 1), nullptr);
    EXPECT_EQ(qor_done_count(nullptr), 0u);
    EXPECT_EQ(qor_set_timeout_action(nullptr, 1), -1);
    EXPECT_EQ(qor_get_goodbits(nullptr), 0u);
    EXPECT_EQ(qor_read(nullptr, nullptr, 10), -1);
    EXPECT_EQ(qor_ring_buffer_overrun(nullptr), 0);
}

} // namespace
