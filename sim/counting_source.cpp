/*
 * Makes and checks the counting pattern, and records what output transfers send. The source and
 * the checker both take their words from counting_word, so any part of a buffer can be produced or
 * verified from its number and offset alone.
 */
#include "counting_source.h"

#include <algorithm>
#include <cstring>

namespace qorsim {
namespace {

constexpr uint32_t kLineWidth = 1024;

void put_word(uint8_t *dst, uint32_t w, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i)
        dst[i] = static_cast<uint8_t>(w >> (8 * i));
}

} // namespace

// The data must begin at the buffer's start. With size 6, the last step compares only the two low
// bytes of word 1.
size_t counting_mismatch(uint32_t number, const uint8_t *data, size_t size) {
    for (size_t off = 0; off < size; off += 4) {
        uint8_t want[4];
        put_word(want, counting_word(number, off / 4), 4);
        size_t n = std::min<size_t>(4, size - off);
        for (size_t i = 0; i < n; ++i)
            if (data[off + i] != want[i]) return off + i;
    }
    return size;
}

// Four words per step, in vector registers where the machine has them: this is the virtual
// board's DMA, and its speed is what the benchmarks compare with memcpy.
void CountingSource::fill(uint32_t number, size_t offset, uint8_t *dst, size_t size) {
    using Words = uint32_t __attribute__((vector_size(16)));
    // The offset must be a multiple of 4, since the pattern is resumed at a whole word.
    size_t index = offset / 4;
    size_t words = size / 4;
    Words w;
    for (uint32_t lane = 0; lane < 4; ++lane)
        w[lane] = counting_word(number, index + lane);
    // Each lane moves on four words at a time; unsigned wrap-around keeps it equal to
    // counting_word.
    const Words step = Words{} + 4 * kCountingStep;
    size_t i = 0;
    for (; i + 4 <= words; i += 4) {
        // memcpy allows an unaligned dst. Lanes are stored in host byte order, which matches
        // put_word on a little-endian machine.
        std::memcpy(dst + 4 * i, &w, sizeof w);
        w += step;
    }
    for (; i < words; ++i)
        put_word(dst + 4 * i, counting_word(number, index + i), 4);
    // For size 10, two whole words are followed by the low two bytes of the third.
    if (size % 4) put_word(dst + 4 * words, counting_word(number, index + words), size % 4);
}

uint32_t CountingSource::line_width(size_t frame_bytes) const {
    return frame_bytes < kLineWidth ? static_cast<uint32_t>(frame_bytes) : kLineWidth;
}

void RecordingSink::take(uint32_t, size_t offset, const uint8_t *data, size_t size) {
    std::lock_guard lock(mutex_);
    // Offset 0 starts a new buffer and other pieces are appended, so a buffer's pieces must arrive
    // in order.
    if (offset == 0 || buffers_.empty()) {
        if (buffers_.size() == kKept) buffers_.pop_front();
        buffers_.emplace_back();
    }
    buffers_.back().insert(buffers_.back().end(), data, data + size);
}

std::vector<std::vector<uint8_t>> RecordingSink::buffers() const {
    std::lock_guard lock(mutex_);
    return {buffers_.begin(), buffers_.end()};
}

} // namespace qorsim
