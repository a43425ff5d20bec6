/*
 * Records a driver's activity as items in a ring kept in the unit's state, and copies that ring
 * out on request. An item is one tagged record holding its code, followed by a record with tag 0
 * for each operand. The dispatcher calls the start hook before a command's handler and the end
 * hook after it, with the handler's status; interrupts and test injections arrive separately. All
 * of them go through one writer, which takes the unit's lock itself.
 */
#include "driver_trace.h"

#include <time.h>

#include <algorithm>
#include <vector>

#include "qorsim.h"
#include "request.h"

namespace qorsim {
namespace {

using namespace qor::abi;

struct WallTime {
    uint32_t seconds;
    uint32_t nanoseconds;
};

WallTime now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return {static_cast<uint32_t>(ts.tv_sec), static_cast<uint32_t>(ts.tv_nsec)};
}

// Appends one record; the caller holds the unit's lock. A corrupt position (a state file from
// elsewhere, or a test's) is brought back into the ring rather than written through.
void append(TraceSnapshot &ring, uint32_t tag, uint32_t value) {
    // Positions count words and a record takes two, so kTraceRingWord + 6 is record 3 and the next
    // position is kTraceRingWord + 8. A position below kTraceRingWord makes the unsigned
    // subtraction wrap, so it is tested separately.
    uint32_t index = (ring.write_pos - kTraceRingWord) / 2;
    if (ring.write_pos < kTraceRingWord || index >= kTraceRecords) index = 0;
    ring.records[index] = {tag, value};
    index = (index + 1) % kTraceRecords;
    ring.write_pos = kTraceRingWord + 2 * index;
    ring.write_count += 2;
}

// Serial bytes as a serial item carries them: the count, then up to 15 bytes four to a word,
// the first in the low byte.
std::vector<uint32_t> serial_operands(std::string_view bytes) {
    // The count is the full size even when fewer bytes are copied: 20 bytes give a count of 20 and
    // only the first 15. Bytes 1 to 5 give 5, 0x04030201, 0x00000005.
    std::vector<uint32_t> ops{static_cast<uint32_t>(bytes.size())};
    size_t m = std::min<size_t>(bytes.size(), kTraceSerialBytes);
    for (size_t i = 0; i < m; ++i) {
        if (i % 4 == 0) ops.push_back(0);
        ops.back() |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << (8 * (i % 4));
    }
    return ops;
}

void item(ChannelContext &ctx, uint32_t code, std::initializer_list<uint32_t> operands) {
    write_trace_item(ctx.state, std::nullopt, ctx.channel, code,
                     std::span(operands.begin(), operands.size()));
}

// A wait item: the buffer waited for, the channel, the time, and the channel's counts.
void wait_item(ChannelContext &ctx, uint32_t code, uint32_t buffer) {
    WallTime t = now();
    // The counts are fetched before the item is written because the engine's lock comes before the
    // unit's lock; asking for them under the unit's lock would reverse that order.
    uint32_t done = ctx.runtime.dma.transfers().done_count();
    uint32_t started = ctx.runtime.dma.transfers().started_count();
    uint32_t channel = static_cast<uint32_t>(ctx.channel);
    if (code == kTraceWaitStart)
        item(ctx, code, {buffer, channel, t.seconds, t.nanoseconds, done, started, 0});
    else
        item(ctx, code, {buffer, channel, t.seconds, t.nanoseconds, done, started});
}

template <class T> bool parameter_in(const RequestBlock &block, T &out) {
    if (block.in_size < sizeof(T) || block.in_ptr == 0) return false;
    std::memcpy(&out, reinterpret_cast<const void *>(block.in_ptr), sizeof(T));
    return true;
}

template <class T> bool parameter_out(const RequestBlock &block, T &out) {
    // Tests what the handler returned, not the room the caller offered, so an output block left
    // unfilled is not taken for a result.
    if (block.bytes_returned < sizeof(T) || block.out_ptr == 0) return false;
    std::memcpy(&out, reinterpret_cast<const void *>(block.out_ptr), sizeof(T));
    return true;
}

} // namespace

void write_trace_item(StateData &state, std::optional<uint32_t> tag, int channel, uint32_t code,
                      std::span<const uint32_t> operands) {
    UnitState::Lock lock(&state.header.lock);
    DriverTraceState &t = state.trace;
    // Leaving before the sequence number is taken means that dropped items leave no gap in the
    // numbering. Injected items do not use up a number either.
    if (!tag && t.paused) return;
    append(t.ring, tag ? *tag : trace_tag(static_cast<uint32_t>(channel), t.sequence++), code);
    for (uint32_t op : operands)
        append(t.ring, 0, op);
}

// Only a wait is recorded ahead of its handler: it can block, and this item holds the counts as
// they stood before it did.
void trace_command_start(ChannelContext &ctx, const RequestBlock &block) {
    uint32_t word = 0;
    if (block.code == QOR_CMD_WAIT_BUFFERS && parameter_in(block, word))
        wait_item(ctx, kTraceWaitStart, word);
}

void trace_command_end(ChannelContext &ctx, const RequestBlock &block, int status) {
    uint32_t word = 0;
    RegRequest reg{};
    switch (block.code) {
    case QOR_CMD_REG_WRITE:
        if (status == 0 && parameter_in(block, reg))
            item(ctx, kTraceRegWrite, {reg.address, static_cast<uint32_t>(reg.value)});
        break;
    case QOR_CMD_REG_READ:
        if (status == 0 && parameter_out(block, reg))
            item(ctx, kTraceRegRead, {reg.address, static_cast<uint32_t>(reg.value)});
        break;
    case QOR_CMD_START_BUFFERS:
        if (status == 0 && parameter_in(block, word)) item(ctx, kTraceStartBuf, {word});
        break;
    case QOR_CMD_WAIT_BUFFERS:
        if (parameter_in(block, word)) {
            // Any nonzero status adds this item ahead of the wait's end, which is written whatever
            // the status.
            if (status != 0) item(ctx, kTraceTimeout, {word});
            wait_item(ctx, kTraceWaitEnd, word);
        }
        break;
    case QOR_CMD_SERIAL_SEND:
        if (status == 0 && block.in_size >= offsetof(SerialSendParam, data)) {
            SerialSendParam head{};
            std::memcpy(&head, reinterpret_cast<const void *>(block.in_ptr),
                        offsetof(SerialSendParam, data));
            std::string_view data(reinterpret_cast<const char *>(block.in_ptr) +
                                      offsetof(SerialSendParam, data),
                                  head.byte_count);
            auto ops = serial_operands(data);
            write_trace_item(ctx.state, std::nullopt, ctx.channel, kTraceSerWrite, ops);
        }
        break;
    case QOR_CMD_SERIAL_RECEIVE:
        if (status == 0 && block.bytes_returned > 0) {
            auto ops = serial_operands(
                {reinterpret_cast<const char *>(block.out_ptr), block.bytes_returned});
            write_trace_item(ctx.state, std::nullopt, ctx.channel, kTraceSerRead, ops);
        }
        break;
    case QOR_CMD_USER_DMA_WAKEUP:
        item(ctx, kTraceWakeup, {});
        break;
    case QOR_CMD_STOP_BUFFERS:
        item(ctx, kTraceAbort, {});
        break;
    default:
        break;
    }
}

void trace_interrupt(StateData &state, int channel, uint32_t event) {
    WallTime t = now();
    uint32_t end[] = {event, static_cast<uint32_t>(channel), t.seconds, t.nanoseconds};
    // Both items belong to one interrupt, but each takes the lock on its own, so another writer's
    // item can land between them.
    write_trace_item(state, std::nullopt, channel, kTraceIsrStart, {});
    write_trace_item(state, std::nullopt, channel, kTraceIsrEnd, end);
}

// ---- Driver command 48 and the test controls.

namespace {

int get_trace(ChannelContext &ctx, Request &req) {
    TraceSnapshot copy;
    {
        // The lock covers only the copy, which keeps half-written items out of it; the caller's
        // buffer is filled after the lock is released.
        UnitState::Lock lock(&ctx.state.header.lock);
        copy = ctx.state.trace.ring;
    }
    return req.write(copy) ? 0 : kStatusInvalid;
}

// Runs f on the named board's state, or returns false without running it when the board is not
// found or its state cannot be had. The lock is left to f, because write_trace_item takes it
// itself. The local shared_ptr keeps the unit alive meanwhile.
template <class F> bool with_trace(const std::string &board, F f) {
    std::shared_ptr<Unit> unit = find_named_board(board);
    std::string error;
    UnitState *state = unit ? unit->state(&error) : nullptr;
    if (!state) return false;
    f(state->data());
    return true;
}

} // namespace

void add_trace_commands(CommandTable &table) { table.add(QOR_CMD_GET_TRACE, get_trace); }

bool inject_trace_item(const std::string &board, uint32_t tag, uint32_t code,
                       const std::vector<uint32_t> &operands) {
    return with_trace(board, [&](StateData &s) { write_trace_item(s, tag, 0, code, operands); });
}

bool set_trace_counters(const std::string &board, uint32_t write_count, uint32_t write_pos) {
    // A position outside the ring is accepted here; the next append goes to record 0 instead.
    return with_trace(board, [&](StateData &s) {
        UnitState::Lock lock(&s.header.lock);
        s.trace.ring.write_count = write_count;
        s.trace.ring.write_pos = write_pos;
    });
}

bool set_trace_record(const std::string &board, uint32_t index, uint32_t tag, uint32_t value) {
    if (index >= kTraceRecords) return false;
    return with_trace(board, [&](StateData &s) {
        UnitState::Lock lock(&s.header.lock);
        s.trace.ring.records[index] = {tag, value};
    });
}

bool pause_driver_trace(const std::string &board, bool paused) {
    return with_trace(board, [&](StateData &s) {
        UnitState::Lock lock(&s.header.lock);
        s.trace.paused = paused;
    });
}

std::optional<TraceSnapshot> trace_snapshot(const std::string &board) {
    std::optional<TraceSnapshot> out;
    // If the board's state cannot be had, the lambda does not run and the result stays empty.
    with_trace(board, [&](StateData &s) {
        UnitState::Lock lock(&s.header.lock);
        out = s.trace.ring;
    });
    return out;
}

} // namespace qorsim
