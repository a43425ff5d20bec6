// The registers of the DMA engine that the transfer layer drives itself: the transfer
// direction and FIFO enable, the FIFO and channel flushes, and the register writes the driver
// makes when each transfer starts and ends.

#include "abi/register_map.h"
#include "core/driver_command.h"
#include "libqor.h"

namespace {

using namespace qor::abi;
using namespace qor::regs;

// The general-purpose boards and id 22 share one register layout.
bool general_layout(const QorDev *dev) {
    return qor_devtype_from_id(dev->devid) == QOR_FAMILY_FEX || dev->devid == 22;
}

// The other camera boards flush their FIFO through the camera interface's configuration
// register.
bool interface_flush(const QorDev *dev) {
    return qor_devtype_from_id(dev->devid) == QOR_FAMILY_DAX && dev->devid != 22;
}

void flush_general_layout(QorDev *dev) {
    uint32_t v = qor_reg_read(dev, kDaxCmd);
    qor_reg_write(dev, kDaxCmd, v & ~kFexCmdFifoReset);
    qor_reg_read(dev, kDaxCmd);
    qor_reg_write(dev, kDaxCmd, (v | kFexCmdFifoReset) & 0xFF);
    qor_reg_read(dev, kDaxCmd);
}

// Resetting the interface clears the data path's continuous bit, which is put back.
void flush_camera_interface(QorDev *dev) {
    uint32_t datapath = qor_reg_read(dev, kDataPath);
    uint32_t cfg = qor_reg_read(dev, DAX_CFG);
    qor_reg_write(dev, DAX_CFG, cfg | kDaxCfgFifoReset);
    qor_reg_write(dev, kDaxCmd, kDaxCmdResetInterface);
    qor_reg_write(dev, DAX_CFG, cfg & ~kDaxCfgFifoReset);
    if (datapath & kDataPathContinuous)
        qor_reg_write(dev, kDataPath, qor_reg_read(dev, kDataPath) | kDataPathContinuous);
}

int dma_time_register(QorDev *dev, uint32_t code, uint32_t desc, uint32_t value) {
    if (qor::is_dummy(dev)) return static_cast<int>(value);
    RegRequest r{.value = value, .address = desc, .extra = 0};
    int status = qor::send_command(dev, {.code = code, .in = &r, .in_size = sizeof r});
    if (status != 0) qor_msg_perror(QOR_MSG_LIB_ERROR, "write");
    return status;
}

} // namespace

extern "C" {

void qor_set_direction(QorDev *dev, int output) {
    if (!dev) return;
    uint32_t v = qor_reg_read(dev, DMA_INTCFG);
    if (general_layout(dev))
        qor::set_u32(dev, QOR_CMD_SET_DIRECTION, static_cast<uint32_t>(output));
    qor_reg_write(dev, DMA_INTCFG, v | kDmaIntcfgFifoEnable);
    dev->last_direction = output ? 2 : 1;
}

int qor_flush_fifo(QorDev *dev) {
    if (!dev) return -1;
    qor_msg(QOR_MSG_LIB_DEBUG, "qor_flush_fifo\n");
    uint32_t v = qor_reg_read(dev, DMA_INTCFG);
    qor_reg_write(dev, DMA_INTCFG, v & ~kDmaIntcfgFifoEnable);
    qor_reg_read(dev, DMA_INTCFG);
    if (general_layout(dev))
        flush_general_layout(dev);
    else if (interface_flush(dev))
        flush_camera_interface(dev);
    qor_reg_write(dev, DMA_INTCFG, v | kDmaIntcfgFifoEnable);
    return static_cast<int>(qor_reg_read(dev, DMA_INTCFG));
}

// Select the channel, enable, then pulse the flush bit (bit 11).
void qor_flush_channel(QorDev *dev, uint32_t channel) {
    if (!dev) return;
    uint32_t v = (qor_reg_read(dev, DMA_CFG) & 0xF0FFF6FFu) | (channel << 24);
    qor_reg_write(dev, DMA_CFG, v + 0x100);
    qor_reg_write(dev, DMA_CFG, v + 0x900);
    qor_reg_write(dev, DMA_CFG, (v + 0x900) & ~0x800u);
}

int qor_startdma_reg(QorDev *dev, uint32_t desc, uint32_t value) {
    return dev ? dma_time_register(dev, QOR_CMD_SET_START_DMA_REG, desc, value) : -1;
}

int qor_enddma_reg(QorDev *dev, uint32_t desc, uint32_t value) {
    return dev ? dma_time_register(dev, QOR_CMD_SET_END_DMA_REG, desc, value) : -1;
}

void qor_startdma_action(QorDev *dev, uint32_t action) {
    if (dev) qor::set_u32(dev, QOR_CMD_SET_START_ACTION, action);
}

void qor_enddma_action(QorDev *dev, uint32_t action) {
    if (dev) qor::set_u32(dev, QOR_CMD_SET_END_ACTION, action);
}

} // extern "C"
