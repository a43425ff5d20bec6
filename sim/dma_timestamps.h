// The board's clock for a DMA channel: the time each buffer completed, kept with its slot, the
// reference time a driver can take, and whether stamps count from it or from the epoch.
#pragma once

#include <cstdint>

#include "dma_lock.h"

namespace qorsim {

class RingRegistry;

struct Timestamp {
    uint32_t number = 0;
    uint32_t seconds = 0;
    uint32_t microseconds = 0;
};

class DmaTimestamps {
  public:
    // The ring keeps each slot's stamp; it belongs to the same engine and outlives this.
    DmaTimestamps(DmaLock &lock, RingRegistry &ring);

    // When buffer `number` completed, read from the slot that holds it; all zero without a
    // ring or for number 0. A slot keeps the stamp of the last buffer it held.
    Timestamp timestamp(uint32_t number);
    Timestamp reference_time();
    void take_reference_time();
    // 0: stamps count from the epoch; otherwise from the reference time.
    void set_time_type(uint32_t type);

    // The completion time of buffer `number`, now. On the board thread, with the lock held.
    Timestamp stamp(const Lock &, uint32_t number);

  private:
    DmaLock &lock_;
    RingRegistry &ring_;
    Timestamp reference_;
    uint32_t time_type_ = 0;
    uint64_t last_stamp_us_ = 0;
};

} // namespace qorsim
