/*
 * Turns the wall clock into completion stamps for DMA buffers and reads them back from the ring.
 * The board thread asks for a stamp with the engine's lock already held; lookups and settings take
 * that lock themselves, so calling them with it held would deadlock.
 */
#include "dma_timestamps.h"

#include <sys/time.h>

#include <algorithm>

#include "ring_registry.h"

namespace qorsim {

DmaTimestamps::DmaTimestamps(DmaLock &lock, RingRegistry &ring) : lock_(lock), ring_(ring) {}

Timestamp DmaTimestamps::timestamp(uint32_t number) {
    Lock lk(lock_.mutex);
    auto slot = ring_.slot_of(lk, number);
    if (!slot) return {};
    return ring_.slot(lk, *slot).done_at;
}

Timestamp DmaTimestamps::reference_time() { return lock_.get(reference_); }

void DmaTimestamps::take_reference_time() {
    timeval tv;
    gettimeofday(&tv, nullptr);
    Lock lk(lock_.mutex);
    reference_ = {0, static_cast<uint32_t>(tv.tv_sec), static_cast<uint32_t>(tv.tv_usec)};
}

void DmaTimestamps::set_time_type(uint32_t type) { lock_.set(time_type_, type); }

// The board's clock never repeats a stamp, so buffers completed within one microsecond still
// have increasing times.
Timestamp DmaTimestamps::stamp(const Lock &, uint32_t number) {
    timeval tv;
    gettimeofday(&tv, nullptr);
    uint64_t us = static_cast<uint64_t>(tv.tv_sec) * 1000000u + static_cast<uint64_t>(tv.tv_usec);
    if (time_type_ != 0)
        us -= static_cast<uint64_t>(reference_.seconds) * 1000000u + reference_.microseconds;
    // With a last stamp of 5000000 and a clock reading of 4999998 the result is 5000001, returned
    // as 5 seconds and 1 microsecond.
    us = std::max(us, last_stamp_us_ + 1);
    last_stamp_us_ = us;
    return {number, static_cast<uint32_t>(us / 1000000u), static_cast<uint32_t>(us % 1000000u)};
}

} // namespace qorsim
