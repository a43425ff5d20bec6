// The watch tables: one mark per register offset (low 8 bits) in the base, interface and DMA
// spaces, plus one switch for the whole indirect class. They are process-wide, made on first
// use and kept for the life of the process. Event threads read them while the application may
// switch tracing, so the switches and marks are atomics; tracing needs no stronger order than
// that of each mark on its own.

#include <array>
#include <atomic>
#include <cstdio>

#include "abi/register_map.h"
#include "core/register_trace.h"

namespace {

using namespace qor::regs;

constexpr uint32_t kEntries = 256;
// The DMA engine's table is only marked in its first entries: one channel's registers.
constexpr uint32_t kDmaEntries = 8;

using Marks = std::array<std::atomic<unsigned char>, kEntries>;

// Zero from the start; "made" only says whether the tables exist yet, as far as the trace's
// rules are concerned.
struct WatchTables {
    std::atomic<bool> exist{false};
    Marks base{};
    Marks interface {};
    Marks dma{};
};

WatchTables tables;
std::atomic<int> trace_on{0};
std::atomic<int> indirect_on{0};

void make_tables() { tables.exist = true; }

const char *format_of(qor::RegisterAccess access) {
    switch (access) {
    case qor::RegisterAccess::Read:
        return "%d: reg read  %08x %08x\n";
    case qor::RegisterAccess::Write:
        return "%d: reg write %08x %08x\n";
    case qor::RegisterAccess::Or:
        return "%d: reg or    %08x %08x\n";
    case qor::RegisterAccess::And:
        break;
    }
    return "%d: reg and   %08x %08x\n";
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One item of a watch list: a number, or a range "a-b", marked on the interface table.
struct Item {
    bool has_number = false;
    bool has_start = false;
    uint32_t number = 0;
    uint32_t start = 0;

    void mark() const {
        if (!has_number) return;
        if (!has_start) {
            qor_set_dump_reg_address(interface_register(1, number), 1, 1);
        } else if (number >= start) {
            // A range written backwards names no registers.
            qor_set_dump_reg_address(interface_register(1, start), number - start + 1, 1);
        }
    }
};

} // namespace

namespace qor {

void trace_register(const QorDev *dev, RegisterAccess access, uint32_t desc, uint32_t value) {
    if (!trace_on || !is_reg_dumpable(desc)) return;
    std::printf(format_of(access), static_cast<int>(dev->channel_no), desc, value);
}

} // namespace qor

extern "C" {

void qor_set_dump_reg_access(int on) {
    make_tables();
    trace_on = on;
}

int qor_get_dump_reg_access(void) { return trace_on; }

void qor_set_dump_ir_access(int on) {
    indirect_on = on;
    if (on) qor_set_dump_reg_access(on);
}

void qor_set_dump_reg_address(uint32_t desc, uint32_t count, int on) {
    if (!tables.exist) {
        make_tables();
        trace_on = 1;
    }
    uint32_t first = desc & 0xFF;
    Marks *table = nullptr;
    uint32_t end = kEntries;
    // Marking looks at the low four bits of the space only.
    switch (space_of(desc) & 0xF) {
    case kBaseSpace:
        table = &tables.base;
        break;
    case kInterfaceSpace:
        table = &tables.interface;
        break;
    case kDmaSpace:
        table = &tables.dma;
        end = kDmaEntries;
        break;
    default:
        return;
    }
    for (uint32_t i = first; i < end && i - first < count; ++i)
        (*table)[i] = static_cast<unsigned char>(on);
}

int is_reg_dumpable(uint32_t desc) {
    if (!tables.exist) return 0;
    if (class_of(desc) == kIndirectClass) return indirect_on;
    uint32_t entry = desc & 0xFF;
    switch (space_of(desc)) {
    case kBaseSpace:
        return tables.base[entry];
    case kInterfaceSpace:
        return tables.interface[entry];
    case kDmaSpace:
        return tables.dma[entry];
    default:
        return 0;
    }
}

void qor_setenv_reg_dump(const char *spec) {
    if (!spec) return;
    Item item;
    for (const char *p = spec;; ++p) {
        char c = *p;
        int digit = hex_digit(c);
        if (digit >= 0) {
            item.number = item.number * 16 + static_cast<uint32_t>(digit);
            item.has_number = true;
        } else if (c == '-' && item.has_number) {
            item.start = item.number;
            item.has_start = true;
            item.has_number = false;
            item.number = 0;
        } else if (c == ' ' || c == ':' || c == '\0') {
            item.mark();
            item = Item{};
        }
        if (c == '\0') break;
    }
}

} // extern "C"
