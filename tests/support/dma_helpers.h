// What the ring, transfer and event tests share: the check that a buffer holds what the virtual
// board sent as buffer n, and waiting for a condition that another thread makes true, with a
// bound generous enough for a loaded machine.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "libqor.h"
#include "sim/counting_source.h"
#include "sim/qorsim.h"
#include "support/virtual_board.h"

// True when size bytes at p are the board's pattern for buffer `number`.
inline bool holds_buffer(const unsigned char *p, uint32_t number, size_t size) {
    return p && qorsim::counting_mismatch(number, p, size) == size;
}

template <class Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Waits until at least n callers are asleep in the channel's buffer waits on the virtual
// board, so that what a test does next really happens to a blocked waiter.
inline bool buffer_waiters_blocked(const std::string &board, int channel, uint32_t n = 1) {
    return eventually([&] { return qorsim::blocked_waiters(board, channel).buffers >= n; },
                      std::chrono::seconds(30));
}

// The same for event waits.
inline bool event_waiters_blocked(const std::string &board, int channel, uint32_t n = 1) {
    return eventually([&] { return qorsim::blocked_waiters(board, channel).events >= n; },
                      std::chrono::seconds(30));
}
