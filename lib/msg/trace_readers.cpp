// The two trace readers: live, polling the driver, and from a file of raw snapshots. Both
// decode, from each snapshot, the records that are new since the one before.

#include <cstdio>
#include <cstring>

#include "abi/driver_abi.h"
#include "abi/trace_ring.h"
#include "core/driver_command.h"
#include "libqor.h"
#include "msg/trace_decode.h"

namespace qor {

using abi::kTraceRecords;

TraceSpan TraceFollower::from_scratch(uint32_t records, uint32_t index, FILE *out) {
    accounted_ = records;
    if (records <= kTraceRecords) {
        index_ = records;
        return {0, records};
    }
    // Wrapped: the oldest record kept is the one the driver overwrites next.
    if (index >= kTraceRecords) {
        std::fprintf(out,
                     "TraceBuf write position %u lies outside the ring of %u records; "
                     "%u records not decoded\n",
                     index, kTraceRecords, kTraceRecords);
        index_ = 0;
        return {};
    }
    index_ = index;
    return {index, kTraceRecords};
}

TraceSpan TraceFollower::next(uint32_t write_count, uint32_t write_pos, FILE *out) {
    uint32_t records = records_of(write_count);
    uint32_t index = index_of(write_pos);
    bool restarted = !first_ && records < previous_;
    bool start_over = first_ || restarted;
    first_ = false;
    previous_ = records;
    if (start_over) return from_scratch(records, index, out);
    uint32_t fresh = records > accounted_ ? records - accounted_ : 0;
    // More new records than the ring holds: the oldest of them are gone.
    if (fresh >= kTraceRecords) return from_scratch(records, index, out);
    accounted_ += fresh;
    return {index_, fresh};
}

void TraceFollower::decoded(const unsigned int *buf) {
    uint32_t asked = buf[kStateToDecode];
    uint32_t consumed = buf[kStateConsumed];
    if (asked == 0) return;
    // Operands past the records asked for were part of the last item: not new next time.
    if (consumed > asked) accounted_ += consumed - asked;
    index_ = buf[kStateIndex] % kTraceRecords;
}

namespace {

void decode(TraceFollower &follower, TraceSpan span, FILE *out, int *filter, int exclude) {
    if (span.count == 0) return;
    print_trace_entries(trbuf, out, span.start, span.count, kTraceRecords, filter, exclude);
    follower.decoded(trbuf);
}

// An idle poll or block prints a dot now and then, so a user sees the reader is alive.
void idle_dot(uint32_t idle) {
    if (idle % 10 != 0) return;
    std::printf(".");
    std::fflush(stdout);
}

} // namespace

} // namespace qor

extern "C" int qor_get_tracebuf(QorDev *dev, void *buf) {
    if (!dev || !buf) return -1;
    if (qor::is_dummy(dev)) return 0;
    return qor::send_command(dev, {.code = qor::abi::QOR_CMD_GET_TRACE,
                                   .out = buf,
                                   .out_size = qor::abi::kTraceSnapshotBytes});
}

extern "C" void qor_trace(QorDev *dev, FILE *out, int raw, int count, int *filter, int exclude) {
    std::memset(trbuf, 0, sizeof trbuf);
    std::printf("sizeof trbuf = %ld\n", static_cast<long>(qor::abi::kTraceSnapshotBytes));
    if (count < 0 || !out) return;
    qor::TraceFollower follower;
    uint32_t previous = 0;
    int idle = 0;
    for (;;) {
        qor_get_tracebuf(dev, trbuf);
        uint32_t records = qor::records_of(trbuf[0]);
        bool first = follower.first();
        if (first && !raw)
            std::fprintf(out, "TraceBuf %x entrys idx %d\n", records,
                         static_cast<int>(qor::index_of(trbuf[1])));
        if (!first && records == previous) {
            ++idle;
            if (!raw) qor::idle_dot(static_cast<uint32_t>(idle));
        } else if (!first) {
            if (!raw) std::printf("\n");
            idle = 0;
        }
        previous = records;
        qor::TraceSpan span = follower.next(trbuf[0], trbuf[1], out);
        if (span.count && raw)
            std::fwrite(trbuf, 1, qor::abi::kTraceSnapshotBytes, out);
        else if (span.count)
            qor::decode(follower, span, out, filter, exclude);
        if (count == 0 && span.count == 0) qor_msleep(5);
        ++idle;
        if (count > 0 && idle >= count) return;
    }
}

extern "C" int qor_trace_file(FILE *in, FILE *out, int *filter, int exclude) {
    std::memset(trbuf, 0, sizeof trbuf);
    std::printf("sizeof trbuf = %ld\n", static_cast<long>(sizeof trbuf));
    if (!in || !out) return 0;
    qor::TraceFollower follower;
    uint32_t previous = 0;
    uint32_t idle = 0;
    while (std::fread(trbuf, 1, qor::abi::kTraceSnapshotBytes, in) ==
           qor::abi::kTraceSnapshotBytes) {
        uint32_t records = qor::records_of(trbuf[0]);
        bool first = follower.first();
        if (first) {
            std::fprintf(out, "TraceBuf %x entrys idx %d\n", records,
                         static_cast<int>(qor::index_of(trbuf[1])));
        } else if (records == previous) {
            qor::idle_dot(++idle);
        } else {
            std::printf("\n");
            idle = 0;
        }
        previous = records;
        qor::decode(follower, follower.next(trbuf[0], trbuf[1], out), out, filter, exclude);
    }
    return 0;
}
