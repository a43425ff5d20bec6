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
    // Bytes the next frame brings into a buffer of buffer_bytes: a camera sends the frame the
    // board was told to expect, and a transfer into a larger buffer ends with the frame. Called
    // on the board thread with the engine's lock held, as a transfer begins.
    virtual size_t frame_bytes(size_t buffer_bytes) { return buffer_bytes; }
    // Whether the next frame may begin: a triggered camera waits for its trigger, a stopped one
    // for ever. The engine asks again whenever it is poked. Called with the engine's lock held.
    virtual bool frame_ready() const { return true; }
    // Microseconds between frames at the source's own rate; 0 = as fast as memory allows.
    virtual uint32_t frame_interval_us() const { return 0; }
};

class DataSink {
  public:
    virtual ~DataSink() = default;
    // Receives bytes [offset, offset + size) of output buffer `number`, in order; offset 0
    // begins a new buffer. Called on the board thread.
    virtual void take(uint32_t number, size_t offset, const uint8_t *data, size_t size) = 0;
};

} // namespace qorsim
