// The virtual board's DMA engine and event source as models, driven directly: the pattern
// check catches what it must, memory handed back is never written again, and event waits end
// the way the driver's callers rely on.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "abi/driver_abi.h"
#include "sim/counting_source.h"
#include "sim/dma_engine.h"
#include "sim/event_source.h"
#include "support/dma_helpers.h"

namespace {

using namespace qorsim;
using namespace std::chrono_literals;

TEST(CountingPatternTest, AnyWrongByteIsFound) {
    CountingSource source;
    std::vector<uint8_t> buf(1002);
    source.fill(7, 0, buf.data(), buf.size());
    EXPECT_EQ(counting_mismatch(7, buf.data(), buf.size()), buf.size());
    EXPECT_EQ(counting_mismatch(8, buf.data(), buf.size()), 0u) << "another buffer's number";
    for (size_t at : {size_t{1}, size_t{4}, size_t{500}, size_t{1001}}) {
        std::vector<uint8_t> bad = buf;
        bad[at] ^= 0x40;
        EXPECT_EQ(counting_mismatch(7, bad.data(), bad.size()), at);
    }
    std::vector<uint8_t> pieces(1002);
    source.fill(7, 0, pieces.data(), 512);
    source.fill(7, 512, pieces.data() + 512, 490);
    EXPECT_EQ(pieces, buf) << "a frame filled in pieces is the same frame";
}

// The counting pattern, with a gate that can hold the board thread inside the fill of one
// buffer, its lock dropped and its transfer in progress, as a long DMA in flight would be.
class GatedSource final : public DataSource {
  public:
    // The first fill of buffer `number` waits at the gate before it writes.
    void close_for(uint32_t number) {
        std::lock_guard lk(mutex_);
        gated_ = number;
        open_ = false;
    }
    bool holding() {
        std::lock_guard lk(mutex_);
        return holding_;
    }
    void open() {
        {
            std::lock_guard lk(mutex_);
            open_ = true;
        }
        cv_.notify_all();
    }

    void fill(uint32_t number, size_t offset, uint8_t *dst, size_t size) override {
        {
            std::unique_lock lk(mutex_);
            if (number == gated_ && !open_) {
                holding_ = true;
                cv_.wait(lk, [&] { return open_; });
                holding_ = false;
            }
        }
        counting_.fill(number, offset, dst, size);
    }
    uint32_t line_width(size_t frame_bytes) const override {
        return counting_.line_width(frame_bytes);
    }

  private:
    CountingSource counting_;
    std::mutex mutex_;
    std::condition_variable cv_;
    uint32_t gated_ = 0;
    bool open_ = true;
    bool holding_ = false;
};

class EngineTest : public ::testing::Test {
  protected:
    GatedSource source;
    RecordingSink sink;
    std::atomic<int> events{0};
    DmaEngine engine{{.write_register = [](uint32_t, uint32_t) { return true; },
                      .raise_event = [this](uint32_t) { ++events; }},
                     source,
                     sink};

    // Closes the engine when a test body ends, however it ends, so that the board thread is
    // gone before the memory declared ahead of this guard; the gate opens first, or closing
    // would wait for a board thread held at it.
    struct Closer {
        EngineTest &test;
        ~Closer() {
            test.source.open();
            test.engine.shutdown();
        }
    };

    static bool holds(const std::vector<uint8_t> &m, uint32_t number) {
        return counting_mismatch(number, m.data(), m.size()) == m.size();
    }

    void put(uint32_t slot, std::vector<uint8_t> &memory, bool output = false) {
        qor::abi::BufferDescriptor d{.address = reinterpret_cast<uintptr_t>(memory.data()),
                                     .index = slot,
                                     .size = static_cast<uint32_t>(memory.size()),
                                     .write_flag = output,
                                     .reserved = 0};
        ASSERT_EQ(engine.register_buffer(d), 0);
    }

    // The board has completed at least n buffers.
    bool done_reaches(uint32_t n) {
        return eventually([&] { return engine.transfers().done_count() >= n; }, 30s);
    }

    // At least n callers are asleep in the engine's wait.
    bool waiters_blocked(uint32_t n) {
        return eventually([&] { return engine.waits().blocked_waiters() >= n; }, 30s);
    }
};

// A slot released while the board thread is writing into it: the release waits until the board
// thread has let go, and from then on nothing the engine does touches that memory, however long
// it keeps running on the ring.
TEST_F(EngineTest, ReleasedMemoryIsNeverWrittenAgain) {
    constexpr uint8_t kSentinel = 0xE7;
    auto a = std::make_unique<std::vector<uint8_t>>(1 << 20);
    std::vector<uint8_t> b(1 << 20), c(1 << 20);
    Closer closer{*this};
    ASSERT_EQ(engine.set_ring_size(2), 0);
    put(0, *a);
    put(1, b);
    source.close_for(3); // buffer 3 goes to slot 0 again
    engine.transfers().set_continuous(true);
    engine.transfers().start(1);
    ASSERT_TRUE(eventually([&] { return source.holding(); }, 30s));

    std::atomic<bool> returned{false};
    bool held_buffer_3 = false, sentinel_set = false;
    std::thread releaser([&] {
        EXPECT_EQ(engine.release_buffer(0), 0);
        returned = true;
        held_buffer_3 = counting_mismatch(3, a->data(), 4096) == 4096;
        std::memset(a->data(), kSentinel, a->size());
        sentinel_set = true;
    });
    EXPECT_TRUE(eventually([&] { return engine.transfers().holds() == 1 || returned; }, 30s));
    EXPECT_FALSE(returned) << "the release returned while the board thread was inside the slot";
    source.open();
    releaser.join();
    ASSERT_TRUE(sentinel_set);
    EXPECT_TRUE(held_buffer_3) << "the piece in flight lands before the release returns";
    auto intact = [&] { return std::ranges::all_of(*a, [](uint8_t v) { return v == kSentinel; }); };
    EXPECT_TRUE(intact()) << "written after the release returned";

    uint32_t done = engine.transfers().done_count();
    put(0, c);
    ASSERT_TRUE(done_reaches(done + 4)) << "the ring runs on with the slot's new memory";
    EXPECT_TRUE(intact());
    a.reset(); // from here a stray write is a use after free
    EXPECT_TRUE(done_reaches(done + 6));
}

// Releases land anywhere in a transfer, and the memory is freed at once; a write after the
// release would be a use after free.
TEST_F(EngineTest, SlotsReleasedWhileTransfersRunCanBeFreedAtOnce) {
    Closer closer{*this};
    ASSERT_EQ(engine.set_ring_size(2), 0);
    for (uint32_t round = 0; round < 20; ++round) {
        auto a = std::make_unique<std::vector<uint8_t>>(1 << 20);
        auto b = std::make_unique<std::vector<uint8_t>>(1 << 20);
        put(0, *a);
        put(1, *b);
        uint32_t done = engine.transfers().done_count();
        engine.transfers().set_continuous(true);
        engine.transfers().start(1);
        EXPECT_TRUE(done_reaches(done + 1 + round % 3));
        EXPECT_EQ(engine.release_buffer(round % 2), 0);
        (round % 2 ? b : a).reset();
        EXPECT_EQ(engine.release_buffer(1 - round % 2), 0);
        (round % 2 ? a : b).reset();
        engine.transfers().set_continuous(false);
    }
}

TEST_F(EngineTest, WaitAnswersTheTargetAndCountsOnlyCompletedWaits) {
    std::vector<uint8_t> m0(4096), m1(4096);
    ASSERT_EQ(engine.set_ring_size(2), 0);
    put(0, m0);
    put(1, m1);
    engine.transfers().start(2);
    EXPECT_EQ(engine.waits().wait(1), 1u) << "even when buffer 2 is done too";
    EXPECT_EQ(engine.waits().wait_status(), kWaitDone);
    engine.waits().set_read_timeout(20);
    EXPECT_EQ(engine.waits().wait(3), 2u);
    EXPECT_EQ(engine.waits().wait_status(), kWaitTimedOut);
    EXPECT_EQ(engine.waits().timeouts(), 1u);
    EXPECT_EQ(engine.transfers().overflow(), 0u);
    EXPECT_TRUE(holds(m1, 2));
    EXPECT_EQ(events, 4) << "end of DMA and buffer done, twice";
}

TEST_F(EngineTest, OutputBuffersReachTheSink) {
    std::vector<uint8_t> out(3000);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<uint8_t>(i);
    ASSERT_EQ(engine.set_ring_size(1), 0);
    put(0, out, true);
    engine.transfers().start(1);
    EXPECT_EQ(engine.waits().wait(1), 1u);
    auto sent = sink.buffers();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], out);
}

TEST_F(EngineTest, WakeupReleasesEveryWaiterOfTheChannel) {
    ASSERT_EQ(engine.set_ring_size(1), 0);
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            EXPECT_EQ(engine.waits().wait(1), 0u);
            ++released;
        });
    EXPECT_TRUE(waiters_blocked(3)) << "every waiter asleep before the wake-up";
    engine.waits().wakeup();
    for (auto &t : waiters)
        t.join();
    EXPECT_EQ(released, 3);
    EXPECT_EQ(engine.waits().wait_status(), kWaitWokenUp);
    EXPECT_EQ(engine.waits().had_wakeup(), 1u);
}

// A wait is for a buffer of the ring as it was: sizing the ring anew or releasing it ends the
// wait, not completed and not taken for a user wake-up.
TEST_F(EngineTest, RingSizedAnewOrReleasedEndsEveryWait) {
    for (bool release : {false, true}) {
        SCOPED_TRACE(release ? "released" : "sized anew");
        ASSERT_EQ(engine.set_ring_size(2), 0);
        std::thread waiter([&] { EXPECT_EQ(engine.waits().wait(1), 0u); });
        EXPECT_TRUE(waiters_blocked(1));
        if (release)
            EXPECT_EQ(engine.release_board_memory(), 0);
        else
            EXPECT_EQ(engine.set_ring_size(1), 0);
        waiter.join();
        EXPECT_EQ(engine.waits().wait_status(), kWaitRingGone);
        EXPECT_EQ(engine.waits().had_wakeup(), 0u);
    }
}

TEST_F(EngineTest, ShutdownReleasesWaitersAndLaterCallsReturnAtOnce) {
    ASSERT_EQ(engine.set_ring_size(1), 0);
    std::thread waiter([&] { EXPECT_EQ(engine.waits().wait(1), 0u); });
    EXPECT_TRUE(waiters_blocked(1)) << "the waiter asleep before the channel closes";
    engine.shutdown();
    waiter.join();
    EXPECT_EQ(engine.waits().wait_status(), kWaitWokenUp);
    EXPECT_EQ(engine.waits().wait(5), 0u);
}

TEST(EventSourceTest, WaitsEndByOccurrenceOrDisable) {
    EventSource events;
    EXPECT_EQ(events.wait(3, false), qor::abi::kStatusInterrupted) << "not enabled: no blocking";
    EXPECT_EQ(events.enable(3), 0);
    events.raise(3);
    events.raise(3);
    EXPECT_EQ(events.wait(3, false), 0);
    EXPECT_EQ(events.reset_counter(3), 0) << "the second occurrence is dropped";
    std::thread waiter([&] { EXPECT_EQ(events.wait(3, false), qor::abi::kStatusInterrupted); });
    EXPECT_TRUE(eventually([&] { return events.blocked_waiters() >= 1; }, 30s))
        << "the waiter asleep before the type is disabled";
    EXPECT_EQ(events.disable(3), 0);
    waiter.join();
    EXPECT_EQ(events.enable(20), qor::abi::kStatusInvalid);
}

TEST(EventSourceTest, ContinuousEnableCountsEveryOccurrenceAndOneShotHoldsOne) {
    EventSource events;
    EXPECT_EQ(events.enable(0x01000002), 0);
    for (int i = 0; i < 3; ++i)
        events.raise(2);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(events.wait(2, false), 0);
    EXPECT_EQ(events.enable(4), 0);
    for (int i = 0; i < 3; ++i)
        events.raise(4);
    EXPECT_EQ(events.wait(4, true), 0);
    EXPECT_EQ(events.wait(4, true), qor::abi::kStatusInterrupted) << "disarmed after one";
}

} // namespace
