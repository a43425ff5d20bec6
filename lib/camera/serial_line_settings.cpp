// The line's other settings: parity on the one board that has it, a break, and the record's
// prefix and terminator of ASCII commands.

#include <cstdio>

#include "abi/register_map.h"
#include "camera/serial_internal.h"

using namespace dax::serial;

extern "C" {

int dax_set_serial_parity(QorDev *dev, char parity) {
    if (!dev) return -1;
    if (dev->devid != 22) {
        qor_msg(QOR_MSG_CAM_INFO, "parity not an option for this board");
        return -1;
    }
    uint32_t value = 0;
    switch (parity) {
    case 'e':
        value = 1;
        break;
    case 'n':
        value = 0;
        break;
    case 'o':
        value = 3;
        break;
    default:
        qor_msg(QOR_MSG_CAM_INFO, "parity must be e, o, or n");
        return -1;
    }
    qor_reg_write(dev, qor::regs::kSerialParity, value);
    return 0;
}

// Holds the transmit line at space for half a second, longer than any character, which the
// camera takes as a break; the register is left as it was.
int dax_send_break(QorDev *dev) {
    if (!dev) return -1;
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_send_break()");
    uint32_t v = qor_reg_read(dev, qor::regs::kUtil2);
    uint32_t released = v & ~qor::regs::kUtil2BreakRelease;
    qor_reg_write(dev, qor::regs::kUtil2, released);
    qor_reg_write(dev, qor::regs::kUtil2, released | qor::regs::kUtil2BreakHold);
    qor_msleep(500);
    qor_reg_write(dev, qor::regs::kUtil2, released & ~qor::regs::kUtil2BreakHold);
    qor_reg_write(dev, qor::regs::kUtil2, v);
    return 0;
}

int dax_set_serial_delimiters(QorDev *dev, const char *prefix, const char *term) {
    Dependent *dd = record(dev);
    if (!dd) return -1;
    std::snprintf(dd->serial_prefix, sizeof dd->serial_prefix, "%s", prefix ? prefix : "");
    std::snprintf(dd->serial_term, sizeof dd->serial_term, "%s", term ? term : "");
    return store_record(dev);
}

const char *dax_serial_prefix(QorDev *dev) {
    Dependent *dd = record(dev);
    return dd ? dd->serial_prefix : nullptr;
}

const char *dax_serial_term(QorDev *dev) {
    Dependent *dd = record(dev);
    return dd ? dd->serial_term : nullptr;
}

} // extern "C"
