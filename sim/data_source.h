// The far side of a DMA channel: what feeds its input transfers and what takes its output
// transfers. The DMA engine knows nothing of cameras; it asks the source for a frame in pieces,
// so that a transfer can be cut short (a timeout, a cancel) with the bytes moved so far
// counted, and a camera model can later take the pattern generator's place behind this seam.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qorsim {

class DataSource {
  public:
    virtual ~DataSource() = default;
    // Writes bytes [offset, offset + size) of frame `number` to dst. The engine moves a frame
    // in order and in pieces whose offsets are multiples of 4. Called on the board thread
    // without the engine's lock held.
    virtual void fill(uint32_t number, size_t offset, uint8_t *dst, size_t size) = 0;
    // Bytes per line of a frame of frame_bytes, for the per-slot transfer-status word.
    virtual uint32_t line_width(size_t frame_bytes) const = 0;
};

class DataSink {
  public:
    virtual ~DataSink() = default;
    // Receives bytes [offset, offset + size) of output buffer `number`, in order; offset 0
    // begins a new buffer. Called on the board thread.
    virtual void take(uint32_t number, size_t offset, const uint8_t *data, size_t size) = 0;
};

} // namespace qorsim
