// The handle's ring as other threads may see it. The ring belongs to the thread that sets it
// up, but a capture thread blocked in the driver may come back while that thread tears the
// ring down; so the size and the slot addresses a waiter reads after a driver call are
// accessed atomically, and every lookup is bounded by the handle's slot table, whatever the
// record holds.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "libqor.h"

namespace qor {

// Buffers in the ring, at most the table's size; 0 when there is no ring.
inline uint32_t ring_size(QorDev *dev) {
    uint32_t n = std::atomic_ref(dev->ring_buffer_numbufs).load(std::memory_order_acquire);
    return std::min<uint32_t>(n, MAX_DMA_BUFFERS);
}

inline void set_ring_size(QorDev *dev, uint32_t n) {
    std::atomic_ref(dev->ring_buffer_numbufs).store(n, std::memory_order_release);
}

// The slot's buffer; null for a free slot or one outside the table.
inline unsigned char *slot_address(QorDev *dev, uint32_t slot) {
    if (slot >= MAX_DMA_BUFFERS) return nullptr;
    return std::atomic_ref(dev->ring_buffers[slot]).load(std::memory_order_acquire);
}

inline void set_slot_address(QorDev *dev, uint32_t slot, unsigned char *address) {
    std::atomic_ref(dev->ring_buffers[slot]).store(address, std::memory_order_release);
}

} // namespace qor
