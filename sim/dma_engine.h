// The DMA engine of one open channel: a ring of registered buffers, transfers started in
// number order and completed on a board thread, waits for a done count with the channel's
// timeouts, and the counters and timestamps a driver keeps about them.
//
// Buffer n (counting from 1 since the ring was sized or the count set) lives in slot
// (n - 1) mod ring size. The engine writes into the registered memory from its own thread, so
// every command that can take memory away from it (releasing or re-registering a slot,
// resizing or tearing down the ring, cancelling, closing) first stops the transfer that
// touches it and waits until the board thread has let go: after such a command returns, the
// caller may free the memory.
//
// Locking: one mutex guards the engine's state. The board thread drops it while it moves data,
// in pieces, and checks between pieces whether it must stop. Register writes and events are
// made with the mutex held; their owners never call back into the engine.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/driver_abi.h"
#include "sim/data_source.h"

namespace qorsim {

// What the engine drives on the board around it.
struct DmaHooks {
    // A deferred register write at the start or end of a transfer; false for a descriptor the
    // board does not decode.
    std::function<bool(uint32_t descriptor, uint32_t value)> write_register;
    std::function<void(uint32_t event_type)> raise_event;
};

// How the data source delivers frames; tests set it to make a channel slow or stall it.
struct Pacing {
    uint32_t frame_interval_us = 0; // 0 = as fast as memory allows
    int64_t frame_limit = -1;       // last frame delivered whole; -1 = no limit
    uint32_t partial_bytes = 0;     // bytes of the frame after the limit delivered before it stalls
};

// Ring slots a channel can register.
constexpr uint32_t kMaxSlots = 2048;

// Wait status: 0 and 1 complete, 2 and above did not.
constexpr uint32_t kWaitDone = 0;
constexpr uint32_t kWaitDoneByTimeout = 1; // timeout-as-normal mode cut the buffer short
constexpr uint32_t kWaitTimedOut = 2;
constexpr uint32_t kWaitWokenUp = 3; // user wake-up, or the channel closed

// DMA-time action codes: when the start or end register write is made.
constexpr uint32_t kActionNever = 0;
constexpr uint32_t kActionOnce = 1;
constexpr uint32_t kActionAlways = 2;
constexpr uint32_t kActionOneLeft = 3;

struct Timestamp {
    uint32_t number = 0;
    uint32_t seconds = 0;
    uint32_t microseconds = 0;
};

class DmaEngine {
  public:
    // The source and sink belong to the channel and outlive the engine.
    DmaEngine(DmaHooks hooks, DataSource &source, DataSink &sink);
    ~DmaEngine();
    DmaEngine(const DmaEngine &) = delete;
    DmaEngine &operator=(const DmaEngine &) = delete;

    // Stops the transfer in progress, joins the board thread and releases every waiter; every
    // later call returns at once. Called when the channel closes.
    void shutdown();

    // The ring. Sizing it stops transfers and starts the counts afresh.
    int set_ring_size(uint32_t n);
    uint32_t ring_size();
    int set_max_buffers(uint32_t n);
    uint32_t max_buffers();
    int register_buffer(const qor::abi::BufferDescriptor &d);
    int register_board_buffer(const qor::abi::BufferDescriptor &d);
    int release_buffer(uint32_t slot);
    // Board memory handed out by allocate_board_memory; kept across ring set-ups in
    // persistent mode.
    uint64_t allocate_board_memory(uint32_t size);
    int release_board_memory();
    uint32_t buffer_mode(uint32_t word);
    void set_umem_lock(uint32_t method);
    uint32_t umem_lock();
    int set_sglist(uint64_t address, uint32_t slot, uint32_t count);
    // The slot's list as a driver would log it; empty for a bad slot.
    std::optional<std::pair<uint64_t, uint32_t>> sglist(uint32_t slot);

    // Transfer control.
    void start(uint32_t count);
    void stop();
    void cancel();
    void resume();
    void set_done_count(uint32_t n);
    void reset_counts();
    void set_continuous(bool on);
    void set_datapath(uint32_t value);
    void set_direction(uint32_t output);
    int set_start_register(const qor::abi::RegRequest &r);
    int set_end_register(const qor::abi::RegRequest &r);
    void set_start_action(uint32_t action);
    void set_end_action(uint32_t action);

    // Waiting. Blocks until the done count reaches target, the channel's timeout expires, a
    // user wake-up or the channel closes; returns the done count reached.
    uint32_t wait(uint32_t target);
    // Callers asleep in wait() right now.
    uint32_t blocked_waiters();
    void wakeup();
    uint32_t had_wakeup();
    uint32_t wait_status();
    uint32_t clear_wait_status();

    // Timeouts, in milliseconds; 0 waits without limit.
    void set_read_timeout(uint32_t ms);
    void set_write_timeout(uint32_t ms);
    uint32_t read_timeout();
    uint32_t write_timeout();
    void set_timeout_action(uint32_t action);
    void set_timeout_ok(uint32_t on);
    uint32_t timeout_ok();
    void force_timeout();
    void extend_timeout();
    uint32_t timeouts();
    uint32_t timeout_bytes();
    uint32_t timeout_goodbits();

    // Counters.
    uint32_t done_count();
    uint32_t started_count();
    uint32_t overflow();
    void force_overflow();
    uint32_t byte_count();
    std::pair<uint32_t, uint32_t> buffer_byte_count();
    uint32_t goodbits();
    uint32_t transfer_status(uint32_t slot);

    // Timestamps.
    Timestamp timestamp(uint32_t number);
    Timestamp reference_time();
    void take_reference_time();
    void set_time_type(uint32_t type);

    void set_pacing(const Pacing &p);

  private:
    struct Slot {
        uint8_t *address = nullptr;
        uint32_t size = 0;
        bool output = false;
        bool board_memory = false;
        uint64_t sg_address = 0;
        uint32_t sg_count = 0;
        uint32_t status_word = 0;
        Timestamp done_at;
    };
    struct Transfer {
        bool active = false;
        uint32_t number = 0;
        uint32_t slot = 0;
        uint32_t bytes = 0;
        uint32_t size = 0;
        bool cancel = false;   // give the buffer up
        bool truncate = false; // complete it now with the bytes moved so far
    };
    struct BoardBlock {
        std::unique_ptr<uint8_t, void (*)(void *)> memory;
        size_t size;
    };
    using Clock = std::chrono::steady_clock;
    using Lock = std::unique_lock<std::mutex>;

    // One field read or written under the engine's lock, for the plain settings and counters.
    template <class T> T locked_get(const T &field) {
        Lock lk(mutex_);
        return field;
    }
    template <class T, class U> void locked_set(T &field, U value) {
        Lock lk(mutex_);
        field = value;
    }

    void run();
    bool can_start() const;
    void transfer(Lock &lk);
    bool pace(Lock &lk);
    bool move_data(Lock &lk, const Slot &s);
    uint32_t deliverable() const;
    bool must_leave() const;
    void complete(const Slot &s);
    void perform(bool at_start);
    void stop_transfer(Lock &lk);
    void give_up(Lock &lk);
    bool transfer_ended(uint64_t sequence) const;
    void stop_transfer_on(Lock &lk, uint32_t slot);
    void restart_counts(Lock &lk, uint32_t n);
    bool in_board_memory(const qor::abi::BufferDescriptor &d) const;
    uint32_t timeout_for(uint32_t target) const;
    void record_timeout();
    uint32_t end_wait(uint32_t target, uint32_t status);
    uint32_t after_timeout(Lock &lk, uint32_t target);
    bool block_until(Lock &lk, const std::optional<Clock::time_point> &deadline);

    DmaHooks hooks_;
    DataSource &source_;
    DataSink &sink_;

    std::mutex mutex_;
    std::condition_variable work_;    // the board thread: something to start, stop or pace
    std::condition_variable changed_; // waiters: a count moved, a wake-up, a transfer let go
    std::thread board_;
    bool shutdown_ = false;

    std::vector<Slot> slots_;
    std::vector<bool> registered_;
    std::vector<BoardBlock> board_memory_;
    uint32_t ring_size_ = 0;
    uint32_t max_buffers_ = 1024;
    uint32_t mode_word_ = 0;
    uint32_t umem_lock_ = 0;

    uint32_t done_ = 0;
    uint32_t started_ = 0;
    uint32_t requested_ = 0;
    uint32_t consumed_ = 0; // the done count the application last waited for
    bool continuous_ = false;
    bool running_continuous_ = false;
    bool paused_ = false;
    Transfer current_;
    uint64_t transfer_sequence_ = 0; // counts transfers begun
    int holds_ = 0;                  // callers waiting for the board thread to let go
    uint32_t last_bytes_ = 0;
    uint32_t last_number_ = 0;
    uint32_t overflow_ = 0;
    uint32_t datapath_ = 0;
    uint32_t direction_ = 0;

    std::optional<qor::abi::RegRequest> start_reg_, end_reg_;
    uint32_t start_action_ = kActionAlways, end_action_ = kActionAlways;
    bool start_action_spent_ = false, end_action_spent_ = false;

    uint32_t read_timeout_ms_ = 0, write_timeout_ms_ = 0;
    uint32_t timeout_action_ = 0;
    uint32_t timeout_ok_ = 0;
    uint32_t timeouts_ = 0, timeout_bytes_ = 0;
    uint64_t wake_generation_ = 0, force_generation_ = 0, extend_generation_ = 0;
    uint32_t forced_number_ = 0; // the transfer forced to time out, while it lasts
    uint32_t wait_status_ = 0;
    uint32_t blocked_waiters_ = 0;
    uint32_t had_wakeup_ = 0;

    Timestamp reference_;
    uint32_t time_type_ = 0;
    uint64_t last_stamp_us_ = 0;

    Pacing pacing_;
    Clock::time_point next_frame_{};
};

} // namespace qorsim
