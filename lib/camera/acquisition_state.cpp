// The acquisition state of a camera channel: the driver's software-continuous mode, the
// interface's hardware-continuous mode, and the set-up that every acquisition starts from.

#include "camera/acquisition.h"

namespace {

using namespace qor::regs;

// The PCI boards without a Camera Link interface flush their FIFO at the first transfer.
bool flushes_at_first_transfer(uint32_t devid) { return devid == 16 || devid == 20 || devid == 72; }

constexpr int kFlushOnce = 1;
// A board whose first-flush setting already has this value keeps it through continuous set-up.
constexpr int kFlushKeep = 5;

} // namespace

// Dereferences dd_p unchecked, so callers test it first, as dax_setup_dma does. The
// hardware-continuous bit in the data path register is left as it was.
int dax::stop_dma_state(DaxDev *dev) {
    qor_set_continuous(dev, 0);
    dev->dd_p->started_continuous = 0;
    return qor_startdma_reg(dev, kDaxCmd, kDaxCmdEnableGrab);
}

extern "C" int dax_setup_dma(DaxDev *dev) {
    if (!dev || !dev->dd_p) return -1;
    return dax::stop_dma_state(dev);
}

extern "C" void dax_start_hardware_continuous(DaxDev *dev) {
    if (!dev || !dev->dd_p) return;
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_start_hardware_continuous()\n");
    // The bit is set in the record's copy and the whole byte is then written, so the other data
    // path bits keep the values held in datapath_reg.
    dev->dd_p->datapath_reg = static_cast<uint8_t>(dev->dd_p->datapath_reg | kDataPathContinuous);
    qor_reg_write(dev, kDataPath, dev->dd_p->datapath_reg);
}

extern "C" void dax_stop_hardware_continuous(DaxDev *dev) {
    if (!dev || !dev->dd_p) return;
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_stop_hardware_continuous()\n");
    dev->dd_p->datapath_reg = static_cast<uint8_t>(dev->dd_p->datapath_reg & ~kDataPathContinuous);
    qor_reg_write(dev, kDataPath, dev->dd_p->datapath_reg);
}

extern "C" void dax_setup_continuous(DaxDev *dev) {
    if (!dev || !dev->dd_p) return;
    Dependent &dd = *dev->dd_p;
    dax_flush_fifo(dev);
    if (flushes_at_first_transfer(dev->devid)) {
        // On devid 16, 20 or 72, a setting of 5 stays and anything else becomes 1.
        if (qor_get_firstflush(dev) != kFlushKeep) qor_set_firstflush(dev, kFlushOnce);
    } else {
        qor_set_firstflush(dev, 0);
        qor_set_autodir(dev, 0);
    }
    qor_startdma_reg(dev, kDaxCmd, kDaxCmdEnableGrab);
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_in_continuous() %x\n", dd.continuous);
    // The driver's continuous mode takes precedence: with both flags set, the hardware bit is not
    // touched.
    if (dd.continuous)
        qor_set_continuous(dev, 1);
    else if (dd.fv_once)
        dax_start_hardware_continuous(dev);
    else
        qor_set_continuous(dev, 0);
    dd.started_continuous = 1;
}

extern "C" void dax_setup_continuous_channel(DaxDev *dev) { dax_setup_continuous(dev); }

extern "C" void dax_stop_continuous(DaxDev *dev) {
    if (!dev || !dev->dd_p) return;
    Dependent &dd = *dev->dd_p;
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_in_continuous() %x\n", dd.continuous);
    // Tests the same flags in the same order as the set-up, so changing either one in between
    // would stop a different mode from the one started.
    if (dd.continuous)
        qor_set_continuous(dev, 0);
    else if (dd.fv_once)
        dax_stop_hardware_continuous(dev);
    dd.started_continuous = 0;
}

// Reports the mode the record asks for, not whether started_continuous is set.
extern "C" int dax_in_continuous(DaxDev *dev) {
    if (!dev || !dev->dd_p) return 0;
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_in_continuous() %x\n", dev->dd_p->continuous);
    return dev->dd_p->continuous;
}
