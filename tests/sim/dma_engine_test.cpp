// The virtual board's DMA engine and event source as models, driven directly: the pattern
// check catches what it must, memory handed back is never written again, and event waits end
// the way the driver's callers rely on.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "core/driver_abi.h"
#include "sim/counting_source.h"
#include "sim/dma_engine.h"
#include "sim/event_source.h"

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

class EngineTest : public ::testing::Test {
  protected:
    CountingSource source;
    RecordingSink sink;
    std::atomic<int> events{0};
    DmaEngine engine{{.write_register = [](uint32_t, uint32_t) { return true; },
                      .raise_event = [this](uint32_t) { ++events; }},
                     source,
                     sink};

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
};

TEST_F(EngineTest, ReleasedMemoryIsNeverWrittenAgain) {
    ASSERT_EQ(engine.set_ring_size(2), 0);
    for (int round = 0; round < 20; ++round) {
        auto a = std::make_unique<std::vector<uint8_t>>(4 << 20);
        auto b = std::make_unique<std::vector<uint8_t>>(4 << 20);
        put(0, *a);
        put(1, *b);
        engine.transfers().set_continuous(true);
        engine.transfers().start(1);
        std::this_thread::sleep_for(1ms);
        EXPECT_EQ(engine.release_buffer(0), 0);
        a.reset();
        EXPECT_EQ(engine.release_buffer(1), 0);
        b.reset();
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
            engine.waits().wait(1);
            ++released;
        });
    auto end = std::chrono::steady_clock::now() + 10s;
    while (released < 3 && std::chrono::steady_clock::now() < end) {
        engine.waits().wakeup();
        std::this_thread::sleep_for(1ms);
    }
    for (auto &t : waiters)
        t.join();
    EXPECT_EQ(released, 3);
    EXPECT_EQ(engine.waits().wait_status(), kWaitWokenUp);
    EXPECT_EQ(engine.waits().had_wakeup(), 1u);
}

TEST_F(EngineTest, ShutdownReleasesWaitersAndLaterCallsReturnAtOnce) {
    ASSERT_EQ(engine.set_ring_size(1), 0);
    std::thread waiter([&] { engine.waits().wait(1); });
    std::this_thread::sleep_for(20ms);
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
    std::this_thread::sleep_for(20ms);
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
