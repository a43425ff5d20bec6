/*
 * Keeps the slot records of one DMA channel, all guarded by the lock it is given. Methods that
 * take a Lock rely on the caller's hold, so several steps can form one change; the others lock for
 * themselves. Registering, resizing and clearing only edit records.
 */
#include "ring_registry.h"

namespace qorsim {

using namespace qor::abi;

// Both vectors get their full length here and are not resized afterwards, so slot pointers stay
// valid, though their contents can change once the lock is released.
RingRegistry::RingRegistry(DmaLock &lock)
    : lock_(lock), slots_(kMaxSlots), registered_(kMaxSlots, false) {}

uint32_t RingRegistry::ring_size() { return lock_.get(ring_size_); }

int RingRegistry::set_max_buffers(uint32_t n) {
    if (n == 0 || n > kMaxSlots) return kStatusInvalid;
    lock_.set(max_buffers_, n);
    return 0;
}

uint32_t RingRegistry::max_buffers() { return lock_.get(max_buffers_); }

uint64_t RingRegistry::allocate_board_memory(uint32_t size) {
    // Allocated before the lock is taken, so other users of the channel do not wait for it.
    BoardBlock block = BoardBlock::allocate(size);
    if (!block) return 0;
    Lock lk(lock_.mutex);
    return board_memory_.add(std::move(block));
}

uint32_t RingRegistry::buffer_mode(uint32_t word) {
    Lock lk(lock_.mutex);
    if (word != 0xFFFFFFFFu) mode_word_ = word;
    return mode_word_;
}

void RingRegistry::set_umem_lock(uint32_t method) { lock_.set(umem_lock_, method); }

uint32_t RingRegistry::umem_lock() { return lock_.get(umem_lock_); }

int RingRegistry::set_sglist(uint64_t address, uint32_t slot, uint32_t count) {
    if (slot >= kMaxSlots) return kStatusInvalid;
    Lock lk(lock_.mutex);
    // These fields last until put or clear next resets the slot.
    slots_[slot].sg_address = address;
    slots_[slot].sg_count = count;
    return 0;
}

std::optional<std::pair<uint64_t, uint32_t>> RingRegistry::sglist(uint32_t slot) {
    if (slot >= kMaxSlots) return std::nullopt;
    Lock lk(lock_.mutex);
    return std::make_pair(slots_[slot].sg_address, slots_[slot].sg_count);
}

uint32_t RingRegistry::transfer_status(uint32_t slot) {
    if (slot >= kMaxSlots) return 0;
    Lock lk(lock_.mutex);
    return slots_[slot].status_word;
}

std::optional<uint32_t> RingRegistry::slot_of(const Lock &, uint32_t number) const {
    // Guards the modulo against a zero divisor and number - 1 against wrapping. With 4 slots,
    // buffers 1, 4 and 5 land in slots 0, 3 and 0.
    if (ring_size_ == 0 || number == 0) return std::nullopt;
    return (number - 1) % ring_size_;
}

const Slot *RingRegistry::holding(const Lock &lk, uint32_t number) const {
    auto slot = slot_of(lk, number);
    return slot && registered_[*slot] ? &slots_[*slot] : nullptr;
}

void RingRegistry::put(const Lock &, const BufferDescriptor &d, bool board_memory) {
    Slot &s = slots_[d.index];
    // The reset also drops the old scatter-gather list, status word and completion time.
    s = Slot{};
    s.address = reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(d.address));
    s.size = d.size;
    s.output = d.write_flag != 0;
    s.board_memory = board_memory;
    registered_[d.index] = true;
}

int RingRegistry::set_slot_size(const Lock &, const BufferDescriptor &d) {
    // Only size and direction change; the address and the last transfer's results stay.
    if (!registered_[d.index]) return kStatusInvalid;
    slots_[d.index].size = d.size;
    slots_[d.index].output = d.write_flag != 0;
    return 0;
}

void RingRegistry::clear(const Lock &, uint32_t slot) {
    slots_[slot] = Slot{};
    registered_[slot] = false;
}

bool RingRegistry::in_board_memory(const Lock &, const BufferDescriptor &d) const {
    return board_memory_.contains(d.address, d.size);
}

} // namespace qorsim
