// Decoding the driver's trace ring: each item with its operands as a line of text.
//
// Every ring index is taken modulo the ring size, which is at most the 511 records of a
// snapshot, so no item, however corrupt its operand count or position, reads outside the
// snapshot.

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "abi/register_labels.h"
#include "abi/trace_ring.h"
#include "libqor.h"
#include "msg/trace_decode.h"

extern "C" {
// The front of the buffer holds the snapshot the readers load; words 1024 to 1027 hold the
// decoder's state, which print_trace_entries writes and TraceFollower::decoded reads back.
unsigned int trbuf[1028];
// Nonzero makes register_access print a register's label; a descriptor without a label still
// prints as hex digits.
int name_regs = 1;
}

namespace {

using namespace qor::abi;

// The time of the previous timestamped item, across calls, snapshots and readers.
double svtime = 0;

// A record is two words, a tag and then a value. Taking the modulo at each access lets an item run
// over the end of the ring: with wrap 511, record 512 is record 1. A zero wrap would divide by
// zero, so print_trace_entries rejects it before building a Ring.
struct Ring {
    const unsigned int *buf;
    uint32_t wrap;
    uint32_t tag(uint32_t index) const { return buf[kTraceRingWord + 2 * (index % wrap)]; }
    uint32_t value(uint32_t index) const { return buf[kTraceRingWord + 2 * (index % wrap) + 1]; }
};

// One item being printed: where its operands lie and whether it is shown at all.
struct Item {
    const Ring &ring;
    // The ring index of the item's code record, so op(0) is the code itself and operands start at
    // op(1).
    uint32_t index;
    FILE *out;
    bool shown;
    // Four spaces outside an interrupt and empty inside one. The line prefix does the opposite, so
    // names inside an interrupt are indented while the columns after them stay aligned.
    const char *pad;
    uint32_t op(uint32_t k) const { return ring.value(index + k); }
    int iop(uint32_t k) const { return static_cast<int>(op(k)); }

    // Hidden items are decoded like shown ones and only lose their output here. The format counts
    // as argument 2 because the implicit object pointer is argument 1.
    void print(const char *format, ...) const QOR_PRINTF(2, 3) {
        if (!shown) return;
        va_list args;
        va_start(args, format);
        std::vfprintf(out, format, args);
        va_end(args);
    }
    // The time of two operands, printed in a column `width` wide, modulo 1000 seconds, then the
    // time since the previous timestamp.
    void time(int width, uint32_t s, uint32_t ns) const {
        // For 12345 s and 500000000 ns, t is 12345.5, the fraction of t / 1000 is 0.3455, and the
        // column shows 345.500000.
        double t = (static_cast<double>(op(s)) * 1e9 + op(ns)) / 1e9;
        double thousands = t / 1000;
        double modulo = (thousands - std::floor(thousands)) * 1000;
        print("%*.6f (%3.6f)\n", width, modulo, t - svtime);
        // Set after printing, which needs the old value, and set for hidden items too, so a
        // printed difference may count from an item the filter left out.
        svtime = t;
    }
};

// The list ends at its first zero, so code 0 cannot be listed and an empty list matches nothing.
bool in_filter(const int *filter, uint32_t code) {
    for (; *filter; ++filter)
        if (static_cast<uint32_t>(*filter) == code) return true;
    return false;
}

// Line breaks and tabs are written as escapes so that the item stays on one output line.
void print_ascii(FILE *out, const std::string &text) {
    std::fputc('<', out);
    for (char c : text) {
        if (c == '\r')
            std::fputs("\\r", out);
        else if (c == '\n')
            std::fputs("\\n", out);
        else if (c == '\t')
            std::fputs("\\t", out);
        else
            std::fputc(c, out);
    }
    std::fputs(">\n", out);
}

// Empty text counts as printable, and serial relies on that for its hexadecimal branch.
bool printable(const std::string &text) {
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        if (!(u >= 0x20 && u <= 0x7E) && c != '\t' && c != '\n' && c != '\r') return false;
    }
    return true;
}

// A serial item: the byte count, then at most 15 bytes four to an operand.
uint32_t serial(const Item &it, bool read) {
    int n = it.iop(1);
    // The count comes from the ring and may be negative or huge. It is printed as recorded, but
    // only the clamped m bounds the bytes read and the operands returned.
    uint32_t m = n <= 0 ? 0 : std::min<uint32_t>(static_cast<uint32_t>(n), kTraceSerialBytes);
    it.print(read ? "SER_READ\n" : "SER_WRITE\n");
    it.print("%d bytes: ", n);
    std::string text;
    for (uint32_t i = 0; i < m; ++i) {
        // Bytes are packed lowest first: byte 5 is in operand 3, shifted down by 8.
        auto byte = static_cast<char>(it.op(2 + i / 4) >> (8 * (i % 4)) & 0xFF);
        if (byte == 0)
            text += "[0]";
        else
            text += byte;
    }
    if (it.shown) {
        if (printable(text)) {
            print_ascii(it.out, text);
        } else {
            // The closing bracket is written with the last byte, which works because text is never
            // empty here.
            std::fputc('<', it.out);
            for (size_t i = 0; i < text.size(); ++i)
                std::fprintf(it.out, "%02x%s", static_cast<unsigned char>(text[i]),
                             i + 1 < text.size() ? " " : ">");
            std::fputc('\n', it.out);
        }
    }
    // The count operand plus the data words, rounded up: 5 bytes give 1 + 2 = 3 operands, and no
    // bytes give 1.
    return 1 + (m + 3) / 4;
}

// A register access: the descriptor, named when names are on, then the value in as many
// digits as the descriptor's width gives.
uint32_t register_access(const Item &it, bool write) {
    uint32_t d = it.op(1);
    const char *arrow = write ? "=> " : ":  ";
    if (name_regs) {
        const qor::regs::RegisterLabel *r = qor::regs::register_name(d);
        char hex[9];
        std::snprintf(hex, sizeof hex, "%08x", d);
        it.print("%-16s %s%s", r ? r->label : hex, it.pad, arrow);
    } else {
        it.print("%08x     %s%s", d, it.pad, arrow);
    }
    uint32_t cls = qor::regs::class_of(d);
    // The class settles the width in bytes, except that class 0 takes it from bits 24 to 27 of the
    // descriptor. A width of 4 prints at least 8 digits.
    uint32_t width = cls >= qor::regs::kSecondRegionClass ? 4 : cls >= 1 ? 1 : d >> 24 & 0xF;
    it.print("%0*x\n", static_cast<int>(2 * width), it.op(2));
    return 2;
}

// Names for codes that decode_item treats as having no operands; null means the code is printed as
// a number.
const char *plain_name(uint32_t code) {
    static constexpr struct {
        uint32_t code;
        const char *name;
    } kNames[] = {
        {0x1001, "READ_GRAB"},    {0x1004, "DPC_START"},      {0x1005, "DPC_END"},
        {0x1009, "NEED_WAIT"},    {0x100E, "SERIAL"},         {0x1010, "SET"},
        {0x1013, "SER_READ_END"}, {0x1014, "SER_WRITE_END"},  {0x1015, "ISRGRAB"},
        {0x1016, "DEVINT"},       {0x1017, "SNDMSG"},         {0x1019, "VUNA_ATTNINT"},
        {0x101A, "VUNA_CNTINT"},  {0x101B, "ENABLE_INT"},     {0x101C, "WAKEUP"},
        {0x101D, "LOCK"},         {0x101E, "UNLOCK"},         {0x101F, "ENDCLR"},
        {0x1020, "STARTCLR"},     {0x1021, "FLUSH"},          {0x1022, "SETEVENT"},
        {0x1023, "EVENTSLP"},     {0x1024, "EVENTWK"},        {0x1026, "SETBUF"},
        {0x1027, "SERWAIT"},      {0x1028, "SEREND"},         {0x1029, "CONTSTATE"},
        {0x1031, "DISABLE_INT"},  {0x1032, "CLEANUP"},        {0x1033, "ABORT"},
        {0x1034, "EVENTWARN"},    {0x1036, "NO_ACTION"},      {0x1037, "CHECK_SG_NXT"},
        {0x1038, "ISR_START_RT"}, {0x1039, "ISR_END_RT"},     {0x1040, "RT_INTR_START"},
        {0x1041, "RT_INTR_END"},  {0x1044, "SETUP_DMA"},      {0x1045, "SETUP_DMA_DONE"},
        {0x1046, "SETUP_RDY"},    {0x1047, "SETUP_RDY_DONE"}, {0x1048, "MAP_BUF"},
        {0x1049, "UNMAP_BUF"},
    };
    for (const auto &n : kNames)
        if (n.code == code) return n.name;
    return nullptr;
}

// Prints one item (when shown) and returns how many operands it has.
uint32_t decode_item(const Item &it, uint32_t code, bool &in_interrupt) {
    // The returned count moves the caller to the next item, so each case must count its unprinted
    // operands too. A wrong count would make an operand be read as a code.
    switch (code) {
    case kTraceIsrStart:
        it.print("ISR_START\n");
        // The item's padding was chosen before this call, so the indent starts with the next item;
        // likewise ISR_END itself is still indented.
        in_interrupt = true;
        return 0;
    case kTraceIsrEnd:
    case kTraceRefTimestamp:
        it.print(code == kTraceIsrEnd ? "ISR_END          %s: " : "REFTMSTAMP     %s: ", it.pad);
        it.print("%08x ", it.op(1));
        it.time(20, 3, 4);
        if (code == kTraceIsrEnd) in_interrupt = false;
        return 4;
    case kTraceStartBuf:
        it.print("START_BUF        %s: %-5d\n", it.pad, it.iop(1));
        return 1;
    case kTraceDoGrab:
        it.print("DOGRAB           %s: %-5d\n", it.pad, it.iop(1));
        return 1;
    case kTraceTimeout:
        it.print("TIMEOUT          %s: %-8d\n", it.pad, it.iop(1));
        return 1;
    case kTraceWaitStart:
    case kTraceWaitEnd:
        it.print(code == kTraceWaitStart ? "WAIT_START       %s: " : "WAIT_END         %s: ",
                 it.pad);
        it.print("%-5d %-5d %-5d ", it.iop(1), it.iop(5), it.iop(6));
        it.time(11, 3, 4);
        // WAIT_START has a seventh operand, which is skipped without being printed.
        return code == kTraceWaitStart ? 7 : 6;
    case kTraceLoaded:
    case kTraceDone:
        it.print(code == kTraceLoaded ? "LOADED           %s: " : "DONE             %s: ", it.pad);
        it.print("%-5d ", it.iop(1));
        it.time(23, 3, 4);
        return 4;
    case kTraceTimestamp:
        it.print("TMSTAMP        %s: ", it.pad);
        it.time(29, 1, 2);
        return 2;
    case kTraceLoadSg:
        it.print("LOAD_SG          %s: %02x %08x %08x\n", it.pad, it.op(1), it.op(2), it.op(3));
        return 3;
    case kTraceTransferCount:
        it.print("TRANSFERCOUNT    %s: %-5d %-5d %-8d\n", it.pad, it.iop(1), it.iop(3), it.iop(4));
        return 4;
    case kTraceRegWrite:
    case kTraceRegRead:
        return register_access(it, code == kTraceRegWrite);
    case kTraceSerRead:
    case kTraceSerWrite:
        return serial(it, code == kTraceSerRead);
    default:
        break;
    }
    if (const char *name = plain_name(code))
        it.print("%s\n", name);
    else
        it.print("%08x\n", code);
    return 0;
}

} // namespace

// Walks the ring item by item: the code picks the filter result and the decoding, and the operand
// count gives the next item. The buffer must have room for the state words, which are written
// before the range checks, so a refused call still leaves a consumed count of 0.
extern "C" void print_trace_entries(unsigned int *buf, FILE *out, unsigned int start,
                                    unsigned int count, unsigned int wrap, int *filter,
                                    int exclude) {
    if (!buf || !out) return;
    buf[qor::kStateConsumed] = 0;
    buf[qor::kStateToDecode] = count;
    buf[qor::kStateIndex] = start;
    buf[qor::kStateRingSize] = wrap;
    if (count == 0) return;
    // A ring larger than the snapshot, or a start outside it, would read past the buffer.
    if (wrap == 0 || wrap > kTraceRecords || start >= wrap) {
        std::fprintf(out, "trace: start %u and ring size %u do not fit a ring of %u records\n",
                     start, wrap, kTraceRecords);
        return;
    }
    // No snapshot holds more than one lap of the ring.
    count = std::min(count, wrap);
    Ring ring{buf, wrap};
    bool in_interrupt = false;
    uint32_t consumed = 0, index = start;
    while (consumed < count) {
        uint32_t code = ring.value(index);
        // Without a filter everything is shown. Otherwise exclude reverses the test: zero shows
        // the listed codes, nonzero shows the others.
        bool shown = !filter || in_filter(filter, code) != (exclude != 0);
        Item it{ring, index, out, shown, in_interrupt ? "" : "    "};
        uint32_t tag = ring.tag(index);
        // The tag's top four bits print as a decimal number from 0 to 15 and its low 24 bits in
        // hexadecimal.
        it.print("%2d: %07x %s", static_cast<int>(tag >> 28), tag & 0xFFFFFF,
                 in_interrupt ? "    " : "");
        uint32_t operands = decode_item(it, code, in_interrupt);
        // This may pass count: with one record left, an item with 4 operands overshoots by 4.
        // TraceFollower::decoded adds that excess to its account, so those operands are not taken
        // for new items in the next snapshot.
        consumed += 1 + operands;
        // From index 509 with 4 operands and a ring of 511, the next item is at 514 % 511 = 3.
        index = (index + 1 + operands) % wrap;
        buf[qor::kStateConsumed] = consumed;
        buf[qor::kStateIndex] = index;
    }
}
