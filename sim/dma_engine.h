// The DMA engine of one open channel, put together from its pieces: the ring of registered
// buffers (ring_registry.h), the board thread that moves the data (transfer_engine.h), the
// waits with the channel's timeouts (dma_waits.h), the board's clock (dma_timestamps.h) and the
// register writes made at each transfer (dma_actions.h). Every piece keeps its state under the
// engine's one lock (dma_lock.h).
//
// The board thread writes into the registered memory from its own thread, so every command
// that can take memory away from it (releasing or re-registering a slot, resizing or tearing
// down the ring, freeing board memory, cancelling, closing) first stops the transfer that
// touches it and waits until the board thread has let go: after such a command returns, the
// caller may free the memory. The commands that cross the ring and the transfers live here;
// the rest are reached through the pieces.
#pragma once

#include <cstdint>
#include <functional>

#include "data_source.h"
#include "dma_actions.h"
#include "dma_lock.h"
#include "dma_timestamps.h"
#include "dma_waits.h"
#include "driver_abi.h"
#include "ring_registry.h"
#include "transfer_engine.h"

namespace qorsim {

// What the engine drives on the board around it.
struct DmaHooks {
    // A deferred register write at the start or end of a transfer; false for a descriptor the
    // board does not decode.
    std::function<bool(uint32_t descriptor, uint32_t value)> write_register;
    std::function<void(uint32_t event_type)> raise_event;
};

class DmaEngine {
  public:
    // The source and sink belong to the channel and outlive the engine.
    DmaEngine(DmaHooks hooks, DataSource &source, DataSink &sink);
    ~DmaEngine();
    DmaEngine(const DmaEngine &) = delete;
    DmaEngine &operator=(const DmaEngine &) = delete;

    // Stops the transfer in progress, joins the board thread and releases every waiter; every
    // later call returns at once. Called when the channel closes.
    void shutdown();

    // Sizing the ring stops transfers, starts the counts afresh and ends every wait on the
    // ring as it was.
    int set_ring_size(uint32_t n);
    int register_buffer(const qor::abi::BufferDescriptor &d);
    // A buffer that must lie wholly in board memory from ring().allocate_board_memory().
    int register_board_buffer(const qor::abi::BufferDescriptor &d);
    int release_buffer(uint32_t slot);
    // The ring is released: every wait on it ends. Board memory goes, and the slots that lie
    // in it with it, unless persistent mode keeps it.
    int release_board_memory();
    // Counts, timeouts and wait status start afresh.
    void reset_counts();

    RingRegistry &ring() { return ring_; }
    TransferEngine &transfers() { return transfers_; }
    DmaWaits &waits() { return waits_; }
    DmaTimestamps &timestamps() { return timestamps_; }
    DmaActions &actions() { return actions_; }

  private:
    int put(const qor::abi::BufferDescriptor &d, bool board_memory);

    DmaLock lock_;
    RingRegistry ring_;
    DmaTimestamps timestamps_;
    DmaActions actions_;
    TransferEngine transfers_;
    DmaWaits waits_;
};

} // namespace qorsim
