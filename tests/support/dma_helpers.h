// What the ring, transfer and event tests share: the check that a buffer holds what the virtual
// board sent as buffer n, and waiting for a condition that another thread makes true, with a
// bound generous enough for a loaded machine.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>

#include "libqor.h"
#include "sim/counting_source.h"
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
