// The mezzanine board's identity. The board-id register shows a plain 4-bit id, or marks a
// mezzanine that carries an extended id, or reads as an empty socket. The read-out of an
// extended id is slow, so the driver keeps the result for the board: the first handle that
// reads it gives it to every channel, and later handles and processes get it from the driver.

#include <cstdio>
#include <cstring>
#include <memory>

#include "abi/register_map.h"
#include "core/driver_command.h"
#include "core/extended_id.h"

static_assert(sizeof(QorMezzDescriptor) == sizeof(qor::abi::MezzDescriptor));
static_assert(offsetof(QorMezzDescriptor, extended_data) ==
              offsetof(qor::abi::MezzDescriptor, extended_data));

namespace {

using namespace qor::regs;

constexpr int kNotRead = 0xFFFF;

bool empty_socket(uint32_t reg) {
    uint32_t low = reg & 0xFF;
    return low == 0xCC || low == 0xFF || low == 0x02;
}

int send_mezz(QorDev *target, uint32_t code, QorMezzDescriptor *mezz) {
    qor::abi::MezzIdParam p{.descriptor_address = reinterpret_cast<uintptr_t>(mezz),
                            .reserved = {}};
    qor::Command cmd{.code = code, .in = &p, .in_size = sizeof p};
    if (code == qor::abi::QOR_CMD_GET_MEZZ_ID) {
        cmd.out = &p;
        cmd.out_size = sizeof p;
    }
    return qor::send_command(target, cmd);
}

// Reads the board-id register; false when there is no mezzanine.
bool read_board_id(QorDev *dev) {
    uint32_t reg = qor_reg_read(dev, kBoardId);
    if ((reg & kBoardIdMarkMask) == kBoardIdExtendedMark) {
        qor_reg_write(dev, kBoardIdMode, 0);
        std::printf("qor_get_full_board_id: First time since driver load\n");
        qor::read_extended_id(dev);
        return true;
    }
    if (empty_socket(reg)) return false;
    dev->mezz.id = static_cast<int>(reg & kBoardIdPlainMask);
    dev->mezz.n_extended_words = -1;
    return true;
}

} // namespace

extern "C" {

int qor_get_mezz_id(QorDev *dev) {
    return send_mezz(dev, qor::abi::QOR_CMD_GET_MEZZ_ID, &dev->mezz);
}

int qor_set_mezz_id(QorDev *dev) {
    for (uint32_t channel = 0; channel < dev->DMA_channels; ++channel) {
        if (channel == dev->channel_no) continue;
        auto other = std::make_unique<QorDev>();
        if (!qor_open_device_struct(other.get(), "dax", static_cast<int>(dev->unit_no),
                                    static_cast<int>(channel), 1))
            continue;
        if (!qor::is_dummy(other.get()))
            send_mezz(other.get(), qor::abi::QOR_CMD_SET_MEZZ_ID, &dev->mezz);
        qor_close_device(other.get());
    }
    if (qor::is_dummy(dev)) return 0;
    return send_mezz(dev, qor::abi::QOR_CMD_SET_MEZZ_ID, &dev->mezz);
}

int qor_get_full_board_id(QorDev *dev, int *n_extended, int *extended_rev,
                          uint32_t *extended_data) {
    if (dev->mezz.id == kNotRead) {
        if (!qor::is_dummy(dev)) qor_get_mezz_id(dev);
        qor_msleep(1);
        if (dev->mezz.id == kNotRead && read_board_id(dev)) qor_set_mezz_id(dev);
    }
    if (n_extended) *n_extended = dev->mezz.n_extended_words;
    if (extended_rev) *extended_rev = dev->mezz.extended_rev;
    if (extended_data)
        std::memcpy(extended_data, dev->mezz.extended_data, sizeof dev->mezz.extended_data);
    return dev->mezz.id;
}

int qor_get_board_id(QorDev *dev) { return qor_get_full_board_id(dev, nullptr, nullptr, nullptr); }

} // extern "C"
