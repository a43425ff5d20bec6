// The ring of a DMA channel as the driver knows it: which slots have memory registered, how
// many slots the ring has, the driver's buffer-mode word and user-memory locking method, the
// scatter-gather list handed over for each slot, and the board memory a ring in mmap mode
// lives in. Buffer n (counting from 1 since the ring was sized or the count set) lives in slot
// (n - 1) mod ring size.
//
// The board thread writes into registered memory without the lock, so taking memory away from
// it (releasing or re-registering a slot, resizing the ring, freeing board memory) is the
// engine's job: it stops the transfer touching the slot first. This piece only keeps the
// records.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "board_memory.h"
#include "dma_lock.h"
#include "dma_timestamps.h"
#include "driver_abi.h"

namespace qorsim {

// Ring slots a channel can register.
constexpr uint32_t kMaxSlots = 2048;

// One slot: the memory registered for it, and what the last transfer into it left.
struct Slot {
    uint8_t *address = nullptr;
    uint32_t size = 0;
    bool output = false;
    bool board_memory = false;
    uint64_t sg_address = 0;
    uint32_t sg_count = 0;
    uint32_t status_word = 0; // lines and line width of the last transfer
    Timestamp done_at;
};

class RingRegistry {
  public:
    explicit RingRegistry(DmaLock &lock);

    uint32_t ring_size();
    int set_max_buffers(uint32_t n);
    uint32_t max_buffers();
    // Board memory for a ring in mmap mode; 0 when none can be had.
    uint64_t allocate_board_memory(uint32_t size);
    // Sets the mode word, unless word is all ones, and answers it: bit 1 mmap buffers, bit 2
    // persistent buffers.
    uint32_t buffer_mode(uint32_t word);
    void set_umem_lock(uint32_t method);
    uint32_t umem_lock();
    int set_sglist(uint64_t address, uint32_t slot, uint32_t count);
    // The slot's list as a driver would log it; empty for a bad slot.
    std::optional<std::pair<uint64_t, uint32_t>> sglist(uint32_t slot);
    // The slot's transfer-status word; 0 for a bad slot.
    uint32_t transfer_status(uint32_t slot);

    // With the lock held.
    uint32_t size(const Lock &) const { return ring_size_; }
    // A ring of n slots is within the maximum the driver was given.
    bool can_hold(const Lock &, uint32_t n) const { return n != 0 && n <= max_buffers_; }
    void set_size(const Lock &, uint32_t n) { ring_size_ = n; }
    // The slot of buffer `number`; none without a ring or for number 0.
    std::optional<uint32_t> slot_of(const Lock &, uint32_t number) const;
    // The registered slot that holds buffer `number`, or null.
    const Slot *holding(const Lock &, uint32_t number) const;
    bool registered(const Lock &, uint32_t slot) const { return registered_[slot]; }
    Slot &slot(const Lock &, uint32_t slot) { return slots_[slot]; }
    // Records new memory for a slot below kMaxSlots, forgetting what it held.
    void put(const Lock &, const qor::abi::BufferDescriptor &d, bool board_memory);
    // A new transfer size for a registered slot; the transfer in progress keeps its own.
    int set_slot_size(const Lock &, const qor::abi::BufferDescriptor &d);
    void clear(const Lock &, uint32_t slot);
    bool in_board_memory(const Lock &, const qor::abi::BufferDescriptor &d) const;
    // Persistent mode: board memory outlives ring set-ups and is not released.
    bool keeps_board_memory(const Lock &) const { return mode_word_ & 4; }
    // Only once no registered slot lies in it.
    void free_board_memory(const Lock &) { board_memory_.clear(); }

  private:
    DmaLock &lock_;
    std::vector<Slot> slots_;
    std::vector<bool> registered_;
    BoardMemory board_memory_;
    uint32_t ring_size_ = 0;
    uint32_t max_buffers_ = 1024;
    uint32_t mode_word_ = 0;
    uint32_t umem_lock_ = 0;
};

} // namespace qorsim
