#include "dma_waits.h"

#include <algorithm>
#include <utility>

namespace qorsim {

DmaWaits::DmaWaits(DmaLock &lock, RingRegistry &ring, TransferEngine &transfers)
    : lock_(lock), ring_(ring), transfers_(transfers) {}

// The buffer's own direction when its slot is registered, else the channel's.
uint32_t DmaWaits::timeout_for(const Lock &lk, uint32_t target) const {
    bool output = transfers_.direction(lk) != 0;
    if (const Slot *s = ring_.holding(lk, target)) output = s->output;
    return output ? write_timeout_ms_ : read_timeout_ms_;
}

uint32_t DmaWaits::wait(uint32_t target) {
    Lock lk(lock_.mutex);
    uint32_t ms = timeout_for(lk, target);
    std::optional<Clock::time_point> deadline;
    if (ms) deadline = Clock::now() + std::chrono::milliseconds(ms);
    uint64_t woken = wake_generation_, forced_then = force_generation_;
    uint64_t extended = extend_generation_, ring = ring_generation_;
    for (;;) {
        if (lock_.shutdown) return end_wait(lk, target, kWaitWokenUp);
        if (ring_generation_ != ring) return end_wait(lk, target, kWaitRingGone);
        if (transfers_.done(lk) >= target) return end_wait(lk, target, kWaitDone);
        if (wake_generation_ != woken) return end_wait(lk, target, kWaitWokenUp);
        if (force_generation_ != forced_then || forced(lk, target))
            return after_timeout(lk, target);
        if (extend_generation_ != extended) {
            extended = extend_generation_;
            if (deadline) *deadline += std::chrono::milliseconds(ms);
        }
        if (!block_until(lk, deadline) && transfers_.done(lk) < target) {
            record_timeout(lk);
            return after_timeout(lk, target);
        }
    }
}

// A wait that needs the forced transfer times out too, until that transfer completes or is
// given up.
bool DmaWaits::forced(const Lock &lk, uint32_t target) const {
    return forced_ && transfers_.running(lk, forced_->sequence) && target >= forced_->number;
}

// One sleep of a waiter, counted while it lasts so that tests can see the caller is really
// blocked in the board; false when the deadline passed.
bool DmaWaits::block_until(Lock &lk, const std::optional<Clock::time_point> &deadline) {
    ++blocked_waiters_;
    bool in_time = true;
    if (!deadline)
        lock_.changed.wait(lk);
    else
        in_time = lock_.changed.wait_until(lk, *deadline) == std::cv_status::no_timeout ||
                  Clock::now() < *deadline;
    --blocked_waiters_;
    return in_time;
}

uint32_t DmaWaits::blocked_waiters() { return lock_.get(blocked_waiters_); }

// The transfer in progress timed out: counted, its bytes so far kept for the timeout byte
// count.
void DmaWaits::record_timeout(const Lock &lk) {
    ++timeouts_;
    auto now = transfers_.in_progress(lk);
    timeout_bytes_ = now ? now->bytes : 0;
}

// In timeout-as-normal mode the buffer in progress completes short and the wait succeeds;
// otherwise the wait fails, and the timeout action may give the buffer up.
uint32_t DmaWaits::after_timeout(Lock &lk, uint32_t target) {
    if (timeout_ok_) {
        transfers_.cut_short(lk);
        return end_wait(lk, target, kWaitDoneByTimeout);
    }
    if (timeout_action_ & 1) transfers_.give_up(lk);
    return end_wait(lk, target, kWaitTimedOut);
}

// The count reached is the target when the wait got there, even if more buffers are done
// by now: those belong to the next wait.
uint32_t DmaWaits::end_wait(const Lock &lk, uint32_t target, uint32_t status) {
    wait_status_ = status;
    had_wakeup_ = status == kWaitWokenUp;
    uint32_t reached = std::min(transfers_.done(lk), target);
    if (status < kWaitTimedOut) transfers_.consumed(lk, reached);
    return reached;
}

void DmaWaits::wakeup() {
    {
        Lock lk(lock_.mutex);
        ++wake_generation_;
    }
    lock_.changed.notify_all();
}

uint32_t DmaWaits::had_wakeup() { return lock_.get(had_wakeup_); }

uint32_t DmaWaits::wait_status() { return lock_.get(wait_status_); }

uint32_t DmaWaits::clear_wait_status() {
    Lock lk(lock_.mutex);
    return std::exchange(wait_status_, 0);
}

void DmaWaits::set_read_timeout(uint32_t ms) { lock_.set(read_timeout_ms_, ms); }

void DmaWaits::set_write_timeout(uint32_t ms) { lock_.set(write_timeout_ms_, ms); }

uint32_t DmaWaits::read_timeout() { return lock_.get(read_timeout_ms_); }

uint32_t DmaWaits::write_timeout() { return lock_.get(write_timeout_ms_); }

void DmaWaits::set_timeout_action(uint32_t action) { lock_.set(timeout_action_, action); }

void DmaWaits::set_timeout_ok(uint32_t on) { lock_.set(timeout_ok_, on); }

uint32_t DmaWaits::timeout_ok() { return lock_.get(timeout_ok_); }

// The transfer in progress times out now, whatever its deadline: counted once here. Every
// waiter returns as timed out, and so does every later wait that needs that transfer, until it
// completes or is given up.
void DmaWaits::force_timeout() {
    {
        Lock lk(lock_.mutex);
        record_timeout(lk);
        ++force_generation_;
        if (auto now = transfers_.in_progress(lk)) forced_ = Forced{now->sequence, now->number};
    }
    lock_.changed.notify_all();
}

// Every waiter's deadline moves one timeout period further.
void DmaWaits::extend_timeout() {
    {
        Lock lk(lock_.mutex);
        ++extend_generation_;
    }
    lock_.changed.notify_all();
}

uint32_t DmaWaits::timeouts() { return lock_.get(timeouts_); }

uint32_t DmaWaits::timeout_bytes() { return lock_.get(timeout_bytes_); }

uint32_t DmaWaits::timeout_goodbits() {
    Lock lk(lock_.mutex);
    return timeout_bytes_ % 4 ? (timeout_bytes_ % 4) * 8 : 32;
}

void DmaWaits::reset(const Lock &) {
    timeouts_ = 0;
    timeout_bytes_ = 0;
    wait_status_ = 0;
    had_wakeup_ = 0;
}

void DmaWaits::end_ring(const Lock &) {
    ++ring_generation_;
    lock_.changed.notify_all();
}

} // namespace qorsim
