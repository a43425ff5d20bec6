// The serial device controller: four consecutive byte registers of the interface FPGA through
// which one byte register of a two-wire device is read or written per transaction, and the
// named bit fields on top of it, which may span several big-endian byte registers.
//
// The controller is not locked: one thread per controller, and nothing else may touch its
// registers during a transaction.

#include <chrono>
#include <cstdio>

#include "abi/register_map.h"
#include "libqor.h"

namespace {

using namespace qor::regs;
using Clock = std::chrono::steady_clock;

// A transaction moves two bytes over a 100 kHz bus, well under a millisecond; a controller
// still busy after this long (and this many polls, should the host itself have been held up)
// will not finish.
constexpr auto kBusyLimit = std::chrono::milliseconds(200);
constexpr int kMinPolls = 100;
constexpr int kFastPolls = 16;

bool wait_idle(QorDev *dev, uint32_t base) {
    auto deadline = Clock::now() + kBusyLimit;
    for (int polls = 0;; ++polls) {
        if (!(qor_reg_read(dev, base) & kSerialDevBusy)) return true;
        if (polls >= kMinPolls && Clock::now() > deadline) break;
        if (polls >= kFastPolls) qor_usleep(100);
    }
    qor_msg(QOR_MSG_LIB_ERROR, "serial device controller at %08x still busy after %d ms\n", base,
            static_cast<int>(kBusyLimit.count()));
    return false;
}

uint32_t field_mask(int width) { return width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1; }

// The low `bits` bits of register reg set to the low bits of value, the rest kept.
int set_low_bits(QorDev *dev, uint32_t base, int device, int reg, uint32_t value, int bits) {
    if (bits == 0 || bits == 8)
        return qor_serial_dev_set_bits(dev, base, device, reg, value, 0, 255);
    return qor_serial_dev_set_bits(dev, base, device, reg, value, 0, (1 << bits) - 1);
}

bool too_wide(const QorRegDescription *desc) {
    if (desc->width <= 32) return false;
    qor_msg(QOR_MSG_LIB_ERROR, "Unable to use register description > 32 bits wide \n");
    return true;
}

} // namespace

extern "C" int qor_serial_dev_reg_read(QorDev *dev, uint32_t base, int device, int reg) {
    if (!wait_idle(dev, base)) return -1;
    qor_reg_write(dev, base, static_cast<uint32_t>(device));
    qor_reg_write(dev, base + kSerialDevReadReg, static_cast<uint32_t>(reg) & 0xFF);
    if (!wait_idle(dev, base)) return -1;
    return static_cast<int>(qor_reg_read(dev, base + kSerialDevReadReg) & 0xFF);
}

extern "C" int qor_serial_dev_reg_write(QorDev *dev, uint32_t base, int device, int reg,
                                        int value) {
    if (!wait_idle(dev, base)) return -1;
    qor_reg_write(dev, base, static_cast<uint32_t>(device));
    qor_reg_write(dev, base + kSerialDevWriteReg, static_cast<uint32_t>(reg) & 0xFF);
    qor_reg_write(dev, base + kSerialDevWriteData, static_cast<uint32_t>(value) & 0xFF);
    return 0;
}

extern "C" int qor_serial_dev_set_bits(QorDev *dev, uint32_t base, int device, int reg, int value,
                                       int shift, int mask) {
    int byte = value << shift & 0xFF;
    if (mask != 255) {
        int old = qor_serial_dev_reg_read(dev, base, device, reg);
        if (old < 0) return -1;
        int field = mask << shift;
        byte = (old & ~field) | (value << shift & field);
        byte &= 0xFF;
    }
    if (qor_serial_dev_reg_write(dev, base, device, reg, byte) < 0) return -1;
    return byte;
}

extern "C" int qor_serial_dev_reg_read_block(QorDev *dev, uint32_t base, int device, int reg,
                                             int len, uint8_t *buf) {
    if (!buf || len < 0) return -1;
    for (int i = 0; i < len; ++i) {
        int v = qor_serial_dev_reg_read(dev, base, device, reg + i);
        if (v < 0) return -1;
        buf[i] = static_cast<uint8_t>(v);
    }
    return len;
}

extern "C" int qor_serial_dev_reg_write_block(QorDev *dev, uint32_t base, int device, int reg,
                                              int len, const uint8_t *buf) {
    if (!buf || len < 0) return -1;
    for (int i = 0; i < len; ++i)
        if (qor_serial_dev_reg_write(dev, base, device, reg + i, buf[i]) < 0) return -1;
    return len;
}

extern "C" uint32_t qor_get_two_wire_value(QorDev *dev, const QorRegDescription *desc,
                                           uint32_t base, int device) {
    if (!desc || too_wide(desc)) return 0;
    int last = (desc->lsb + desc->width - 1) / 8;
    // Up to five registers for a 32-bit field that does not start on a byte boundary.
    uint64_t acc = 0;
    for (int i = 0; i <= last; ++i) {
        int v = qor_serial_dev_reg_read(dev, base, device, desc->reg + i);
        if (v < 0) return 0;
        acc = acc << 8 | static_cast<uint32_t>(v);
    }
    return static_cast<uint32_t>(acc >> desc->lsb) & field_mask(desc->width);
}

extern "C" int qor_set_two_wire_value(QorDev *dev, const QorRegDescription *desc, uint32_t base,
                                      int device, uint32_t value) {
    if (!desc || too_wide(desc)) return -1;
    int lsb = desc->lsb, width = desc->width, reg = desc->reg;
    int k = (lsb + width - 1) / 8;
    uint64_t v = value & field_mask(width);
    if (lsb != 0 && k == 0)
        return qor_serial_dev_set_bits(dev, base, device, reg, static_cast<int>(v), lsb,
                                       static_cast<int>(field_mask(width))) < 0
                   ? -1
                   : 0;
    int r = reg + k;
    if (lsb != 0) {
        int top = 8 - lsb;
        if (qor_serial_dev_set_bits(dev, base, device, r, static_cast<int>(v & field_mask(top)),
                                    lsb, static_cast<int>(field_mask(top))) < 0)
            return -1;
        v >>= top;
        --r;
    }
    for (; r > reg; --r) {
        if (qor_serial_dev_reg_write(dev, base, device, r, static_cast<int>(v & 0xFF)) < 0)
            return -1;
        v >>= 8;
    }
    int rest = (lsb + width) % 8;
    return set_low_bits(dev, base, device, reg, static_cast<uint32_t>(v), rest) < 0 ? -1 : 0;
}

extern "C" int qor_two_wire_reg_dump(QorDev *dev, const QorRegDescription *table, uint32_t base,
                                     int device) {
    if (!table) return -1;
    for (const QorRegDescription *d = table; d->name; ++d)
        std::printf("%-20s: %02x\n", d->name, qor_get_two_wire_value(dev, d, base, device));
    return 0;
}

extern "C" int qor_two_wire_reg_dump_raw(QorDev *dev, const QorRegDescription *table, uint32_t base,
                                         int device) {
    if (!table) return -1;
    for (int reg = 0; reg < 256; ++reg) {
        bool covered = false;
        for (const QorRegDescription *d = table; d->name && !covered; ++d)
            covered = reg >= d->reg && reg <= d->reg + (d->lsb + d->width - 1) / 8;
        if (!covered) continue;
        int v = qor_serial_dev_reg_read(dev, base, device, reg);
        if (v < 0) return -1;
        std::printf("%-20d: %02x\n", reg, v);
    }
    return 0;
}
