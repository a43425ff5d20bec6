// What every flash chip model shares: erasing a sector and the busy clock.

#include <time.h>

#include <cstring>

#include "flash_chips.h"

namespace qorsim {

uint64_t monotonic_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

void FlashChip::erase_sector(uint32_t byte) {
    uint32_t first = byte % params.size / params.sector * params.sector;
    // Erased cells read 0xFF, which the inverted store keeps as 0.
    std::memset(inverted + first, 0, params.sector);
}

void FlashChip::start_busy(uint32_t operation, uint64_t ns) {
    state.operation = operation;
    state.busy_until_ns = monotonic_ns() + ns;
}

bool FlashChip::busy() {
    if (state.operation == kIdle) return false;
    if (state.stuck || monotonic_ns() < state.busy_until_ns) return true;
    state.operation = kIdle;
    return false;
}

} // namespace qorsim
