// The data a channel delivers while no camera is attached, and the sink that keeps what output
// transfers send, so tests can prove that every buffer arrived whole and in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "data_source.h"

namespace qorsim {

// Little-endian 32-bit words: word 0 is the buffer number and word i the number plus i times
// an odd constant, so a buffer that is lost, repeated, shifted or torn shows in any word. A
// size that is not a multiple of 4 ends with the low bytes of the next word.
constexpr uint32_t kCountingStep = 0x9E3779B1u;
constexpr uint32_t counting_word(uint32_t number, size_t index) {
    return number + static_cast<uint32_t>(index) * kCountingStep;
}

// Offset of the first byte of data that differs from buffer `number`'s pattern, or size when
// all of it matches.
size_t counting_mismatch(uint32_t number, const uint8_t *data, size_t size);

class CountingSource final : public DataSource {
  public:
    void fill(uint32_t number, size_t offset, uint8_t *dst, size_t size) override;
    // Lines of 1024 bytes, or one line for a shorter frame.
    uint32_t line_width(size_t frame_bytes) const override;
};

// Keeps the most recent output buffers whole, oldest first.
class RecordingSink final : public DataSink {
  public:
    static constexpr size_t kKept = 64;
    void take(uint32_t number, size_t offset, const uint8_t *data, size_t size) override;
    std::vector<std::vector<uint8_t>> buffers() const;

  private:
    mutable std::mutex mutex_;
    std::deque<std::vector<uint8_t>> buffers_;
};

} // namespace qorsim
