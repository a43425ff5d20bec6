// Waiting for buffers on a DMA channel: a caller blocks until the done count reaches its
// target, the channel's timeout for the buffer's direction expires, another thread wakes every
// waiter, the ring is sized anew or released, or the channel closes. Also what a timeout does
// (counted; in timeout-as-normal mode the buffer completes short, otherwise the timeout action may
// give it up), timeouts forced or extended from outside, and the status of the last wait.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "dma_lock.h"
#include "ring_registry.h"
#include "transfer_engine.h"

namespace qorsim {

// Wait status: 0 and 1 complete, 2 and above did not.
constexpr uint32_t kWaitDone = 0;
constexpr uint32_t kWaitDoneByTimeout = 1; // timeout-as-normal mode cut the buffer short
constexpr uint32_t kWaitTimedOut = 2;
constexpr uint32_t kWaitWokenUp = 3;  // user wake-up, or the channel closed
constexpr uint32_t kWaitRingGone = 4; // the ring was sized anew or released

class DmaWaits {
  public:
    // The ring and the board thread are the engine's other pieces and outlive this.
    DmaWaits(DmaLock &lock, RingRegistry &ring, TransferEngine &transfers);

    // Blocks until the done count reaches target, the channel's timeout expires, a user
    // wake-up or the channel closes; returns the done count reached.
    uint32_t wait(uint32_t target);
    // Callers asleep in wait() right now.
    uint32_t blocked_waiters();
    // Every caller waiting now returns, woken up.
    void wakeup();
    uint32_t had_wakeup();
    uint32_t wait_status();
    uint32_t clear_wait_status();

    // Timeouts, in milliseconds; 0 waits without limit.
    void set_read_timeout(uint32_t ms);
    void set_write_timeout(uint32_t ms);
    uint32_t read_timeout();
    uint32_t write_timeout();
    // Bit 0: a timeout gives the buffer in progress up.
    void set_timeout_action(uint32_t action);
    void set_timeout_ok(uint32_t on);
    uint32_t timeout_ok();
    void force_timeout();
    void extend_timeout();
    uint32_t timeouts();
    uint32_t timeout_bytes();
    uint32_t timeout_goodbits();

    // With the lock held: the timeout count, its bytes and the wait status start afresh.
    void reset(const Lock &);
    // With the lock held: the ring every waiter waits on is gone, sized anew or released; no
    // buffer it waits for will come, so every wait in progress ends.
    void end_ring(const Lock &);

  private:
    using Clock = std::chrono::steady_clock;
    // The transfer forced to time out, while it lasts.
    struct Forced {
        uint64_t sequence;
        uint32_t number;
    };

    uint32_t timeout_for(const Lock &lk, uint32_t target) const;
    bool forced(const Lock &lk, uint32_t target) const;
    void record_timeout(const Lock &lk);
    uint32_t end_wait(const Lock &lk, uint32_t target, uint32_t status);
    uint32_t after_timeout(Lock &lk, uint32_t target);
    bool block_until(Lock &lk, const std::optional<Clock::time_point> &deadline);

    DmaLock &lock_;
    RingRegistry &ring_;
    TransferEngine &transfers_;

    uint32_t read_timeout_ms_ = 0, write_timeout_ms_ = 0;
    uint32_t timeout_action_ = 0;
    uint32_t timeout_ok_ = 0;
    uint32_t timeouts_ = 0, timeout_bytes_ = 0;
    uint64_t wake_generation_ = 0, force_generation_ = 0, extend_generation_ = 0;
    uint64_t ring_generation_ = 0;
    std::optional<Forced> forced_;
    uint32_t wait_status_ = 0;
    uint32_t blocked_waiters_ = 0;
    uint32_t had_wakeup_ = 0;
};

} // namespace qorsim
