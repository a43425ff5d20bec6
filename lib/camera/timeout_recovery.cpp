// Getting a channel going again after a timeout or a lost frame start: stop what the driver
// has outstanding, point it at the buffer after the last finished one, reset the interface and
// its FIFO, and start the transfers that were lost. Also the overrun checks that trigger it.

#include "camera/acquisition.h"
#include "core/driver_command.h"

namespace {

using namespace qor::regs;

constexpr int kCleanupSettleMs = 500;

// Stops continuous mode, aims the next transfer at the buffer after the last finished one and
// resets the interface; returns the transfers that were outstanding.
int rewind(DaxDev *dev, uint32_t done, uint32_t todo) {
    dax_stop_continuous(dev);
    qor_set_buffer(dev, done);
    qor_reg_write(dev, kDaxCmd, kDaxCmdResetInterface);
    dax_setup_continuous(dev);
    return static_cast<int>(todo - done);
}

bool pci_board(uint32_t id) { return id == 16 || id == 20 || id == 72; }
bool camera_link_fifo(uint32_t id) { return id == 52 || id == 145 || id == 147 || id == 155; }

// The first pixel of a frame carries a mark in its top four bits.
constexpr unsigned short kFrameStartMask = 0xF000;

} // namespace

extern "C" int dax_timeout_restart(DaxDev *dev, int restart) {
    if (!dev || !dev->dd_p) return -1;
    uint32_t done = qor_done_count(dev);
    uint32_t todo = qor_get_todo(dev);
    qor_abort_dma(dev);
    int lost = rewind(dev, done, todo);
    if (restart && todo != done) dax_start_images(dev, lost);
    return lost;
}

extern "C" int dax_timeout_cleanup(DaxDev *dev) {
    if (!dev || !dev->dd_p) return -1;
    uint32_t done = qor_done_count(dev);
    uint32_t todo = qor_get_todo(dev);
    dax_stop_continuous(dev);
    qor_msleep(kCleanupSettleMs);
    qor_set_buffer(dev, done);
    qor_reg_write(dev, kDaxCmd, kDaxCmdResetInterface);
    dax_setup_continuous(dev);
    return static_cast<int>(todo - done);
}

extern "C" int dax_flush_fifo(DaxDev *dev) {
    if (!dev) return -1;
    if (pci_board(dev->devid)) {
        qor_msg(QOR_MSG_CAM_DEBUG, "dax_flush_fifo() [PCI]\n");
        return qor_flush_fifo(dev);
    }
    uint32_t cfg = qor_reg_read(dev, DAX_CFG);
    if (camera_link_fifo(dev->devid)) {
        qor_msg(QOR_MSG_CAM_DEBUG, "dax_flush_fifo() [cameralink]\n");
        qor_reg_write(dev, kDaxCmd, kDaxCmdResetInterface);
        qor_reg_write(dev, DAX_CFG, cfg | kDaxCfgFifoReset);
        qor_reg_write(dev, DAX_CFG, cfg & ~kDaxCfgFifoReset);
        qor_flush_channel(dev, dev->channel_no);
        return 0;
    }
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_flush_fifo() [board family %u]\n", dev->devtype);
    qor_reg_write(dev, DAX_CFG, cfg | kDaxCfgFifoReset);
    qor_flush_channel(dev, dev->channel_no);
    qor_reg_write(dev, DAX_CFG, cfg & ~kDaxCfgFifoReset);
    return 0;
}

extern "C" int dax_flush_channel_fifo(DaxDev *dev) { return dax_flush_fifo(dev); }

extern "C" void dax_check(DaxDev *dev) {
    if (!dev || !dev->dd_p) return;
    Dependent &dd = *dev->dd_p;
    uint32_t stat = qor_reg_read(dev, kDaxStat);
    int overrun = qor_ring_buffer_overrun(dev);
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_check() stat %x overrun %x\n", stat, overrun);
    if (!overrun && !(stat & kDaxStatOverrun)) return;
    if (dd.continuous) dax_stop_hardware_continuous(dev);
    dax_flush_fifo(dev);
    dax_multibuf(dev, static_cast<int>(dev->ring_buffer_numbufs));
    if (dd.continuous) dax_start_hardware_continuous(dev);
}

extern "C" void dax_checkfrm(DaxDev *dev, unsigned short *image, int count) {
    if (!dev || !dev->dd_p || !image) return;
    int at = 0;
    while (at < count && !(image[at] & kFrameStartMask))
        ++at;
    if (at == count) return;
    qor_msg(QOR_MSG_CAM_DEBUG, "found start of image %x at %x %d\n", image[at] >> 12, at, at);
    if (at == 0) return;
    qor_reg_write(dev, kDaxCmd, kDaxCmdResetInterface);
    dax_flush_fifo(dev);
    uint32_t done = qor_done_count(dev);
    uint32_t todo = qor_get_todo(dev);
    qor_msg(QOR_MSG_CAM_DEBUG, "done %d todo %d\n", done, todo);
    dax_stop_continuous(dev);
    qor_set_buffer(dev, done);
    dax_setup_continuous(dev);
    dax_start_images(dev, static_cast<int>(dev->ring_buffer_numbufs + done - todo));
}

extern "C" int dax_overrun(DaxDev *dev) {
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_overrun()\n");
    if (!dev || dev->devid == DMY_ID) return 0;
    return static_cast<int>(qor::get_u32(dev, qor::abi::QOR_CMD_GET_OVERFLOW));
}
