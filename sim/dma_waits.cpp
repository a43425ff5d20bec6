// Waiting for buffers: the channel's timeouts, what a timeout does, and the wake-ups that end
// a wait early.

#include <algorithm>
#include <optional>
#include <utility>

#include "sim/dma_engine.h"

namespace qorsim {

uint32_t DmaEngine::timeout_for(uint32_t target) const {
    bool output = direction_ != 0;
    if (ring_size_ && target && registered_[(target - 1) % ring_size_])
        output = slots_[(target - 1) % ring_size_].output;
    return output ? write_timeout_ms_ : read_timeout_ms_;
}

uint32_t DmaEngine::wait(uint32_t target) {
    Lock lk(mutex_);
    uint32_t ms = timeout_for(target);
    std::optional<Clock::time_point> deadline;
    if (ms) deadline = Clock::now() + std::chrono::milliseconds(ms);
    uint64_t woken = wake_generation_, forced = force_generation_, extended = extend_generation_;
    for (;;) {
        if (shutdown_) return end_wait(target, kWaitWokenUp);
        if (done_ >= target) return end_wait(target, kWaitDone);
        if (wake_generation_ != woken) return end_wait(target, kWaitWokenUp);
        if (force_generation_ != forced || (forced_number_ && target >= forced_number_))
            return after_timeout(lk, target);
        if (extend_generation_ != extended) {
            extended = extend_generation_;
            if (deadline) *deadline += std::chrono::milliseconds(ms);
        }
        if (!block_until(lk, deadline) && done_ < target) {
            record_timeout();
            return after_timeout(lk, target);
        }
    }
}

// One sleep of a waiter, counted while it lasts so that tests can see the caller is really
// blocked in the board; false when the deadline passed.
bool DmaEngine::block_until(Lock &lk, const std::optional<Clock::time_point> &deadline) {
    ++blocked_waiters_;
    bool in_time = true;
    if (!deadline)
        changed_.wait(lk);
    else
        in_time = changed_.wait_until(lk, *deadline) == std::cv_status::no_timeout ||
                  Clock::now() < *deadline;
    --blocked_waiters_;
    return in_time;
}

uint32_t DmaEngine::blocked_waiters() { return locked_get(blocked_waiters_); }

// The transfer in progress timed out: counted, its bytes so far kept for the timeout byte
// count.
void DmaEngine::record_timeout() {
    ++timeouts_;
    timeout_bytes_ = current_.active ? current_.bytes : 0;
}

// In timeout-as-normal mode the buffer in progress completes short and the wait succeeds;
// otherwise the wait fails, and the timeout action may give the buffer up.
uint32_t DmaEngine::after_timeout(Lock &lk, uint32_t target) {
    if (timeout_ok_) {
        if (current_.active) {
            uint64_t sequence = transfer_sequence_;
            current_.truncate = true;
            work_.notify_all();
            changed_.wait(lk, [&] { return transfer_ended(sequence); });
        }
        return end_wait(target, kWaitDoneByTimeout);
    }
    if (timeout_action_ & 1) give_up(lk);
    return end_wait(target, kWaitTimedOut);
}

// The count reached is the target when the wait got there, even if more buffers are done
// by now: those belong to the next wait.
uint32_t DmaEngine::end_wait(uint32_t target, uint32_t status) {
    wait_status_ = status;
    had_wakeup_ = status == kWaitWokenUp;
    uint32_t reached = std::min(done_, target);
    if (status < kWaitTimedOut) consumed_ = std::max(consumed_, reached);
    return reached;
}

void DmaEngine::wakeup() {
    {
        Lock lk(mutex_);
        ++wake_generation_;
    }
    changed_.notify_all();
}

uint32_t DmaEngine::had_wakeup() { return locked_get(had_wakeup_); }

uint32_t DmaEngine::wait_status() { return locked_get(wait_status_); }

uint32_t DmaEngine::clear_wait_status() {
    Lock lk(mutex_);
    return std::exchange(wait_status_, 0);
}

void DmaEngine::set_read_timeout(uint32_t ms) { locked_set(read_timeout_ms_, ms); }

void DmaEngine::set_write_timeout(uint32_t ms) { locked_set(write_timeout_ms_, ms); }

uint32_t DmaEngine::read_timeout() { return locked_get(read_timeout_ms_); }

uint32_t DmaEngine::write_timeout() { return locked_get(write_timeout_ms_); }

void DmaEngine::set_timeout_action(uint32_t action) { locked_set(timeout_action_, action); }

void DmaEngine::set_timeout_ok(uint32_t on) { locked_set(timeout_ok_, on); }

uint32_t DmaEngine::timeout_ok() { return locked_get(timeout_ok_); }

// The transfer in progress times out now, whatever its deadline: counted once here. Every
// waiter returns as timed out, and so does every later wait that needs that transfer, until it
// completes or is given up.
void DmaEngine::force_timeout() {
    {
        Lock lk(mutex_);
        record_timeout();
        ++force_generation_;
        if (current_.active) forced_number_ = current_.number;
    }
    changed_.notify_all();
}

// Every waiter's deadline moves one timeout period further.
void DmaEngine::extend_timeout() {
    {
        Lock lk(mutex_);
        ++extend_generation_;
    }
    changed_.notify_all();
}

uint32_t DmaEngine::timeouts() { return locked_get(timeouts_); }

uint32_t DmaEngine::timeout_bytes() { return locked_get(timeout_bytes_); }

uint32_t DmaEngine::timeout_goodbits() {
    Lock lk(mutex_);
    return timeout_bytes_ % 4 ? (timeout_bytes_ % 4) * 8 : 32;
}

} // namespace qorsim
