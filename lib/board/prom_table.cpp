// The PROM table: each code's names for people, its hardware facts (from the table the
// virtual board shares), and the id-address functions of its information blocks.

#include <cstring>

#include "board/flash_internal.h"

namespace {

using qor::prom::kCodeCount;
using qor::prom::kCodes;

// The half of a PROM code's description that is not in kCodes; the two tables are joined by index.
struct Names {
    const char *fpga;
    const char *flash;
    const char *bus;
    QorIdAddrFunc idaddr;
};

// The position of a row is its PROM code, so the order must match kCodes. A row left out would
// hold null strings, which copy would hand to strncpy. Rows 0 and 24 have no id-address function,
// so idaddr must be tested before it is called.
constexpr Names kNames[kCodeCount] = {
    {"unknown [0]", "na", "na", nullptr},
    {"4013e", "AMD 29F010", "PCI", ida_4013e},
    {"4013xla", "AMD 29F010", "PCI", ida_4013xla},
    {"4028xla", "AMD 29F010", "PCI", ida_4028xla},
    {"xc2s150", "AMD 29LV040B", "PCI", ida_4028xla},
    {"xc2s200", "AMD 29LV040B 4MB", "PCI", ida_xc2s100},
    {"xc2s200", "AMD 29LV081B 8MB", "PCI", ida_xc2s100},
    {"xc2s100", "AMD 29LV081B 8MB", "PCI", ida_xc2s100},
    {"xc2s300e", "AMD 29LV081B 8MB", "PCI", ida_xc2s100},
    {"xc3s1200e", "SPI W25P16", "PCIe", ida_xc3s1200e},
    {"xc5vlx30t", "AMD S29GL064N", "PCIe", ida_bt8},
    {"xc5vlx50t", "AMD S29GL064N", "PCIe", ida_bt8},
    {"ep2sgx30d", "AMD S29GL128N", "PCIe", ida_bt8},
    {"xc5vlx70t", "AMD S29GL064N", "PCIe", ida_bt8},
    {"xc5vlx30t", "AMD S29GL064N (A)", "PCIe", ida_bt8},
    {"xc6slx45", "AMD S29GL064N", "PC104", ida_bt8},
    {"ep2sgx30d", "AMD S29GL256P", "PCIe", ida_bt8},
    {"ep2agx45d", "AMD S29GL256S", "PCIe", ida_f16},
    {"5sgxma3k2f40c3", "AMD S29GL01GS", "PCIe", ida_f16},
    {"5sgxma5k2f40c3", "AMD S29GL01GS", "PCIe", ida_f16},
    {"5sgxma7k2f40c3", "AMD S29GL01GS", "PCIe", ida_f16},
    {"5sgxma8k2h40c3n", "AMD S29GL01GS", "PCIe", ida_f16},
    {"5sgxma7k1f40c2", "AMD S29GL01GS", "PCIe", ida_f16},
    {"5sgxea2k1f40c2es", "AMD S29GL01GS", "PCIe", ida_f16},
    {"unknown [24]", "na", "na", nullptr},
};

// Cuts a text that is too long to size - 1 characters. strncpy adds no terminator in that case,
// hence the explicit one.
void copy(char *to, size_t size, const char *from) {
    std::strncpy(to, from, size - 1);
    to[size - 1] = '\0';
}

// Flags the maintenance utility sets and reads back.
int debug_fast = 0;
int do_fast = 0;
int force_slow = 0;

// The lowest address holds the lowest byte, whatever the host's byte order: 80 FF 01 00 gives
// 0x0001FF80. The casts come before the shifts because a byte promoted to int could overflow when
// shifted by 24.
uint32_t little_endian_word(QorDev *dev, uint32_t address) {
    uint8_t b[4];
    for (uint32_t i = 0; i < 4; ++i)
        b[i] = qor::flash::bt_read(dev, address + i);
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
           static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}

} // namespace

namespace qor::flash {

// Gives null for a code out of range, unlike qor_get_prominfo, which falls back to row 0.
const qor::prom::Code *code_row(int code) {
    return code >= 0 && code < kCodeCount ? &kCodes[code] : nullptr;
}

} // namespace qor::flash

extern "C" {

EPinfo qor_get_prominfo(int code) {
    // A bad code gets the "unknown" row, so callers receive terminated strings but cannot tell a
    // bad code from code 0.
    if (code < 0 || code >= kCodeCount) code = 0;
    const qor::prom::Code &c = kCodes[code];
    const Names &n = kNames[code];
    EPinfo row{};
    copy(row.fpga, sizeof row.fpga, n.fpga);
    copy(row.flash, sizeof row.flash, n.flash);
    copy(row.bus, sizeof row.bus, n.bus);
    row.id_bits = c.id_bits;
    row.second = c.second;
    row.flash_type = c.type;
    row.vendor = c.vendor;
    row.sector_size = c.sector_size;
    row.sectors_per_segment = c.sectors_per_segment;
    row.segments = c.segments;
    row.default_segment = c.default_segment;
    row.idaddr = n.idaddr;
    return row;
}

int qor_get_max_promcode(void) { return qor::prom::kMaxSearchedCode; }

const char *qor_flash_type_string(int type) {
    static const char *const kNamesByType[] = {"FTYPE_X",   "FTYPE_BT",  "FTYPE_LTX",
                                               "FTYPE_SPI", "FTYPE_BT2", "FTYPE_F16"};
    // The bound 5 is the last index of the array above; a new type needs both changed together.
    return type >= 0 && type <= 5 ? kNamesByType[type] : "UNKNOWN";
}

int qor_flash_writesize(int type) { return type == QOR_FTYPE_F16 ? 2 : 1; }

// Reverses the four bytes: 0x11223344 becomes 0x11 | 0x2200 | 0x330000 | 0x44000000, which is
// 0x44332211.
uint32_t swap32(uint32_t v) { return v >> 24 | (v >> 8 & 0xFF00) | (v << 8 & 0xFF0000) | v << 24; }

// For QOR_FTYPE_BT the size comes from the first word of the flash itself, and the row's figure
// serves when there is no device to read.
int qor_get_fpga_sectorsize(QorDev *dev, const EPinfo *row) {
    if (!row) return 0;
    if (row->flash_type == QOR_FTYPE_BT && dev) return static_cast<int>(little_endian_word(dev, 0));
    return row->sector_size;
}

uint32_t ida_4013e(QorDev *, int) { return 0x1FF80; }
// The address lies 128 bytes below the end of a 64 KB segment: segment 2 gives 0x2FF80.
uint32_t ida_4013xla(QorDev *, int s) {
    return (static_cast<uint32_t>(s) & 0xFFFF) * 0x10000 + 0xFF80;
}
// The OR acts as an addition, since the product leaves the low 17 bits clear: segment 1 gives
// 0x20000 | 0x1FF80 = 0x3FF80.
uint32_t ida_4028xla(QorDev *, int s) { return static_cast<uint32_t>(s) * 0x20000 | 0x1FF80; }
uint32_t ida_xc2s100(QorDev *, int s) { return static_cast<uint32_t>(s) * 0x40000 | 0x3FF80; }
// Here the address is the start of the 1 MB segment, not a place near its end.
uint32_t ida_xc3s1200e(QorDev *, int s) { return static_cast<uint32_t>(s) * 0x100000; }
// The address is stored in the flash, in the word after the one qor_get_fpga_sectorsize reads, so
// the segment plays no part.
uint32_t ida_bt8(QorDev *dev, int) { return dev ? little_endian_word(dev, 4) : 0; }

// Needs the segment's geometry, so it detects the PROM on each call. The result is 128 bytes below
// the end of segment s: with 8 sectors of 0x20000 bytes, segment 0 gives 0x100000 - 128 = 0xFFF80.
uint32_t ida_f16(QorDev *dev, int s) {
    if (!dev) return 0;
    EPinfo row = qor_get_prominfo(qor_flash_prom_detect(dev, nullptr));
    return static_cast<uint32_t>((s + 1) * row.sectors_per_segment * row.sector_size - 128);
}

int qor_flash_get_debug_fast(void) { return debug_fast; }
void qor_flash_set_debug_fast(int on) { debug_fast = on; }
int qor_flash_get_do_fast(void) { return do_fast; }
void qor_flash_set_do_fast(int on) { do_fast = on; }
int qor_flash_get_force_slow(void) { return force_slow; }
void qor_flash_set_force_slow(int on) { force_slow = on; }

} // extern "C"
