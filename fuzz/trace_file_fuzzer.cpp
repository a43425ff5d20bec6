// Fuzz target for the driver-trace decoders. A file of trace snapshots comes from the field, so
// its counters, positions, codes and operands may hold anything: decoding must stay inside the
// snapshot whatever they say, with any filter, and a direct decode must refuse a start or ring
// size that does not fit the snapshot.
//
// The first four bytes choose the filter, the names and a direct decode's arguments; the rest
// is the file.

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "libqor.h"

namespace {

FILE *sink() {
    static FILE *null = [] {
        // The readers print their header and idle dots on standard output.
        std::freopen("/dev/null", "w", stdout);
        return std::fopen("/dev/null", "w");
    }();
    return null;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 4) return 0;
    uint8_t choice = data[0];
    int filter[] = {0x1042, 0x1043, static_cast<int>(0xDEAD3333), 0};
    int *chosen = choice & 1 ? filter : nullptr;
    int exclude = choice >> 1 & 1;
    name_regs = choice >> 2 & 1;
    FILE *out = sink();

    FILE *in = fmemopen(const_cast<uint8_t *>(data + 4), size - 4, "rb");
    if (!in) return 0;
    qor_trace_file(in, out, chosen, exclude);
    std::fclose(in);

    // The last snapshot read is still in trbuf: decode it again from fuzzed arguments.
    unsigned start = data[1] * 3u, count = data[2] * 5u, wrap = data[3] * 3u;
    print_trace_entries(trbuf, out, start, count, wrap, chosen, exclude);
    return 0;
}
