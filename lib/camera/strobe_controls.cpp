// The grabber's strobe output for lighting: older boards have a one-shot strobe (a delay and
// a length), newer ones a line-synchronous strobe with counters; both set the brightness with
// a 16-bit DAC loaded bit by bit.

#include "abi/register_map.h"
#include "camera/serial_internal.h"

using dax::serial::record;
using namespace qor::regs;

namespace {

constexpr int kNone = 0, kOneShot = 1, kLineSync = 2;
constexpr uint32_t kProbe = 0x50;

// Whether the board keeps what is written to the strobe's count register: only the designs
// with the line-synchronous strobe have it.
bool has_line_strobe(DaxDev *dev) {
    uint32_t saved = qor_reg_read(dev, kLhsCountHigh);
    qor_reg_write(dev, kLhsCountHigh, kProbe);
    if (qor_reg_read(dev, kLhsCountHigh) != kProbe) return false;
    qor_reg_write(dev, kLhsCountHigh, saved);
    return true;
}

int detect(DaxDev *dev, const Dependent &dd) {
    if (dev->devid == 52) return kLineSync;
    if (dd.xilinx_rev < 2 || dd.xilinx_rev > 32) return kNone;
    if (!dd.register_wrap && has_line_strobe(dev)) return kLineSync;
    return (qor_reg_read(dev, kSerialDataStat) & kSerialStatLhsDone) ? kOneShot : kNone;
}

void clock_in(DaxDev *dev, uint32_t reg, uint32_t base, bool bit) {
    uint32_t v = base | (bit ? kLhsDacData : 0);
    qor_reg_write(dev, reg, v);
    qor_reg_write(dev, reg, v | kLhsDacClock);
    qor_reg_write(dev, reg, v);
    qor_reg_write(dev, reg, base);
}

} // namespace

extern "C" {

int dax_strobe_method(DaxDev *dev) {
    Dependent *dd = record(dev);
    if (!dd) return kNone;
    if (dd->strobe_enabled != DAX_UNSET) return dd->strobe_enabled;
    dd->strobe_enabled = kNone;
    dd->strobe_enabled = detect(dev, *dd);
    return dd->strobe_enabled;
}

int dax_enable_strobe(DaxDev *dev, int enable) {
    switch (dax_strobe_method(dev)) {
    case kOneShot:
        return enable ? 0 : -1;
    case kLineSync:
        qor_reg_write(dev, kLhsControl, enable ? kLhsEnable : 0);
        return 0;
    default:
        return -1;
    }
}

int dax_set_strobe_counters(DaxDev *dev, int count, int delay, int period) {
    if (dax_strobe_method(dev) != kLineSync) return -1;
    if (count < 0 || count >= 4096) {
        qor_msg(QOR_MSG_CAM_INFO, "dax_set_strobe_counters() ERROR -- count out of range\n");
        return -1;
    }
    if (delay < 0 || delay >= 256) {
        qor_msg(QOR_MSG_CAM_WARN, "dax_set_strobe_counters() ERROR -- delay out of range\n");
        return -1;
    }
    if (period < 0 || period >= 256) {
        qor_msg(QOR_MSG_CAM_WARN, "dax_set_strobe_counters() ERROR -- period out of range\n");
        return -1;
    }
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_set_strobe_counters(%d %d %d)\n", count, delay, period);
    qor_reg_write(dev, kLhsDelay, static_cast<uint32_t>(delay));
    qor_reg_write(dev, kLhsPeriod, static_cast<uint32_t>(period));
    qor_reg_write(dev, kLhsCount, static_cast<uint32_t>(count));
    return 0;
}

// The DAC's bits go in most significant first while load is held; load falls with the last
// write, which latches them.
int dax_set_strobe_dac(DaxDev *dev, unsigned value) {
    int method = dax_strobe_method(dev);
    if (method == kNone) return -1;
    uint32_t reg = method == kLineSync ? kLhsControl : kModeCntl;
    uint32_t c = qor_reg_read(dev, reg);
    uint32_t base = (c & 0x0f) | kLhsDacLoad;
    qor_reg_write(dev, reg, base);
    for (int bit = 15; bit >= 0; --bit)
        clock_in(dev, reg, base, (value >> bit) & 1);
    qor_reg_write(dev, reg, c & 0x0f);
    return 0;
}

int dax_strobe(DaxDev *dev, int count, int delay) {
    if (dax_strobe_method(dev) != kOneShot) return -1;
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_strobe(%d %d)\n", count, delay);
    qor_reg_write(dev, kShutter, static_cast<uint32_t>(delay));
    qor_reg_write(dev, kFixedLen, static_cast<uint32_t>(count));
    return 0;
}

} // extern "C"
