// Event callbacks and their threads, blocking event waits, and the ways a blocked buffer wait
// is released from another thread. Also run under ThreadSanitizer.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "libqor.h"
#include "sim/qorsim.h"
#include "support/dma_helpers.h"
#include "support/trace_reader.h"
#include "support/virtual_board.h"

namespace {

using namespace std::chrono_literals;

// Exercises event callbacks, blocking event waits and the release of blocked buffer waits on
// simulated boards. Callbacks run on threads of the library and report through atomics such as
// this counter, while the test thread raises events in the simulator and polls with eventually().
// Where something must not happen there is nothing to poll for, so those tests sleep briefly and
// look again. The release tests stall a ring, park a waiter on its own thread, and confirm that it
// is blocked before letting it go; skipping that confirmation would let the release run ahead of
// the wait.
struct Counter {
    std::atomic<int> calls{0};
    // Static, so that it converts to the plain function pointer the library takes; the counter
    // itself arrives as the user pointer and must outlive the registration.
    static void bump(void *self) { ++static_cast<Counter *>(self)->calls; }
};

class EventsTest : public VirtualBoardTest {
  protected:
    Handle open_board() {
        Handle dev(qor_open("dax", 0));
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. A failed open therefore continues with an empty handle.
        EXPECT_TRUE(dev);
        return dev;
    }
};

TEST_F(EventsTest, OneShotCallbackRunsOnceAndFreesItsEntry) {
    Handle dev = open_board();
    Counter c;
    // The last argument picks the mode: 0 ends the registration after one call, 1 keeps it until
    // it is removed.
    ASSERT_EQ(qor_set_event_func(dev.get(), 2, Counter::bump, &c, 0), 0);
    qorsim::raise_event("dax0", 0, 2);
    ASSERT_TRUE(eventually([&] { return c.calls == 1; }));
    qorsim::raise_event("dax0", 0, 2);
    // Gives a wrongly surviving callback time to run before the count is checked again.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(c.calls, 1);
    // The entry is released by another thread, so the flag is read atomically while polling.
    ASSERT_TRUE(
        eventually([&] { return std::atomic_ref(dev->event_funcs[2].active).load() == 0; }));
    // Removing a registration that has already ended by itself still counts as success.
    EXPECT_EQ(qor_remove_event_func(dev.get(), 2), 0);
}

TEST_F(EventsTest, ContinuousCallbackRunsAtEveryOccurrence) {
    Handle dev = open_board();
    Counter c;
    ASSERT_EQ(qor_set_event_func(dev.get(), 2, Counter::bump, &c, 1), 0);
    EXPECT_EQ(dev->event_funcs[2].continuous, 1);
    EXPECT_EQ(dev->event_funcs[2].owner, dev.get());
    // The three events are raised without waiting in between, so occurrences that pile up while
    // the callback is busy must be counted and not merged into one call.
    for (int i = 0; i < 3; ++i)
        qorsim::raise_event("dax0", 0, 2);
    EXPECT_TRUE(eventually([&] { return c.calls == 3; }));
    EXPECT_EQ(qor_remove_event_func(dev.get(), 2), 0);
    // Removal is finished when it returns, so the entry can be read here without atomics or
    // polling.
    EXPECT_EQ(dev->event_funcs[2].active, 0);
    EXPECT_EQ(dev->event_funcs[2].callback, nullptr);
    qorsim::raise_event("dax0", 0, 2);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(c.calls, 3);
}

TEST_F(EventsTest, CompletedTransfersRaiseEndOfDmaAndBufferDone) {
    Handle dev = open_board();
    Counter eodma, buf;
    ASSERT_EQ(qor_set_event_func(dev.get(), 1, Counter::bump, &eodma, 1), 0);
    ASSERT_EQ(qor_set_event_func(dev.get(), 2, Counter::bump, &buf, 1), 0);
    ASSERT_EQ(qor_configure_ring_buffers(dev.get(), 4096, 4, 0, nullptr), 0);
    // Four buffers are started and each raises both types once, so both counters must stop at
    // exactly 4.
    qor_start_buffers(dev.get(), 4);
    EXPECT_TRUE(eventually([&] { return eodma.calls == 4 && buf.calls == 4; }));
}

TEST_F(EventsTest, ReplacingARegistrationStopsTheFirstThread) {
    Handle dev = open_board();
    Counter first, second;
    ASSERT_EQ(qor_set_event_func(dev.get(), 5, Counter::bump, &first, 1), 0);
    qorsim::raise_event("dax0", 0, 5);
    ASSERT_TRUE(eventually([&] { return first.calls == 1; }));
    // Registers the type again without removing it first. The next event must reach the second
    // counter alone; the sleep further down gives the first thread a chance to betray that it is
    // still listening.
    ASSERT_EQ(qor_set_event_func(dev.get(), 5, Counter::bump, &second, 1), 0);
    qorsim::raise_event("dax0", 0, 5);
    EXPECT_TRUE(eventually([&] { return second.calls == 1; }));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(first.calls, 1);
}

TEST_F(EventsTest, RemovingATypeNeverRegisteredSendsNothing) {
    std::string trace = path("trace");
    ScopedEnv t("QORSIM_TRACE", trace.c_str());
    Handle dev = open_board();
    // Counted after the open, so the commands the open itself sends are not mistaken for ones sent
    // by the removals.
    size_t before = read_trace(trace).size();
    // Type 0 is accepted here although it cannot be registered; the first refused type is 20.
    for (int type = 0; type < 20; ++type)
        EXPECT_EQ(qor_remove_event_func(dev.get(), type), 0);
    EXPECT_EQ(read_trace(trace).size(), before);
    EXPECT_EQ(qor_remove_event_func(dev.get(), 20), -1);
    EXPECT_EQ(qor_remove_event_func(nullptr, 1), -1);
}

TEST_F(EventsTest, BadRegistrationsStartNothing) {
    Handle dev = open_board();
    Counter c;
    // Covers both sides of the valid range (0 and -1 below, 20 above), then a missing callback and
    // a missing device.
    struct {
        QorDev *dev;
        int type;
        QorEventFunc callback;
    } cases[] = {{dev.get(), 0, Counter::bump},
                 {dev.get(), 20, Counter::bump},
                 {dev.get(), -1, Counter::bump},
                 {dev.get(), 3, nullptr},
                 {nullptr, 3, Counter::bump}};
    for (const auto &bad : cases)
        EXPECT_EQ(qor_set_event_func(bad.dev, bad.type, bad.callback, &c, 1), -1);
    // An entry that is inactive and still has a zero thread id shows that the refusal came before
    // any thread was started.
    for (const QorEventHandler &h : dev->event_funcs) {
        EXPECT_EQ(h.active, 0);
        EXPECT_TRUE(pthread_equal(h.thrdid, pthread_t{}));
    }
}

// A callback that changes its own registration: re-arms a one-shot event until it has run
// `limit` times, or ends a continuous one at once.
struct SelfChanging {
    QorDev *dev = nullptr;
    int type = 0;
    int limit = 0;
    std::atomic<int> calls{0};
    std::atomic<int> failed_calls{0};
    static void rearm(void *p) {
        auto *self = static_cast<SelfChanging *>(p);
        // The count goes up before the limit is tested. With a limit of 3, calls 1 and 2 re-arm;
        // call 3 finds 3 < 3 false and skips the registration altogether. Failures are counted so
        // that the test thread can check them.
        if (++self->calls < self->limit &&
            qor_set_event_func(self->dev, self->type, rearm, self, 0) != 0)
            ++self->failed_calls;
    }
    static void remove(void *p) {
        auto *self = static_cast<SelfChanging *>(p);
        ++self->calls;
        // Runs on the very thread whose registration it ends, so the removal must not wait for
        // that thread to finish; it would be waiting for itself.
        if (qor_remove_event_func(self->dev, self->type) != 0) ++self->failed_calls;
    }
};

TEST_F(EventsTest, OneShotCallbackReArmsItself) {
    Handle dev = open_board();
    SelfChanging rearm{.dev = dev.get(), .type = 17, .limit = 3};
    ASSERT_EQ(qor_set_event_func(dev.get(), 17, SelfChanging::rearm, &rearm, 0), 0);
    for (int occurrence = 1; occurrence <= 3; ++occurrence) {
        // Re-armed only once the callback has returned: an occurrence before that is masked.
        ASSERT_TRUE(event_waiters_blocked("dax0", 0)) << "armed for occurrence " << occurrence;
        qorsim::raise_event("dax0", 0, 17);
        ASSERT_TRUE(eventually([&] { return rearm.calls == occurrence; }));
    }
    EXPECT_TRUE(eventually([&] {
        return std::atomic_ref(dev->event_funcs[17].active).load() == 0;
    })) << "the third call did not re-arm: the registration ends";
    EXPECT_EQ(rearm.failed_calls, 0);
    // The registration has ended, but its thread id remains in the entry until a removal joins the
    // thread and clears it.
    EXPECT_EQ(qor_remove_event_func(dev.get(), 17), 0);
    EXPECT_TRUE(pthread_equal(dev->event_funcs[17].thrdid, pthread_t{})) << "joined";
}

TEST_F(EventsTest, ContinuousCallbackRemovesItself) {
    Handle dev = open_board();
    SelfChanging remove{.dev = dev.get(), .type = 3};
    ASSERT_EQ(qor_set_event_func(dev.get(), 3, SelfChanging::remove, &remove, 1), 0);
    qorsim::raise_event("dax0", 0, 3);
    // The callback ends the registration from inside, so the test waits for the flag to drop
    // instead of calling the removal itself.
    ASSERT_TRUE(
        eventually([&] { return std::atomic_ref(dev->event_funcs[3].active).load() == 0; }));
    EXPECT_EQ(remove.calls, 1);
    EXPECT_EQ(remove.failed_calls, 0);
    // Raised with no registration left; the call count checked at the end would reveal a leftover
    // thread that picked it up.
    qorsim::raise_event("dax0", 0, 3);
    EXPECT_EQ(qorsim::blocked_waiters("dax0", 0).events, 0u) << "nothing waits for it any more";
    Counter next;
    ASSERT_EQ(qor_set_event_func(dev.get(), 3, Counter::bump, &next, 1), 0);
    qorsim::raise_event("dax0", 0, 3);
    EXPECT_TRUE(eventually([&] { return next.calls == 1; })) << "the type can be registered again";
    EXPECT_EQ(remove.calls, 1);
}

TEST_F(EventsTest, ClosingWithLiveRegistrationsJoinsEveryThread) {
    // Declared outside the loop so that it outlives the callback threads of each round.
    Counter c;
    for (int round = 0; round < 3; ++round) {
        // A raw pointer, because the test closes the device itself and checks the result. Later
        // rounds show that the board can be opened again afterwards.
        QorDev *dev = qor_open("dax", 0);
        ASSERT_NE(dev, nullptr);
        // The odd types 1, 3 and 17 become continuous and type 2 one-shot, so the close meets both
        // kinds.
        for (int type : {1, 2, 3, 17})
            ASSERT_EQ(qor_set_event_func(dev, type, Counter::bump, &c, type % 2), 0);
        ASSERT_EQ(qor_configure_ring_buffers(dev, 4096, 4, 0, nullptr), 0);
        // Continuous transfers keep raising types 1 and 2, so the close has to join threads that
        // may be in the middle of a callback and not just idle ones.
        qor_set_continuous(dev, 1);
        qor_start_buffers(dev, 1);
        EXPECT_EQ(qor_close(dev), 0);
    }
}

TEST_F(EventsTest, WaitEventReturnsWhenTheEventOccurs) {
    Handle dev = open_board();
    // Enabled before the waiter starts, so the event is already armed when the thread blocks on
    // it.
    ASSERT_EQ(qor_enable_event(dev.get(), 17), 0);
    std::atomic<bool> returned{false};
    std::thread waiter([&] {
        EXPECT_EQ(qor_wait_event(dev.get(), 17), 0);
        returned = true;
    });
    // Until the board reports the waiter as blocked, seeing `returned` still false would prove
    // nothing, as the thread might not have started yet.
    EXPECT_TRUE(event_waiters_blocked("dax0", 0));
    EXPECT_FALSE(returned);
    qorsim::raise_event("dax0", 0, 17);
    EXPECT_TRUE(eventually([&] { return returned.load(); }));
    waiter.join();
    EXPECT_EQ(qor_enable_event(dev.get(), 20), -1);
    EXPECT_EQ(qor_reset_event_counter(dev.get(), 17), 0);
}

TEST_F(EventsTest, DummyDeviceCallsBackWithoutBlocking) {
    Handle dev(qor_open("dmy", 0));
    ASSERT_TRUE(dev);
    Counter once, always;
    ASSERT_EQ(qor_set_event_func(dev.get(), 2, Counter::bump, &once, 0), 0);
    // No event is raised in this test: on the dummy device the registration alone makes the
    // callback run.
    ASSERT_TRUE(
        eventually([&] { return std::atomic_ref(dev->event_funcs[2].active).load() == 0; }));
    EXPECT_EQ(once.calls, 1);
    const QorEventHandler &h = dev->event_funcs[2];
    // The finished one-shot has cleared its entry except for the thread id, which is still needed
    // to join the thread.
    EXPECT_EQ(h.callback, nullptr);
    EXPECT_EQ(h.owner, nullptr);
    EXPECT_EQ(h.event_type, 0u);
    EXPECT_FALSE(pthread_equal(h.thrdid, pthread_t{})) << "kept until joined";
    // Reuses the entry while the finished thread is still unjoined; this must work without a
    // removal in between.
    ASSERT_EQ(qor_set_event_func(dev.get(), 2, Counter::bump, &always, 1), 0);
    EXPECT_TRUE(eventually([&] { return always.calls > 10; }));
    EXPECT_EQ(qor_remove_event_func(dev.get(), 2), 0);
    // Taken after the removal returned. The callback was running freely until then, so one late
    // call would change the number within the sleep.
    int after = always.calls;
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(always.calls, after);
}

class WaitReleaseTest : public EventsTest {
  protected:
    // A buffer wait on a stalled channel, run on its own thread.
    struct BlockedWait {
        std::atomic<bool> done{false};
        std::thread thread;
        std::chrono::steady_clock::time_point began = std::chrono::steady_clock::now();
        std::chrono::steady_clock::duration took{};
        explicit BlockedWait(QorDev *dev)
            : thread([this, dev] {
                  qor_wait_for_buffers(dev, 1);
                  took = std::chrono::steady_clock::now() - began;
                  done = true;
              }) {}
        // Joining here keeps a test inside the scope until the wait has returned, so the checks
        // after the scope see its final results. A wait that is not released would hang the test
        // at this point.
        ~BlockedWait() { thread.join(); }
    };
    // Leaves a ring that cannot complete a buffer: the source delivers partial_bytes, less than
    // the 8192 of one buffer, and then stalls. A wait for one buffer can therefore end only by a
    // wakeup, a timeout or a teardown.
    Handle stalled_ring(int partial_bytes) {
        Handle dev = open_board();
        qorsim::set_source_pacing(
            "dax0", 0, {.frame_limit = 0, .partial_bytes = static_cast<uint32_t>(partial_bytes)});
        EXPECT_EQ(qor_configure_ring_buffers(dev.get(), 8192, 2, 0, nullptr), 0);
        qor_start_buffers(dev.get(), 1);
        return dev;
    }
};

TEST_F(WaitReleaseTest, UserWakeupReleasesABlockedWaitFromAnotherThread) {
    Handle dev = stalled_ring(0);
    {
        BlockedWait wait(dev.get());
        // The wakeup is meant for a wait in progress, so it is sent only once the board shows one.
        EXPECT_TRUE(buffer_waiters_blocked("dax0", 0));
        EXPECT_FALSE(wait.done);
        EXPECT_EQ(qor_user_dma_wakeup(dev.get()), 0);
        EXPECT_TRUE(eventually([&] { return wait.done.load(); }));
    }
    // The wait ends with a failure status and no completed buffer. It is recorded as a user wakeup
    // and not as a timeout, the reverse of what the forced timeout test expects.
    EXPECT_GE(dev->last_wait_ret, 2);
    EXPECT_EQ(dev->donecount, 0u);
    EXPECT_EQ(qor_had_user_dma_wakeup(dev.get()), 1u);
    EXPECT_EQ(qor_timeouts(dev.get()), 0u);
}

TEST_F(WaitReleaseTest, ForcedTimeoutReleasesAWaitWithItsPartialBytes) {
    Handle dev = stalled_ring(512);
    {
        BlockedWait wait(dev.get());
        // The partial data must have arrived before the timeout is forced, or the timeout count of
        // 512 checked below would depend on timing.
        ASSERT_TRUE(eventually([&] { return qor_get_bytecount(dev.get()) == 512; }));
        EXPECT_EQ(qor_do_timeout(dev.get()), 0);
        EXPECT_TRUE(eventually([&] { return wait.done.load(); }, 5000ms));
    }
    EXPECT_EQ(dev->last_wait_ret, 2);
    EXPECT_EQ(qor_timeouts(dev.get()), 1u);
    EXPECT_EQ(qor_get_timeout_count(dev.get()), 512u);
    EXPECT_EQ(qor_had_user_dma_wakeup(dev.get()), 0u);
}

TEST_F(WaitReleaseTest, ExtendedTimeoutKeepsTheWaitLonger) {
    Handle dev = stalled_ring(0);
    // The expected bound treats this as milliseconds: two periods make 600, and the check at 550
    // leaves some slack while staying well above a single period of 300.
    qor_set_rtimeout(dev.get(), 300);
    {
        BlockedWait wait(dev.get());
        EXPECT_TRUE(buffer_waiters_blocked("dax0", 0));
        // Extends the wait already in progress, which is why the waiter has to be blocked first.
        EXPECT_EQ(qor_inc_timeout(dev.get()), 0);
        EXPECT_TRUE(eventually([&] { return wait.done.load(); }, 10000ms));
        EXPECT_GE(wait.took, 550ms) << "two timeout periods, not one";
    }
    EXPECT_EQ(dev->last_wait_ret, 2);
}

// A capture thread is shut down by another thread tearing its ring down or closing its handle
// while it waits: every wait form comes back with no buffer, never one of the ring that is
// gone, and the wait counts as not completed.
TEST_F(WaitReleaseTest, TearingTheRingDownUnderAWaiterHandsOutNoBuffer) {
    struct {
        const char *what;
        unsigned char *(*wait)(QorDev *);
    } forms[] = {
        {"wait for buffers", [](QorDev *d) { return qor_wait_for_buffers(d, 1); }},
        {"next buffer", [](QorDev *d) { return qor_wait_for_next_buffer(d); }},
        {"timed wait",
         [](QorDev *d) {
             uint32_t time[2];
             return qor_wait_buffers_timed(d, 1, time);
         }},
        {"last buffer", [](QorDev *d) { return qor_last_buffer(d); }},
    };
    // Runs the four wait forms against both ways of losing the ring, eight combinations, and each
    // gets a freshly opened and stalled ring.
    for (bool close : {false, true}) {
        for (const auto &form : forms) {
            SCOPED_TRACE(std::string(form.what) + (close ? ", handle closed" : ", ring torn down"));
            Handle dev = stalled_ring(0);
            std::atomic<bool> done{false};
            // Starts out as a real buffer address, so the null expected at the end must come from
            // the wait itself.
            unsigned char *got = dev->ring_buffers[0];
            std::thread waiter([&] {
                got = form.wait(dev.get());
                done = true;
            });
            EXPECT_TRUE(buffer_waiters_blocked("dax0", 0));
            if (close)
                qor_close_device(dev.get());
            else
                qor_disable_ring_buffers(dev.get());
            EXPECT_TRUE(eventually([&] { return done.load(); })) << "the board kept the waiter";
            // If the teardown did not release the waiter, this wakes it so that the join below can
            // finish and the test fails instead of hanging.
            if (!done) qor_user_dma_wakeup(dev.get());
            waiter.join();
            EXPECT_EQ(got, nullptr);
        }
    }
}

TEST_F(WaitReleaseTest, ClosingTheChannelReleasesItsWaiters) {
    Handle dev = stalled_ring(0);
    // Declared after the handle and therefore destroyed first: the waiter is joined before the
    // handle is closed.
    BlockedWait wait(dev.get());
    EXPECT_TRUE(buffer_waiters_blocked("dax0", 0));
    // The driver connection closes under the waiter, as when another thread closes the handle's
    // connection or the process exits; the handle's own close later finds it gone.
    qor_mac_close(dev->fd);
    EXPECT_TRUE(eventually([&] { return wait.done.load(); }, 5000ms));
}

} // namespace
