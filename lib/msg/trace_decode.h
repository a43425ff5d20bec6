// Following a driver trace ring from one snapshot to the next: which records of a snapshot are
// new since the previous one, for the live reader and the file reader alike.
#pragma once

#include <cstdint>
#include <cstdio>

namespace qor {

// The decoder's state words after the snapshot in a trbuf-shaped buffer.
constexpr uint32_t kStateConsumed = 1024;
constexpr uint32_t kStateToDecode = 1025;
constexpr uint32_t kStateIndex = 1026;
constexpr uint32_t kStateRingSize = 1027;
constexpr uint32_t kTraceBufferWords = 1028;

struct TraceSpan {
    uint32_t start = 0;
    uint32_t count = 0;
};

class TraceFollower {
  public:
    // The records of the snapshot's counters to decode now. A snapshot that has wrapped but
    // whose write position lies outside the ring cannot say where its oldest record is: it is
    // reported on out and nothing of it is decoded.
    TraceSpan next(uint32_t write_count, uint32_t write_pos, FILE *out);
    // After a decode: the decoder's state words say how far it went (an item's operands may
    // take it past the records it was asked for).
    void decoded(const unsigned int *buf);
    bool first() const { return first_; }

  private:
    TraceSpan from_scratch(uint32_t records, uint32_t index, FILE *out);
    bool first_ = true;
    uint32_t previous_ = 0;  // the previous snapshot's record count
    uint32_t accounted_ = 0; // records decoded or skipped so far, operands included
    uint32_t index_ = 0;     // where the next new record lies
};

// The records a snapshot's write count says were written, and the ring index its write
// position names.
constexpr uint32_t records_of(uint32_t write_count) { return write_count / 2; }
constexpr uint32_t index_of(uint32_t write_pos) { return (write_pos - 2) / 2; }

} // namespace qor
