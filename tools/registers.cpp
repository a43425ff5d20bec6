// `dax regs`: the register dump of a unit, or one register read or written by its name or
// descriptor, shown with the names of its set bits.

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli.h"

namespace dax_tool {
namespace {

// Resolves a register argument to a table entry and a descriptor, then reads or writes the
// register through the open device. run_regs checks its arguments before it opens the device, so a
// bad name or value touches no hardware. Without a register it dumps the unit's registers instead.
bool parse_number(const char *text, uint32_t *out) {
    char *end = nullptr;
    unsigned long v = std::strtoul(text, &end, 0);
    if (!*text || *end || v > 0xFFFFFFFFul) return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

// A register by the name decoded traces give it (any case), or by its descriptor.
const RegisterLabel *find_register(const char *name, uint32_t *desc) {
    for (const RegisterLabel *r = BL_REGISTERS; r->label; ++r) {
        if (strcasecmp(r->label, name) == 0) {
            *desc = r->value;
            return r;
        }
    }
    // Descriptors have a nonzero top byte, so a small number such as 0x40 is refused here.
    if (!parse_number(name, desc) || *desc >> 24 == 0) return nullptr;
    for (const RegisterLabel *r = BL_REGISTERS; r->label; ++r)
        if (r->value == *desc) return r;
    // Static because its address is returned; the empty label and null bit list make show print
    // "(unnamed)" and no bits.
    static const RegisterLabel unnamed{"", 0, nullptr};
    return &unnamed;
}

void show(QorDev *dev, const RegisterLabel &r, uint32_t desc) {
    uint32_t value = qor_reg_read(dev, desc);
    // The width in bytes comes from the descriptor's top byte: 0x01010001 gives 1, printed as two
    // hex digits. A high nibble of 3 or more means 4 bytes, as does a width outside 1 to 4.
    uint32_t width = desc >> 28 >= 3 ? 4 : desc >> 24 & 0xF;
    if (width == 0 || width > 4) width = 4;
    std::printf("%-16s %08x = %0*x", r.label[0] ? r.label : "(unnamed)", desc,
                static_cast<int>(2 * width), value);
    for (const RegisterLabel *b = r.bits; b && b->label; ++b)
        if (value & b->value) std::printf(" %s", b->label);
    std::printf("\n");
}

} // namespace

int run_regs(int argc, char **argv) {
    if (argc > 4) return kUsage;
    std::string device = argc > 1 ? argv[1] : "dax0";
    uint32_t desc = 0, value = 0;
    const RegisterLabel *r = nullptr;
    if (argc > 2 && !(r = find_register(argv[2], &desc))) {
        std::fprintf(stderr,
                     "dax regs: no register named '%s' (give a name such as DAX_STAT or a "
                     "descriptor such as 0x01010001)\n",
                     argv[2]);
        return kFailed;
    }
    if (argc > 3 && !parse_number(argv[3], &value)) {
        std::fprintf(stderr, "dax regs: '%s' is not a value\n", argv[3]);
        return kUsage;
    }
    Handle dev = open_device(device);
    if (!dev) {
        std::fprintf(stderr, "dax regs: cannot open %s\n", device.c_str());
        return kFailed;
    }
    if (!r) {
        qor_dump_registers(dev.get());
        return kOk;
    }
    // The write comes first, so show prints what the register reads back, not the value given.
    if (argc > 3) qor_reg_write(dev.get(), desc, value);
    show(dev.get(), *r, desc);
    return kOk;
}

} // namespace dax_tool
