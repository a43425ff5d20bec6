// The registers of the DMA engine that the transfer layer drives itself: the transfer
// direction and FIFO enable, the FIFO and channel flushes, and the register writes the driver
// makes when each transfer starts and ends.

#include <algorithm>
#include <array>

#include "core/driver_command.h"
#include "libqor.h"

namespace {

using namespace qor::abi;

constexpr uint32_t kDmaCfg = 0x040000c4;
constexpr uint32_t kDmaIntCfg = 0x020000c4; // the low 16 bits of kDmaCfg
constexpr uint32_t kFifoEnable = 0x100;
constexpr uint32_t kDaxCmd = 0x01010000;
constexpr uint32_t kDaxCfg = 0x01010002;
constexpr uint32_t kDaxDataPath = 0x01010006;
constexpr uint32_t kFifoReset = 0x08;
constexpr uint32_t kDataPathContinuous = 0x10;

// Camera boards whose FIFO is flushed through the camera interface's configuration register.
constexpr std::array kInterfaceFlushIds{16u, 20u, 21u, 36u, 48u, 52u, 56u, 57u, 72u, 73u, 74u,
                                        76u, 144u, 145u, 146u, 147u, 148u, 149u, 155u, 157u,
                                        158u, 159u};

uint32_t read_reg(QorDev *dev, uint32_t desc) {
    RegRequest r{.value = 0, .address = desc, .extra = 0};
    qor::send_command(dev, {.code = QOR_CMD_REG_READ, .in = &r, .in_size = sizeof r, .out = &r,
                            .out_size = sizeof r});
    return static_cast<uint32_t>(r.value);
}

void write_reg(QorDev *dev, uint32_t desc, uint32_t value) {
    RegRequest r{.value = value, .address = desc, .extra = 0};
    qor::send_command(dev, {.code = QOR_CMD_REG_WRITE, .in = &r, .in_size = sizeof r});
}

// The general-purpose boards and id 22 share one register layout.
bool general_layout(const QorDev *dev) {
    return qor_devtype_from_id(dev->devid) == QOR_FAMILY_FEX || dev->devid == 22;
}

bool interface_flush(const QorDev *dev) {
    return std::find(kInterfaceFlushIds.begin(), kInterfaceFlushIds.end(), dev->devid) !=
           kInterfaceFlushIds.end();
}

void flush_general_layout(QorDev *dev) {
    uint32_t v = read_reg(dev, kDaxCmd);
    write_reg(dev, kDaxCmd, v & ~kFifoReset);
    read_reg(dev, kDaxCmd);
    write_reg(dev, kDaxCmd, (v | kFifoReset) & 0xFF);
    read_reg(dev, kDaxCmd);
}

// Resetting the interface clears the data path's continuous bit, which is put back.
void flush_camera_interface(QorDev *dev) {
    uint32_t datapath = read_reg(dev, kDaxDataPath);
    uint32_t cfg = read_reg(dev, kDaxCfg);
    write_reg(dev, kDaxCfg, cfg | kFifoReset);
    write_reg(dev, kDaxCmd, 1);
    write_reg(dev, kDaxCfg, cfg & ~kFifoReset);
    if (datapath & kDataPathContinuous)
        write_reg(dev, kDaxDataPath, read_reg(dev, kDaxDataPath) | kDataPathContinuous);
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
    uint32_t v = read_reg(dev, kDmaIntCfg);
    if (general_layout(dev)) qor::set_u32(dev, QOR_CMD_SET_DIRECTION, static_cast<uint32_t>(output));
    write_reg(dev, kDmaIntCfg, v | kFifoEnable);
    dev->last_direction = output ? 2 : 1;
}

int qor_flush_fifo(QorDev *dev) {
    if (!dev) return -1;
    qor_msg(QOR_MSG_LIB_DEBUG, "qor_flush_fifo\n");
    uint32_t v = read_reg(dev, kDmaIntCfg);
    write_reg(dev, kDmaIntCfg, v & ~kFifoEnable);
    read_reg(dev, kDmaIntCfg);
    if (general_layout(dev))
        flush_general_layout(dev);
    else if (interface_flush(dev))
        flush_camera_interface(dev);
    write_reg(dev, kDmaIntCfg, v | kFifoEnable);
    return static_cast<int>(read_reg(dev, kDmaIntCfg));
}

// Select the channel, enable, then pulse the flush bit (bit 11).
void qor_flush_channel(QorDev *dev, uint32_t channel) {
    if (!dev) return;
    uint32_t v = (read_reg(dev, kDmaCfg) & 0xF0FFF6FFu) | (channel << 24);
    write_reg(dev, kDmaCfg, v + 0x100);
    write_reg(dev, kDmaCfg, v + 0x900);
    write_reg(dev, kDmaCfg, (v + 0x900) & ~0x800u);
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
