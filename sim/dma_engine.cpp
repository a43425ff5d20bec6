/*
 * Joins the ring, transfers, waits, timestamps and actions of a DMA channel around one shared
 * lock. Operations that touch several parts live here: each takes the lock once and passes it down
 * as proof, so other threads never see a half-made change. A slot's transfer is stopped before its
 * buffer is replaced or cleared.
 */
#include "dma_engine.h"

namespace qorsim {

using namespace qor::abi;

DmaEngine::DmaEngine(DmaHooks hooks, DataSource &source, DataSink &sink)
    : ring_(lock_), timestamps_(lock_, ring_), actions_(lock_, std::move(hooks.write_register)),
      transfers_(lock_, ring_, timestamps_, actions_, std::move(hooks.raise_event), source, sink),
      waits_(lock_, ring_, transfers_) {}

DmaEngine::~DmaEngine() { shutdown(); }

// May be called again, as the destructor does after an explicit shutdown. The lock is released
// before the join, since a thread that needs it to see the flag could otherwise never finish.
void DmaEngine::shutdown() {
    {
        Lock lk(lock_.mutex);
        if (lock_.shutdown) return;
        lock_.shutdown = true;
    }
    lock_.work.notify_all();
    lock_.changed.notify_all();
    transfers_.join();
}

int DmaEngine::set_ring_size(uint32_t n) {
    Lock lk(lock_.mutex);
    // Checked first, so a refused size leaves counts and ring untouched.
    if (!ring_.can_hold(lk, n)) return kStatusInvalid;
    transfers_.restart_counts(lk, 0);
    ring_.set_size(lk, n);
    waits_.end_ring(lk);
    return 0;
}

int DmaEngine::register_buffer(const BufferDescriptor &d) {
    if (d.index >= kMaxSlots) return kStatusInvalid;
    return put(d, false);
}

int DmaEngine::register_board_buffer(const BufferDescriptor &d) {
    if (d.index >= kMaxSlots || d.address == 0) return kStatusInvalid;
    return put(d, true);
}

int DmaEngine::put(const BufferDescriptor &d, bool board_memory) {
    Lock lk(lock_.mutex);
    if (d.address == 0) return ring_.set_slot_size(lk, d);
    if (board_memory && !ring_.in_board_memory(lk, d)) return kStatusInvalid;
    transfers_.stop_transfer_on(lk, d.index);
    ring_.put(lk, d, board_memory);
    lock_.work.notify_all();
    return 0;
}

int DmaEngine::release_buffer(uint32_t slot) {
    if (slot >= kMaxSlots) return kStatusInvalid;
    Lock lk(lock_.mutex);
    transfers_.stop_transfer_on(lk, slot);
    ring_.clear(lk, slot);
    return 0;
}

int DmaEngine::release_board_memory() {
    Lock lk(lock_.mutex);
    // Comes before the early return, so the waits are told even when the board memory is kept.
    waits_.end_ring(lk);
    if (ring_.keeps_board_memory(lk)) return 0;
    for (uint32_t i = 0; i < kMaxSlots; ++i) {
        if (!ring_.registered(lk, i) || !ring_.slot(lk, i).board_memory) continue;
        transfers_.stop_transfer_on(lk, i);
        ring_.clear(lk, i);
    }
    ring_.free_board_memory(lk);
    return 0;
}

void DmaEngine::reset_counts() {
    Lock lk(lock_.mutex);
    transfers_.restart_counts(lk, 0);
    waits_.reset(lk);
}

} // namespace qorsim
