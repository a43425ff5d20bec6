// The events of one open channel: the board signals end of DMA, buffer done, status changes
// and the rest as interrupts, and the driver lets callers block until one occurs. Occurrences
// of an enabled type are counted, so a caller that comes back to wait after handling one does
// not miss the next; occurrences of a type that is not enabled are dropped, as a masked
// interrupt would be.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace qorsim {

class EventSource {
  public:
    static constexpr uint32_t kTypes = 20; // 1 to 19 exist; 0 is not used

    // Enable word: type in bits 0-23, continuous flag in bits 24-31. Enabling starts the
    // count afresh. Status 0, or kStatusInvalid for a type outside 0 to 19.
    int enable(uint32_t word);
    // Releases every caller blocked on the type: the way an event thread is stopped.
    int disable(uint32_t type);
    // Blocks until an occurrence is counted and takes it (0). A type that is not enabled, or
    // is disabled meanwhile, returns kStatusInterrupted at once: a waiter that arrives just
    // after its registration was removed must not block for ever. `once` disarms the type
    // after the occurrence, as a one-shot interrupt does.
    int wait(uint32_t type, bool once);
    int reset_counter(uint32_t type);
    // An occurrence, from the DMA engine or a test.
    void raise(uint32_t type);
    // Releases every waiter for good; later waits return at once.
    void shutdown();
    // Callers asleep in wait() right now, whatever their type.
    uint32_t blocked_waiters();

  private:
    struct Type {
        bool enabled = false;
        bool continuous = false;
        uint32_t pending = 0;
        uint64_t generation = 0; // changes when the type is disabled
    };
    std::mutex mutex_;
    std::condition_variable cv_;
    std::array<Type, kTypes> types_{};
    bool shutdown_ = false;
    uint32_t blocked_waiters_ = 0;
};

} // namespace qorsim
