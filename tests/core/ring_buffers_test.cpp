// Setting up, changing and tearing down DMA rings, on the virtual board and the dummy device:
// where each buffer lies, that the board's data lands there, and what bad input leaves behind.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "abi/driver_abi.h"
#include "libqor.h"
#include "sim/qorsim.h"
#include "support/capture.h"
#include "support/dma_helpers.h"
#include "support/trace_reader.h"
#include "support/virtual_board.h"

namespace {

class RingBuffersTest : public VirtualBoardTest {
  protected:
    Handle open_board() {
        Handle dev(qor_open("dax", 0));
        // An ASSERT cannot be used in a function that returns a value, so a failed open is
        // recorded here and the test goes on with an empty handle.
        EXPECT_TRUE(dev);
        return dev;
    }
    // Fills n buffers and waits for all of them.
    static void fill(QorDev *dev, int n) {
        // The timeout is set before the wait so that it governs it; a board that stalls then shows
        // as a nonzero last_wait_ret.
        qor_set_rtimeout(dev, 10000);
        qor_start_buffers(dev, static_cast<uint32_t>(n));
        qor_wait_for_buffers(dev, n);
        // A failed ASSERT returns from fill only. The calling test carries on, so its data checks
        // still run and may fail as well.
        ASSERT_EQ(dev->last_wait_ret, 0);
    }
};

TEST_F(RingBuffersTest, BuffersLieWhereTheLayoutPutsThemAndReceiveTheirData) {
    // 1000 bytes round up to 4096, or stay 1000 when the granularity is 0. A header before the
    // data is rounded up by itself: 100 becomes 4096, so a buffer spans 8192 and its data starts
    // 4096 in. A header after the data shares the rounding: 1000 + 100 is 1100, which still fits
    // in 4096.
    struct {
        const char *what;
        uint32_t granularity;
        int bufsize, numbufs, header, header_before;
        bool block;
        uint32_t fullbufsize;
        size_t first_offset; // of buffer 0 from the block's start
    } cases[] = {
        {"granularity 4096", 4096, 1000, 4, 0, 0, false, 4096, 0},
        {"no granularity", 0, 1000, 4, 0, 0, false, 1000, 0},
        {"header before", 4096, 1000, 2, 100, 1, true, 8192, 4096},
        {"header after", 4096, 1000, 2, 100, 0, true, 4096, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Handle dev = open_board();
        // The granularity has to be set before the ring is configured, because that call works out
        // the layout.
        qor_set_buffer_granularity(dev.get(), c.granularity);
        int rc = c.block ? qor_configure_block_buffers(dev.get(), c.bufsize, c.numbufs, 0, c.header,
                                                       c.header_before)
                         : qor_configure_ring_buffers(dev.get(), c.bufsize, c.numbufs, 0, nullptr);
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(dev->fullbufsize, c.fullbufsize);
        EXPECT_EQ(dev->totalsize, c.fullbufsize * static_cast<uint32_t>(c.numbufs));
        EXPECT_EQ(dev->ring_buffers_configured, 1u);
        EXPECT_EQ(dev->ring_buffers_allocated, 1u);
        // The distance from one buffer to the next is fullbufsize. With the header before the
        // data, buffer 1 starts at 4096 + 8192 = 12288.
        for (int i = 0; i < c.numbufs; ++i)
            EXPECT_EQ(dev->ring_buffers[i] - dev->base_buffer,
                      static_cast<ptrdiff_t>(c.first_offset + i * c.fullbufsize));
        // The board numbers the buffers it fills from 1, so slot i must hold buffer i + 1.
        fill(dev.get(), c.numbufs);
        for (int i = 0; i < c.numbufs; ++i)
            EXPECT_TRUE(holds_buffer(dev->ring_buffers[i], static_cast<uint32_t>(i + 1), 1000))
                << i;
        if (c.header_before) {
            // Memory from the library is expected to read 0xA5 until something writes to it, so
            // the value shows that the header space was left alone.
            EXPECT_EQ(dev->base_buffer[0], 0xA5) << "the header is not written";
        }
    }
}

TEST_F(RingBuffersTest, FourBuffersOfAThousandBytesSpanSixteenKilobytes) {
    Handle dev = open_board();
    // Each 1000-byte buffer takes 4096 bytes, so four take 16384 and the last starts at 3 * 4096 =
    // 12288. The size of a slot counts the rounded bytes, and an index without a buffer gives 0,
    // not an error.
    ASSERT_EQ(qor_configure_ring_buffers(dev.get(), 1000, 4, 0, nullptr), 0);
    EXPECT_EQ(dev->totalsize, 16384u);
    EXPECT_EQ(dev->ring_buffers[3] - dev->base_buffer, 12288);
    EXPECT_EQ(qor_get_total_bufsize(dev.get(), 1000, 0), 4096u);
    EXPECT_EQ(qor_allocated_size(dev.get(), 3), 4096);
    EXPECT_EQ(qor_allocated_size(dev.get(), 4), 0);
    EXPECT_EQ(qor_allocated_size(dev.get(), -1), 0);
}

// A refused ring sends nothing to the board, takes no memory and stores nothing in the handle:
// a bad count left in the record would send the next wait or slot lookup far outside the slot
// table. Each report ends with the system error on its own line.
TEST_F(RingBuffersTest, BadRingsAreRefusedBeforeAnythingIsStoredOrSent) {
    // Each row breaks one rule, and the last one exceeds the maximum of 4 set in the loop. That
    // case reports two lines, the second telling the caller how to raise the limit.
    struct {
        const char *what;
        int bufsize, numbufs;
        const char *report;
    } cases[] = {
        {"odd size", 1001, 4,
         "qor_configure_ring_buffers: bufsize must be an even number of bytes: Invalid argument\n"},
        {"negative size", -2, 4,
         "qor_configure_ring_buffers: bufsize must not be negative: Invalid argument\n"},
        {"no buffers", 4096, 0,
         "qor_configure_ring_buffers: number of bufs must be at least 1: Invalid argument\n"},
        {"negative count", 4096, -1,
         "qor_configure_ring_buffers: number of bufs must be at least 1: Invalid argument\n"},
        {"beyond the maximum", 4096, 5,
         "qor_configure_ring_buffers: number of bufs exceeds maximum: Invalid argument\n"
         "use qor_set_max_buffers to increase max: Invalid argument\n"},
    };
    std::string trace = path("trace");
    ScopedEnv t("QORSIM_TRACE", trace.c_str());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Handle dev = open_board();
        ASSERT_EQ(qor_set_max_buffers(dev.get(), 4), 0);
        // Opening the board and setting the maximum have already put commands in the trace. Their
        // number is taken here so that they can be cut off the front, leaving only what the
        // refused call sent.
        size_t before = read_trace(trace).size();
        CaptureStream err(stderr);
        // Cleared so that the EINVAL checked below can only come from this call.
        errno = 0;
        EXPECT_EQ(qor_configure_ring_buffers(dev.get(), c.bufsize, c.numbufs, 0, nullptr), -1);
        EXPECT_EQ(errno, EINVAL);
        EXPECT_EQ(err.finish(), c.report);
        std::vector<TracedCommand> sent = read_trace(trace);
        sent.erase(sent.begin(), sent.begin() + static_cast<ptrdiff_t>(before));
        for (const TracedCommand &cmd : sent)
            EXPECT_NE(cmd.code, qor::abi::QOR_CMD_SET_NUM_BUFFERS) << "nothing set up on the board";
        EXPECT_EQ(dev->ring_buffer_numbufs, 0u);
        EXPECT_EQ(dev->ring_buffers_configured, 0u);
        EXPECT_EQ(dev->base_buffer, nullptr);
        // With the handle still empty, the calls that depend on the ring must give null or 0 and
        // not work from the refused count.
        EXPECT_EQ(qor_wait_for_buffers(dev.get(), 1), nullptr);
        EXPECT_EQ(qor_allocated_size(dev.get(), 5), 0);
        EXPECT_EQ(qor_next_writebuf(dev.get()), nullptr);
    }
}

TEST_F(RingBuffersTest, MaximumRingSizeIsTheDriversAndTheSlotTables) {
    Handle dev = open_board();
    ASSERT_EQ(qor_set_max_buffers(dev.get(), 4), 0);
    EXPECT_EQ(qor_get_max_buffers(dev.get()), 4);
    // The maximum itself is allowed: four buffers pass where a fifth is refused.
    EXPECT_EQ(qor_configure_ring_buffers(dev.get(), 4096, 4, 0, nullptr), 0);
    EXPECT_LT(qor_set_max_buffers(dev.get(), 4096), 0) << "beyond the handle's slot table";
}

TEST_F(RingBuffersTest, AddedBufferTakesTheFreedSlotAndReceivesData) {
    Handle dev = open_board();
    ASSERT_EQ(qor_configure_ring_buffers(dev.get(), 4096, 4, 0, nullptr), 0);
    EXPECT_EQ(qor_disable_ring_buffer(dev.get(), 1), 0);
    EXPECT_EQ(dev->ring_buffers[1], nullptr);
    EXPECT_EQ(qor_disable_ring_buffer(dev.get(), 1), 0) << "a free slot releases as a no-op";
    // The return value is the slot taken: the lowest free one, which is 1, and not a new one at
    // the end.
    EXPECT_EQ(qor_add_ring_buffer(dev.get(), 4096, 0, nullptr), 1);
    // Freeing slot 1 did not lower the count, and adding a buffer raises it from 4 to 5 even
    // though the buffer went into an old slot.
    EXPECT_EQ(dev->ring_buffer_numbufs, 5u);
    EXPECT_EQ(qor_get_numbufs(dev.get()), 5);
    EXPECT_EQ(dev->rb_control[1].owned, 1);
    EXPECT_EQ(dev->rb_control[1].allocated_size, 4096);
    // The driver's ring is five slots now; slot 4 was never registered, so stop at four.
    fill(dev.get(), 4);
    EXPECT_TRUE(holds_buffer(dev->ring_buffers[1], 2, 4096));
}

// Under AddressSanitizer the first buffer would be reported as leaked if the slot kept it.
TEST_F(RingBuffersTest, ReconfiguredSlotLetsGoOfTheLibrarysBuffer) {
    Handle dev = open_board();
    ASSERT_EQ(qor_configure_ring_buffers(dev.get(), 4096, 2, 0, nullptr), 0);
    // Slot 0 starts out inside the block shared by the ring. This call gives it 8192 bytes of its
    // own, and the next must let those go when it puts 4096 in their place.
    ASSERT_EQ(qor_configure_ring_buffer(dev.get(), 0, 8192, 0, nullptr), 0);
    ASSERT_EQ(qor_configure_ring_buffer(dev.get(), 0, 4096, 0, nullptr), 0);
    EXPECT_EQ(dev->rb_control[0].owned, 1);
    fill(dev.get(), 2);
    EXPECT_TRUE(holds_buffer(dev->ring_buffers[0], 1, 4096));
}

// A running one-slot ring of a megabyte, its buffer the library's own, the board writing into
// it over and over.
class KeptMemoryTest : public RingBuffersTest {
  protected:
    static constexpr int kSize = 1 << 20;
    Handle running_slot() {
        Handle dev = open_board();
        // The expected 0 is the slot number, as the handle is new and slot 0 is free.
        EXPECT_EQ(qor_add_ring_buffer(dev.get(), kSize, 0, nullptr), 0);
        // Continuous mode must be on before the start; otherwise the count of 1 would end the
        // transfer after one buffer. The handle is returned only once the board is seen to be
        // writing.
        qor_set_continuous(dev.get(), 1);
        qor_start_buffers(dev.get(), 1);
        EXPECT_TRUE(board_moves_on(dev.get()));
        return dev;
    }
    // The board completes two more buffers.
    static bool board_moves_on(QorDev *dev) {
        // One completion may belong to a buffer already under way when the count was read. The
        // second must have been filled afterwards, which proves that the board is still running.
        uint32_t seen = qor_done_count(dev);
        return eventually([&] { return qor_done_count(dev) >= seen + 2; });
    }
};

// When the driver refuses to let go of a slot, it may still be writing there: the memory must
// not go back to the heap, where the next allocation would receive the board's data. Under
// AddressSanitizer the board's writes and the reads below would report a freed buffer.
TEST_F(KeptMemoryTest, ReleaseTheDriverRefusedKeepsTheBuffer) {
    Handle dev = running_slot();
    // The pointer is saved first, because the slot is emptied even when the driver refuses. After
    // that the library has no record of the memory and the test has to free it itself.
    unsigned char *kept = dev->ring_buffers[0];
    // The fault makes the driver refuse one release command, so the board keeps the buffer and
    // goes on writing to it.
    qorsim::inject_fault({.code = qor::abi::QOR_CMD_FREE_BUFFER, .mode = qorsim::FaultMode::Once});
    CaptureStream err(stderr);
    EXPECT_LT(qor_disable_ring_buffer(dev.get(), 0), 0) << "a refused release is a failure";
    EXPECT_NE(err.finish().find("the driver did not release buffer 0; its memory is kept: "),
              std::string::npos);
    EXPECT_EQ(dev->ring_buffers[0], nullptr);
    EXPECT_TRUE(board_moves_on(dev.get())) << "the board never heard of the release";
    qor_close_device(dev.get());
    qor_free(kept); // the channel is closed: nothing writes there any more
}

TEST_F(KeptMemoryTest, ReplacementTheDriverRefusedKeepsTheOldBuffer) {
    Handle dev = running_slot();
    unsigned char *old = dev->ring_buffers[0];
    // Only the command that hands over the new buffer fails. The slot then points to the new
    // memory while the board still writes to the old.
    qorsim::inject_fault({.code = qor::abi::QOR_CMD_SET_BUFFER, .mode = qorsim::FaultMode::Once});
    CaptureStream err(stderr);
    EXPECT_EQ(qor_configure_ring_buffer(dev.get(), 0, kSize, 0, nullptr), -1);
    EXPECT_NE(err.finish().find("the driver did not take buffer 0"), std::string::npos);
    unsigned char *fresh = dev->ring_buffers[0];
    EXPECT_NE(fresh, old);
    EXPECT_TRUE(board_moves_on(dev.get()));
    EXPECT_EQ(fresh[0], 0xA5) << "the board was never given the new buffer";
    // The board has completed two more buffers by now, so had it been given this one, the fill
    // value would be gone. The second probe, at 1048576 - 4096 = 1044480, looks near the end as
    // well as at the start.
    EXPECT_EQ(fresh[kSize - 4096], 0xA5);
    // The slot must be released before the old buffer is freed: until the driver lets go, the
    // board may still write there.
    EXPECT_EQ(qor_disable_ring_buffer(dev.get(), 0), 0) << "frees the new buffer";
    qor_free(old); // released with the slot: nothing writes there any more
}

TEST_F(RingBuffersTest, SlotIndexOutsideTheTableIsRefused) {
    Handle dev = open_board();
    // The valid indexes run from 0 to 2047, so these are the nearest values outside on either
    // side.
    for (int index : {2048, -1}) {
        CaptureStream err(stderr);
        EXPECT_EQ(qor_configure_ring_buffer(dev.get(), index, 4096, 0, nullptr), -1);
        EXPECT_EQ(err.finish(), "invalid buffer index " + std::to_string(index) +
                                    " < 0 or >= MAX_DMA_BUFFERS (2048)\n");
    }
}

TEST_F(RingBuffersTest, TeardownLeavesTheDriverARingOfOne) {
    Handle dev = open_board();
    ASSERT_EQ(qor_configure_ring_buffers(dev.get(), 4096, 4, 0, nullptr), 0);
    EXPECT_EQ(qor_get_numbufs(dev.get()), 4);
    EXPECT_EQ(qor_disable_ring_buffers(dev.get()), 0);
    // The driver's count goes back to 1 while the handle's own goes to 0. The pointers are cleared
    // as well, so nothing in the handle refers to the released block.
    EXPECT_EQ(qor_get_numbufs(dev.get()), 1);
    EXPECT_EQ(dev->ring_buffers_configured, 0u);
    EXPECT_EQ(dev->ring_buffers_allocated, 0u);
    EXPECT_EQ(dev->base_buffer, nullptr);
    EXPECT_EQ(dev->ring_buffer_numbufs, 0u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(dev->ring_buffers[i], nullptr);
}

TEST_F(RingBuffersTest, DummyDeviceTakesAFullRing) {
    Handle dev(qor_open("dmy", 0));
    ASSERT_TRUE(dev);
    EXPECT_EQ(qor_get_max_buffers(dev.get()), 2048);
    ASSERT_EQ(qor_configure_ring_buffers(dev.get(), 1024, 2048, 0, nullptr), 0);
    // 1024 bytes round up to 4096 here too, which puts the last of the 2048 slots at 2047 * 4096 =
    // 8384512.
    EXPECT_EQ(dev->ring_buffers[2047] - dev->base_buffer, 2047 * 4096);
    EXPECT_EQ(qor_get_kernel_buffers(dev.get()), 0);
    EXPECT_EQ(qor_set_kernel_buffers(dev.get(), 6), 6);
    EXPECT_EQ(qor_reserve_kernel_mem(dev.get(), 4096), nullptr);
    CaptureStream err(stderr);
    // One more than the slot table holds. The capture keeps the report out of the test output, and
    // its text is not compared.
    EXPECT_EQ(qor_configure_ring_buffers(dev.get(), 1024, 2049, 0, nullptr), -1);
    err.finish();
}

TEST_F(RingBuffersTest, CallerMemoryIsUsedAsItIsAndNeverFreed) {
    Handle dev = open_board();
    std::vector<std::vector<unsigned char>> mine(3, std::vector<unsigned char>(2000));
    unsigned char *table[3] = {mine[0].data(), mine[1].data(), mine[2].data()};
    ASSERT_EQ(qor_configure_ring_buffers(dev.get(), 2000, 3, 0, table), 0);
    // Zero here and in owned marks the memory as the caller's. If either were set, the teardown
    // would free storage that belongs to the vectors.
    EXPECT_EQ(dev->ring_buffers_allocated, 0u);
    EXPECT_EQ(dev->rb_control[0].owned, 0);
    EXPECT_EQ(dev->ring_buffers[2], mine[2].data());
    fill(dev.get(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(holds_buffer(mine[i].data(), static_cast<uint32_t>(i + 1), 2000));

    // The 100-byte header and the 4000 bytes of data each round up to 4096, so a buffer takes 8192
    // and three take 24576. The zero fill lets the last check see any write to the header space.
    std::vector<unsigned char> block(3 * 8192, 0);
    // The ring is replaced without a teardown in between. The library owns no block in this case,
    // so base_buffer must stay null although the slots point into one.
    ASSERT_EQ(qor_configure_block_buffers_mem(dev.get(), 4000, 3, 0, 100, 1, block.data()), 0);
    EXPECT_EQ(dev->base_buffer, nullptr);
    EXPECT_EQ(dev->ring_buffers[0], block.data() + 4096);
    EXPECT_EQ(dev->ring_buffers[2], block.data() + 2 * 8192 + 4096);
    fill(dev.get(), 3);
    // Buffer 1 has its data at 8192 + 4096 = 12288. The numbering has started again at 1 for this
    // fill, so it holds buffer 2.
    EXPECT_TRUE(holds_buffer(block.data() + 8192 + 4096, 2, 4000));
    EXPECT_EQ(block[8192], 0) << "the header space stays untouched";
}

TEST_F(RingBuffersTest, DriverSuppliedMemoryHoldsTheRing) {
    Handle dev = open_board();
    EXPECT_EQ(qor_set_mmap_buffers(dev.get(), 1), 0);
    // The getter answers 2, not the 1 that was just passed in.
    EXPECT_EQ(qor_get_mmap_buffers(dev.get()), 2);
    EXPECT_EQ(qor_get_persistent_buffers(dev.get()), 0);
    // Granularity 0 would pack the buffers 3000 bytes apart. As it is raised to 4096, buffer 2
    // lies at 2 * 4096 = 8192.
    qor_set_buffer_granularity(dev.get(), 0);
    ASSERT_EQ(qor_configure_ring_buffers(dev.get(), 3000, 3, 0, nullptr), 0);
    EXPECT_EQ(dev->buffer_granularity, 4096u) << "raised for page-aligned driver memory";
    EXPECT_EQ(dev->mmap_buffers, 1u);
    // The block comes from the driver, so it must not count as allocated by the library even
    // though base_buffer is set.
    EXPECT_EQ(dev->ring_buffers_allocated, 0u);
    ASSERT_NE(dev->base_buffer, nullptr);
    EXPECT_EQ(qor_map_dmamem(dev.get()), dev->base_buffer);
    EXPECT_EQ(dev->ring_buffers[2], dev->base_buffer + 8192);
    // Read before the first transfer: memory from the driver is expected to start as 0x5A, which
    // tells it apart from the 0xA5 of the library's own buffers.
    EXPECT_EQ(dev->base_buffer[4096], 0x5A);
    fill(dev.get(), 3);
    EXPECT_TRUE(holds_buffer(dev->ring_buffers[2], 3, 3000));
    // A single buffer cannot be added while the driver supplies the memory, and a table of the
    // caller's buffers is refused below for the same mode.
    EXPECT_EQ(qor_add_ring_buffer(dev.get(), 4096, 0, nullptr), -1);

    std::vector<unsigned char> mine(4096);
    unsigned char *table[1] = {mine.data()};
    CaptureStream err(stderr);
    EXPECT_EQ(qor_configure_ring_buffers(dev.get(), 4096, 1, 0, table), -1);
    EXPECT_NE(err.finish().find("can't pass in user pointer when using mmap kernel buffers"),
              std::string::npos);
    EXPECT_EQ(qor_disable_ring_buffers(dev.get()), 0);
    EXPECT_NE(qor_reserve_kernel_mem(dev.get(), 4096), nullptr);
    EXPECT_EQ(qor_set_persistent_buffers(dev.get(), 1), 0);
    EXPECT_EQ(qor_get_kernel_buffers(dev.get()), 6);
    EXPECT_EQ(qor_unmap_dmamem(dev.get()), 0);
}

TEST_F(RingBuffersTest, ResizedSlotTransfersItsNewSize) {
    Handle dev = open_board();
    ASSERT_EQ(qor_configure_ring_buffers(dev.get(), 4096, 2, 0, nullptr), 0);
    // A marker in the whole buffer, so that the first byte past the new size, at index 1000, shows
    // whether the board wrote too far.
    std::memset(dev->ring_buffers[0], 0xEE, 4096);
    EXPECT_EQ(qor_set_buffer_size(dev.get(), 0, 1000, 0), 0);
    EXPECT_EQ(dev->rb_control[0].size, 1000);
    fill(dev.get(), 1);
    EXPECT_TRUE(holds_buffer(dev->ring_buffers[0], 1, 1000));
    EXPECT_EQ(dev->ring_buffers[0][1000], 0xEE);

    // 4097 is one byte more than slot 0 has. Slot 7 is inside the table but holds no buffer, and
    // 5000 is outside the table; both get the same report, so the index has to be checked before
    // the slot is looked up.
    struct {
        uint32_t index, size;
        const char *report;
    } refused[] = {{0, 4097, "Attempt to set size greater than allocated"},
                   {7, 100, "Attempt to set size on unallocated buffer"},
                   {5000, 100, "Attempt to set size on unallocated buffer"}};
    for (const auto &r : refused) {
        CaptureStream err(stderr);
        EXPECT_EQ(qor_set_buffer_size(dev.get(), r.index, r.size, 0), -1);
        EXPECT_NE(err.finish().find(r.report), std::string::npos) << r.index;
    }
    // Unlike qor_set_buffer_size, this call accepts slot 7 although it has no buffer.
    EXPECT_EQ(qor_set_sgbuf(dev.get(), 7, 100, 0), 0);
}

TEST_F(RingBuffersTest, WriteBuffersAreHandedOutInTurn) {
    Handle dev = open_board();
    EXPECT_EQ(qor_next_writebuf(dev.get()), nullptr) << "no ring, no buffer";
    ASSERT_EQ(qor_configure_ring_buffers(dev.get(), 4096, 3, 1, nullptr), 0);
    EXPECT_EQ(qor_buffer_addresses(dev.get()), dev->ring_buffers);
    // Two rounds over three slots show that the turn goes from slot 2 back to slot 0.
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(qor_next_writebuf(dev.get()), dev->ring_buffers[i]);
    // Six calls have brought the turn back to slot 0. The index form shares that turn and also
    // moves it on, so the second call gives 1.
    EXPECT_EQ(qor_next_writebuf_index(dev.get()), 0u);
    EXPECT_EQ(qor_next_writebuf_index(dev.get()), 1u);
}

TEST_F(RingBuffersTest, UmemLockMethodChangesOnlyWithoutARing) {
    Handle dev = open_board();
    EXPECT_EQ(qor_use_umem_lock(dev.get(), 2), 0);
    EXPECT_EQ(qor_get_umem_lock(dev.get()), 2);
    ASSERT_EQ(qor_configure_ring_buffers(dev.get(), 4096, 2, 0, nullptr), 0);
    CaptureStream out(stdout);
    EXPECT_EQ(qor_use_umem_lock(dev.get(), 1), 1);
    EXPECT_EQ(out.finish(), "Can't change umem lock method when ring buffers active");
    // The return value of 1 is also the method that was asked for, so reading the setting back is
    // what shows that it stayed at 2.
    EXPECT_EQ(qor_get_umem_lock(dev.get()), 2);
}

TEST_F(RingBuffersTest, ScatterGatherListIsHandedToTheDriver) {
    Handle dev = open_board();
    uint32_t list[8] = {};
    EXPECT_EQ(qor_set_sglist(dev.get(), 3, list, 8), 0);
    CaptureStream err(stderr);
    EXPECT_EQ(qor_dump_sglist(dev.get(), 3), 0);
    EXPECT_NE(err.finish().find("slot 3 scatter-gather list"), std::string::npos);
    // 2048 is the first index past the slot table.
    EXPECT_LT(qor_set_sglist(dev.get(), 2048, list, 8), 0);
}

TEST_F(RingBuffersTest, NullHandleIsReported) {
    CaptureStream err(stderr);
    EXPECT_EQ(qor_configure_ring_buffers(nullptr, 4096, 2, 0, nullptr), -1);
    EXPECT_NE(err.finish().find("Invalid qor handle: "), std::string::npos);
    EXPECT_EQ(qor_add_ring_buffer(nullptr, 4096, 0, nullptr), -1);
    // Tearing down without a handle counts as success, while the calls that set up a ring fail
    // with -1.
    EXPECT_EQ(qor_disable_ring_buffers(nullptr), 0);
    EXPECT_EQ(qor_buffer_addresses(nullptr), nullptr);
}

} // namespace
