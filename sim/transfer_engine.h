// The board thread of a DMA channel: transfers started in buffer-number order into the ring's
// slots, each moved in pieces from the data source (or to the sink) at the source's pace and
// completed with a timestamp, a status word, the DMA-time actions and the end-of-DMA and
// buffer-done events; and the counts a driver keeps about them.
//
// The board thread drops the lock while it moves data and checks between pieces whether it
// must stop. Whoever takes memory away from it calls stop_transfer_on() or restart_counts()
// first; both return with the lock held and the board thread idle, so the memory can change
// before the board thread looks at the ring again.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <thread>
#include <utility>

#include "data_source.h"
#include "dma_actions.h"
#include "dma_lock.h"
#include "dma_timestamps.h"
#include "ring_registry.h"

namespace qorsim {

// How the data source delivers frames; tests set it to make a channel slow or stall it.
struct Pacing {
    uint32_t frame_interval_us = 0; // 0 = as fast as memory allows
    int64_t frame_limit = -1;       // last frame delivered whole; -1 = no limit
    uint32_t partial_bytes = 0;     // bytes of the frame after the limit delivered before it stalls
};

class TransferEngine {
  public:
    // Starts the board thread. The ring, clock and actions are the engine's other pieces; they
    // and the channel's source and sink outlive this. raise_event signals an interrupt.
    TransferEngine(DmaLock &lock, RingRegistry &ring, DmaTimestamps &clock, DmaActions &actions,
                   std::function<void(uint32_t type)> raise_event, DataSource &source,
                   DataSink &sink);
    TransferEngine(const TransferEngine &) = delete;
    TransferEngine &operator=(const TransferEngine &) = delete;
    // Returns once the board thread has ended: the engine sets the shutdown flag and wakes it.
    void join();

    void start(uint32_t count);
    // No further buffer starts; the one in progress completes.
    void stop();
    // The buffer in progress is given up and nothing further starts until told to.
    void cancel();
    void resume();
    // Stops transfers and starts every count afresh at n.
    void set_done_count(uint32_t n);
    void set_continuous(bool on);
    void set_datapath(uint32_t value);
    void set_direction(uint32_t output);
    void set_pacing(const Pacing &p);
    // Something the source's readiness depends on changed (a trigger, a fault lifted).
    void poke();

    uint32_t done_count();
    // Buffers the application has asked for so far, begun or not.
    uint32_t started_count();
    uint32_t overflow();
    void force_overflow();
    uint32_t byte_count();
    // Bytes moved and buffer number of the transfer in progress, else of the last one.
    std::pair<uint32_t, uint32_t> buffer_byte_count();
    // Valid bits in the last 32-bit word a transfer wrote.
    uint32_t goodbits();
    // Callers waiting right now for the board thread to let go of a transfer they stopped, so
    // that tests can see a release really waits for it.
    uint32_t holds();

    // With the lock held, for the engine and the waits.
    struct InProgress {
        uint64_t sequence; // tells this transfer from every other, even of the same buffer
        uint32_t number;
        uint32_t bytes;
    };
    std::optional<InProgress> in_progress(const Lock &) const;
    bool running(const Lock &, uint64_t sequence) const;
    uint32_t done(const Lock &) const { return done_; }
    uint32_t direction(const Lock &) const { return direction_; }
    // The application has waited up to buffer n: the board may overwrite the buffers before it
    // without an overflow.
    void consumed(const Lock &, uint32_t n);
    // Stops the transfer into `slot`, if one is in progress, and waits until the board thread
    // has let go of its memory.
    void stop_transfer_on(Lock &lk, uint32_t slot);
    // Stops the transfer in progress and starts every count afresh at n.
    void restart_counts(Lock &lk, uint32_t n);
    // Gives the buffer in progress up and starts nothing further until told to.
    void give_up(Lock &lk);
    // Completes the buffer in progress now with the bytes moved so far, and waits until it
    // has: a timeout in timeout-as-normal mode.
    void cut_short(Lock &lk);

  private:
    struct Transfer {
        bool active = false;
        uint32_t number = 0;
        uint32_t slot = 0;
        uint32_t bytes = 0;
        uint32_t size = 0;
        bool cancel = false;   // give the buffer up
        bool truncate = false; // complete it now with the bytes moved so far
    };
    using Clock = std::chrono::steady_clock;

    void run();
    bool can_start(const Lock &lk) const;
    void transfer(Lock &lk);
    bool pace(Lock &lk);
    bool move_data(Lock &lk, const Slot &s);
    uint32_t deliverable() const;
    bool must_leave() const;
    bool last_asked_for() const;
    void complete(Lock &lk, const Slot &s);
    void stop_transfer(Lock &lk);

    DmaLock &lock_;
    RingRegistry &ring_;
    DmaTimestamps &clock_;
    DmaActions &actions_;
    std::function<void(uint32_t)> raise_event_;
    DataSource &source_;
    DataSink &sink_;

    uint32_t done_ = 0;
    uint32_t started_ = 0;
    uint32_t requested_ = 0;
    uint32_t consumed_ = 0; // the done count the application last waited for
    bool continuous_ = false;
    bool running_continuous_ = false;
    bool paused_ = false;
    Transfer current_;
    uint64_t transfer_sequence_ = 0; // counts transfers begun
    uint32_t holds_ = 0;             // callers waiting for the board thread to let go
    uint32_t last_bytes_ = 0;
    uint32_t last_number_ = 0;
    uint32_t overflow_ = 0;
    uint32_t datapath_ = 0;
    uint32_t direction_ = 0;

    Pacing pacing_;
    Clock::time_point next_frame_{};

    std::thread board_;
};

} // namespace qorsim
