// The serial line's speed. Older boards pick one of four rates with two bits of the serial
// control register; newer ones take an 8-bit divisor of their 20 MHz clock in the baud-rate
// register, which is read back because a board whose design lacks it lets the write go
// elsewhere.

#include <array>

#include "abi/register_map.h"
#include "camera/serial_internal.h"

using namespace dax::serial;

namespace {

struct KnownRate {
    int baud;
    uint32_t old_bits;
    uint32_t divisor;
};

constexpr std::array<KnownRate, 5> kKnownRates{{
    {9600, 0x00, 0x80},
    {19200, 0x40, 0x3f},
    {38400, 0x80, 0x1f},
    {57600, 0xc0, 0x14},
    {115200, 0xc0, 0x09},
}};

// Boards whose design has the baud-rate register.
constexpr std::array<uint32_t, 11> kNewerRegister = {52,  72,  74,  76,  144, 145,
                                                     146, 147, 155, 157, 158};

constexpr double kUartClock = 20000000.0;
constexpr uint32_t kDivisorLimit = 256;

bool has_newer_register(uint32_t devid) {
    for (uint32_t id : kNewerRegister)
        if (id == devid) return true;
    return false;
}

const KnownRate *known(int baud) {
    for (const KnownRate &r : kKnownRates)
        if (r.baud == baud) return &r;
    return nullptr;
}

// 57600 has no old bits of its own: they select 115200's neighbour only by the newer register.
bool old_bits_suffice(int baud) {
    return baud == 9600 || baud == 19200 || baud == 38400 || baud == 115200;
}

int keep_rate(QorDev *dev, int baud) {
    dev->dd_p->serial_baud = baud;
    store_record(dev);
    return 0;
}

} // namespace

extern "C" {

int dax_set_baud(QorDev *dev, int baud) {
    Dependent *dd = record(dev);
    if (!dd) return -1;
    if (dd->xilinx_rev < 2 || dd->xilinx_rev > 32) {
        qor_msg(QOR_MSG_CAM_DEBUG, "dax_set_baud() warning: can't enable, N/A this xilinx (%x)\n",
                static_cast<unsigned>(dd->xilinx_rev));
        return -1;
    }
    if (baud <= 0) {
        // No divisor gives a rate of zero or less, and the old bits have none either.
        qor_msg(QOR_MSG_CAM_DEBUG, "dax_set_baud(%d) (baudreg %x) BAD VALUE not set\n", baud, 0u);
        return -1;
    }
    const KnownRate *k = known(baud);
    uint32_t old_bits = k ? k->old_bits : 0;
    uint32_t divisor = 0;
    if (k) {
        divisor = k->divisor;
    } else {
        divisor = static_cast<uint32_t>(static_cast<int>(kUartClock / (baud * 16.0) - 2.0 + 0.5));
        qor_msg(QOR_MSG_CAM_DEBUG, "dax_set_baud(%d) using new method, reg %02x\n", baud, divisor);
    }
    if ((old_bits_suffice(baud) && !has_newer_register(dev->devid)) || dd->register_wrap) {
        qor_msg(QOR_MSG_CAM_DEBUG, "dax_set_baud(%d) (baudbits %x) using OLD baud bits\n", baud,
                old_bits);
        uint32_t cntl = qor_reg_read(dev, qor::regs::kSerialDataCntl);
        qor_reg_write(dev, qor::regs::kSerialDataCntl,
                      (cntl & ~qor::regs::kSerialOldBaudBits) | old_bits);
        return keep_rate(dev, baud);
    }
    if (divisor >= kDivisorLimit) {
        qor_msg(QOR_MSG_CAM_DEBUG, "dax_set_baud(%d) (baudreg %x) BAD VALUE not set\n", baud,
                divisor);
        return -1;
    }
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_set_baud(%d) (baudreg %x) using NEW baud reg\n", baud, divisor);
    qor_reg_write(dev, qor::regs::kBaudRate, divisor);
    uint32_t back = qor_reg_read(dev, qor::regs::kBaudRate);
    if (back != divisor) {
        qor_msg(QOR_MSG_CAM_DEBUG, "dax_set_baud(%d) wrote %x read %x) readback ERROR\n", baud,
                divisor, back);
        return -1;
    }
    return keep_rate(dev, baud);
}

int dax_get_baud(QorDev *dev) {
    Dependent *dd = record(dev);
    return dd ? baud_of(dd) : 9600;
}

} // extern "C"
