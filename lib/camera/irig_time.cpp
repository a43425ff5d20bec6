// IRIG time on the camera boards with a timecode unit: the unit's time registers, its slave
// mode and error latch, and the settings the camera layer sends to its microcontroller. Channel
// 0 has a unit of its own; the other channels share the second.

#include "abi/register_map.h"
#include "camera/acquisition.h"

namespace {

using namespace qor::regs;

struct IrigRegisters {
    uint32_t control, data, error_reset;
};

IrigRegisters irig_registers(const DaxDev *dev) {
    if (dev->channel_no == 0) return {kIrigControl0, kIrigData0, kIrigErrorReset0};
    return {kIrigControl1, kIrigData1, kIrigErrorReset1};
}

uint32_t little_endian(const unsigned char *b) {
    return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
}

// The microcontroller's link on this channel, unless the handle was given another.
void use_timecode_link(DaxDev *dev) {
    if (dev->spi_reg_base == 0) dev->spi_reg_base = dax::timecode_base(dev);
}

} // namespace

uint32_t dax::timecode_base(const DaxDev *dev) {
    return dev->channel_no == 0 ? kTimecodeSpiBase0 : kTimecodeSpiBase1;
}

extern "C" int dax_irig_is_slave(DaxDev *dev) {
    if (!dev) return -1;
    return (qor_reg_read(dev, irig_registers(dev).control) & kIrigSlave) ? 1 : 0;
}

extern "C" int dax_irig_set_slave(DaxDev *dev, int slave) {
    if (!dev) return -1;
    uint32_t control = irig_registers(dev).control;
    uint32_t v = qor_reg_read(dev, control);
    qor_reg_write(dev, control, slave ? v | kIrigSlave : v & ~kIrigSlave);
    if (dev->dd_p) dev->dd_p->irig_slave = static_cast<uint8_t>(slave);
    return 0;
}

extern "C" int dax_irig_reset_errors(DaxDev *dev) {
    if (!dev) return -1;
    uint32_t reset = irig_registers(dev).error_reset;
    qor_reg_write(dev, reset, kSpiStatusIrigErrorReset);
    qor_reg_write(dev, reset, 0);
    return 0;
}

extern "C" int dax_irig_set_bcd(DaxDev *dev, int bcd) {
    if (!dev) return -1;
    use_timecode_link(dev);
    int rc = qor_set_timecode_raw(dev, bcd);
    if (dev->dd_p) dev->dd_p->irig_raw = static_cast<uint8_t>(bcd);
    return rc;
}

extern "C" int dax_irig_set_offset(DaxDev *dev, int seconds) {
    if (!dev) return -1;
    use_timecode_link(dev);
    int rc = qor_set_timecode_seconds_offset(dev, seconds);
    if (dev->dd_p) dev->dd_p->irig_offset = static_cast<uint8_t>(seconds);
    return rc;
}

// Writing the data register latches the time, so the 16 bytes read after it belong together
// however long the reads take.
extern "C" int dax_irig_get_current(DaxDev *dev, DaxIrigTime *rec) {
    if (!dev || !rec) return -1;
    IrigRegisters r = irig_registers(dev);
    uint32_t slave = qor_reg_read(dev, r.control) & kIrigSlave;
    qor_reg_write(dev, r.data, 0);
    unsigned char b[kIrigBytes];
    for (int i = kIrigBytes - 1; i >= 0; --i) {
        qor_reg_write(dev, r.control, slave | static_cast<uint32_t>(i));
        b[i] = static_cast<unsigned char>(qor_reg_read(dev, r.data));
    }
    rec->status = b[3];
    rec->clock_rate = little_endian(b + 4);
    rec->seconds = little_endian(b + 8);
    rec->clocks = little_endian(b + 12);
    return 0;
}

extern "C" void dax_irig_process_time(DaxIrigTime *rec) {
    if (!rec) return;
    rec->t = rec->seconds;
    if (rec->clock_rate != 0) rec->t += static_cast<double>(rec->clocks) / rec->clock_rate;
}

extern "C" DaxIrigTime *dax_irig_get_footer(DaxDev *dev, unsigned char *image) {
    if (!dev || !image) return nullptr;
    return reinterpret_cast<DaxIrigTime *>(image + dax_get_header_offset(dev));
}

// The footer's frame count restarts when the footer is switched off and on.
extern "C" int dax_reset_dma_framecount(DaxDev *dev) {
    if (!dev) return -1;
    uint32_t v = qor_reg_read(dev, kByteSwap);
    qor_reg_write(dev, kByteSwap, v & ~(kByteSwapTimecodeFooter | kByteSwapFooterMode));
    qor_reg_write(dev, kByteSwap, v);
    return 0;
}
