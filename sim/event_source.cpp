/*
 * Counts occurrences per type under one mutex and hands each to a single waiter. raise() adds to
 * an enabled type's count, wait() sleeps until that count is above zero and takes one, and
 * disable() or shutdown() turns sleepers away with kStatusInterrupted. The types share one
 * condition variable, so a wake-up makes sleepers recheck their own type.
 */
#include "event_source.h"

#include "driver_abi.h"

namespace qorsim {

using qor::abi::kStatusInterrupted;
using qor::abi::kStatusInvalid;

int EventSource::enable(uint32_t word) {
    // 0x01000005 enables type 5 as continuous, 0x00000005 as one-shot.
    uint32_t type = word & 0xFFFFFFu;
    if (type >= kTypes) return kStatusInvalid;
    std::lock_guard lock(mutex_);
    Type &t = types_[type];
    t.enabled = true;
    t.continuous = (word >> 24) != 0;
    t.pending = 0;
    return 0;
}

int EventSource::disable(uint32_t type) {
    if (type >= kTypes) return kStatusInvalid;
    {
        std::lock_guard lock(mutex_);
        Type &t = types_[type];
        t.enabled = false;
        t.pending = 0;
        // A sleeper compares this with the value it saw on entry, so it leaves even if the type is
        // enabled again before it runs.
        ++t.generation;
    }
    cv_.notify_all();
    return 0;
}

int EventSource::wait(uint32_t type, bool once) {
    if (type >= kTypes) return kStatusInvalid;
    std::unique_lock lock(mutex_);
    Type &t = types_[type];
    if (!t.enabled || shutdown_) return kStatusInterrupted;
    uint64_t generation = t.generation;
    auto ready = [&] { return shutdown_ || t.generation != generation || t.pending > 0; };
    if (!ready()) {
        ++blocked_waiters_;
        cv_.wait(lock, ready);
        --blocked_waiters_;
    }
    if (shutdown_ || t.generation != generation) return kStatusInterrupted;
    --t.pending;
    if (once) t.enabled = false;
    return 0;
}

int EventSource::reset_counter(uint32_t type) {
    if (type >= kTypes) return kStatusInvalid;
    std::lock_guard lock(mutex_);
    types_[type].pending = 0;
    return 0;
}

void EventSource::raise(uint32_t type) {
    if (type >= kTypes) return;
    {
        std::lock_guard lock(mutex_);
        Type &t = types_[type];
        // A one-shot enable holds one occurrence; a continuous one counts them all.
        if (!t.enabled || (!t.continuous && t.pending > 0)) return;
        ++t.pending;
    }
    // Waking just one sleeper could pick a caller waiting for another type, leaving this
    // occurrence untaken.
    cv_.notify_all();
}

void EventSource::shutdown() {
    {
        std::lock_guard lock(mutex_);
        shutdown_ = true;
    }
    cv_.notify_all();
}

uint32_t EventSource::blocked_waiters() {
    std::lock_guard lock(mutex_);
    return blocked_waiters_;
}

} // namespace qorsim
