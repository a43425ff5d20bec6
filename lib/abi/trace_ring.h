// The driver's trace ring, as driver command 48 copies it out: what the driver writes as it
// handles interrupts, waits, serial traffic and register accesses, and what the library's
// decoders read. Little-endian 32-bit words, 4096 bytes in all.
//
// The driver counts in words, two per record. write_count is every word it has written since
// it loaded (so write_count / 2 records; 1024 words or more means the ring has wrapped), and
// write_pos is the word offset, within the snapshot, of the record it writes next: 2 + 2 x the
// ring index. Once the ring has wrapped, the record at that index is the oldest one kept.
//
// A record either starts an item (its value is one of the codes below, its tag the driver's
// marks) or carries the next operand of the item before it. The driver writes an item and its
// operands together, so a snapshot never holds half an item; the decoders still cope with
// one that does (a corrupt or foreign snapshot), by wrapping every index at the ring's end.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qor::abi {

constexpr uint32_t kTraceRecords = 511;
constexpr uint32_t kTraceSnapshotBytes = 4096;
// The first word of the ring within the snapshot.
constexpr uint32_t kTraceRingWord = 2;

struct TraceRecord {
    uint32_t tag;
    uint32_t value;
};

struct TraceSnapshot {
    uint32_t write_count;
    uint32_t write_pos;
    TraceRecord records[kTraceRecords];
};
static_assert(sizeof(TraceSnapshot) == kTraceSnapshotBytes);
static_assert(offsetof(TraceSnapshot, records) == kTraceRingWord * 4);

// The tag of an item: the channel in bits 28-31, the driver's item sequence number in bits
// 0-23. Bits 24-27 are the driver's own and never shown.
constexpr uint32_t trace_tag(uint32_t channel, uint32_t sequence) {
    return (channel & 0xF) << 28 | (sequence & 0xFFFFFF);
}

// Item codes. Operands are listed with each; "-" marks one the decoders do not print.
enum TraceCode : uint32_t {
    kTraceReadGrab = 0x1001,
    kTraceIsrStart = 0x1002,
    kTraceIsrEnd = 0x1003, // status, channel -, seconds, nanoseconds
    kTraceDpcStart = 0x1004,
    kTraceDpcEnd = 0x1005,
    kTraceStartBuf = 0x1006,  // buffers started
    kTraceDoGrab = 0x1007,    // buffer number
    kTraceWaitStart = 0x1008, // buffer, channel -, seconds, nanoseconds, done, started, -
    kTraceNeedWait = 0x1009,
    kTraceWaitEnd = 0x100B, // buffer, channel -, seconds, nanoseconds, done, started
    kTraceLoaded = 0x100C,  // buffer, channel -, seconds, nanoseconds
    kTraceDone = 0x100D,    // buffer, channel -, seconds, nanoseconds
    kTraceSerial = 0x100E,
    kTraceTimeout = 0x100F, // buffer that timed out
    kTraceSet = 0x1010,
    kTraceSerRead = 0x1011,  // byte count n, then min(n, 15) bytes four to a word
    kTraceSerWrite = 0x1012, // as kTraceSerRead
    kTraceSerReadEnd = 0x1013,
    kTraceSerWriteEnd = 0x1014,
    kTraceTimestamp = 0x1018, // seconds, nanoseconds
    kTraceWakeup = 0x101C,
    kTraceFlush = 0x1020,
    kTraceRefTimestamp = 0x1025, // status, channel -, seconds, nanoseconds
    kTraceSerWait = 0x1027,
    kTraceAbort = 0x1033,
    kTraceRegWrite = 0x1042,          // descriptor, value
    kTraceRegRead = 0x1043,           // descriptor, value
    kTraceLoadSg = 0x104A,            // channel, list address, entries
    kTraceTransferCount = 0xDEAD3333, // buffer, channel -, bytes, lines
};

// The serial data an item carries: at most this many bytes.
constexpr uint32_t kTraceSerialBytes = 15;

} // namespace qor::abi
