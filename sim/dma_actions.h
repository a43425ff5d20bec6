// The register writes a driver makes for the application at the start and at the end of each
// DMA transfer (a camera trigger, a strobe, a flag): one register request for each end, and an
// action code saying on which transfers it is made.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "dma_lock.h"
#include "driver_abi.h"

namespace qorsim {

// Action codes: on which transfers the write is made.
constexpr uint32_t kActionNever = 0;
constexpr uint32_t kActionOnce = 1;    // the first transfer after the action is set
constexpr uint32_t kActionAlways = 2;  // every transfer
constexpr uint32_t kActionOneLeft = 3; // the last buffer asked for, outside continuous mode

class DmaActions {
  public:
    // write_register makes the write on the board; false for a descriptor it does not decode.
    DmaActions(DmaLock &lock, std::function<bool(uint32_t descriptor, uint32_t value)> write);

    int set_start_register(const qor::abi::RegRequest &r);
    int set_end_register(const qor::abi::RegRequest &r);
    void set_start_action(uint32_t action);
    void set_end_action(uint32_t action);

    // Makes the start or end write of a transfer when its action says so; `last` tells whether
    // this transfer is the last one asked for. On the board thread, with the lock held.
    void perform(const Lock &, bool at_start, bool last);

  private:
    struct Action {
        std::optional<qor::abi::RegRequest> reg;
        uint32_t when = kActionAlways;
        bool spent = false; // a once-only write was made
    };
    void set_action(Action &a, uint32_t when);

    DmaLock &lock_;
    std::function<bool(uint32_t, uint32_t)> write_register_;
    Action start_, end_;
};

} // namespace qorsim
