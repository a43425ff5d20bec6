// Register access: every read and write is one driver command carrying a register request;
// the read-modify-write operations are done by the driver so that they are atomic for every
// user of the board.

#include "abi/register_map.h"
#include "core/driver_command.h"
#include "core/register_trace.h"

namespace {

using qor::abi::RegRequest;
using qor::regs::interface_register;

// The 32-channel I/O board keeps its channel enables in the second memory region.
constexpr uint32_t kSecondRegionChannelBoard = 156;

// A register request that goes in and, when answered, comes back in place.
int send_register(QorDev *dev, uint32_t code, RegRequest &r, bool answered) {
    qor::Command cmd{.code = code, .in = &r, .in_size = sizeof r};
    // Only an answered command names r as its output too. The reply then overwrites the request,
    // so callers must take what they need from r before sending.
    if (answered) {
        cmd.out = &r;
        cmd.out_size = sizeof r;
    }
    return qor::send_command(dev, cmd);
}

// The mask travels in the value field and the driver's answer comes back in the same field. A
// failure is reported but does not stop the call: whatever the field then holds is still traced
// and returned, which is the mask itself if the driver left the request alone.
uint32_t read_modify_write(QorDev *dev, uint32_t code, uint32_t desc, uint32_t mask,
                           const char *report, qor::RegisterAccess access) {
    RegRequest r{.value = mask, .address = desc, .extra = 0};
    if (send_register(dev, code, r, true) != 0) qor_msg_perror(QOR_MSG_LIB_ERROR, report);
    uint32_t result = static_cast<uint32_t>(r.value);
    qor::trace_register(dev, access, desc, result);
    return result;
}

// Sends the bits without asking for an answer, and leaves no trace line. The dummy device has no
// driver to ask, so it returns the bits themselves rather than 0; callers must not take every
// nonzero result for an error.
int pulse_bits(QorDev *dev, uint32_t code, uint32_t desc, uint32_t bits, const char *report) {
    if (qor::is_dummy(dev)) return static_cast<int>(bits);
    RegRequest r{.value = bits, .address = desc, .extra = 0};
    if (send_register(dev, code, r, false) != 0) return qor_msg_perror(QOR_MSG_LIB_ERROR, report);
    return 0;
}

// The read and the write are two separate commands, so users of the same register must not run
// this at the same time. The result is the byte written, not one read back: with 0x1F1 in the
// register and bits 0x02, 0xF3 is written and returned.
uint32_t set_bits_low_byte(QorDev *dev, uint32_t desc, uint32_t bits) {
    uint32_t value = (qor_reg_read(dev, desc) | bits) & 0xFF;
    qor_reg_write(dev, desc, value);
    return value;
}

uint32_t clear_bits_low_byte(QorDev *dev, uint32_t desc, uint32_t bits) {
    // Bits above the low byte are dropped, as when setting: 0x1F3 with bits 0x02 becomes 0xF1.
    uint32_t value = qor_reg_read(dev, desc) & ~bits & 0xFF;
    qor_reg_write(dev, desc, value);
    return value;
}

// The remainder keeps the shift below 32, since a wider one is undefined. Channel 33 therefore
// maps to bit 1, and -1, converted to unsigned first, to bit 31.
uint32_t channel_bit(int channel) { return 1u << (static_cast<uint32_t>(channel) % 32); }

// On the 32-channel board the enables lie in the second region and are changed by a read and
// a write in the library, not in one driver step: two programs changing channels of that board
// at the same moment can lose one of the changes.
void change_channel_enables(QorDev *dev, uint32_t mask, bool enable) {
    if (dev->devid == kSecondRegionChannelBoard) {
        uint32_t v = qor_reg_read(dev, qor::regs::kSecondRegionChannelEnable);
        // Channels outside the mask keep their state: with v = 0x5, enabling mask 0x2 writes 0x7
        // and disabling mask 0x4 writes 0x1.
        qor_reg_write(dev, qor::regs::kSecondRegionChannelEnable, enable ? v | mask : v & ~mask);
    } else if (enable) {
        qor_reg_or(dev, REG_16_CHEN, mask);
    } else {
        // The mask names the channels to turn off, while an AND keeps the bits that are set, hence
        // the complement: channel 3 alone sends 0xFFFFFFF7.
        qor_reg_and(dev, REG_16_CHEN, ~mask);
    }
}

// Shared by the indirect read and write. The extra word is optional: a null pointer sends 0 and
// the word in the reply is dropped.
uint32_t indirect(QorDev *dev, uint32_t code, uint32_t address, uint32_t value, int *extra,
                  int *status) {
    RegRequest r{
        .value = value, .address = address, .extra = extra ? static_cast<uint32_t>(*extra) : 0u};
    *status = send_register(dev, code, r, true);
    // The caller's word is replaced only on success, so after a failure it still holds what was
    // sent.
    if (*status == 0 && extra) *extra = static_cast<int>(r.extra);
    return static_cast<uint32_t>(r.value);
}

} // namespace

extern "C" {

uint32_t qor_reg_read(QorDev *dev, uint32_t desc) {
    RegRequest r{.value = 0, .address = desc, .extra = 0};
    int status = send_register(dev, qor::abi::QOR_CMD_REG_READ, r, true);
    // The status takes the place of the value, so -1 arrives as 0xFFFFFFFF and looks like a
    // register with all bits set. Nothing is printed or traced on this path.
    if (status != 0) return static_cast<uint32_t>(status);
    uint32_t value = static_cast<uint32_t>(r.value);
    qor::trace_register(dev, qor::RegisterAccess::Read, desc, value);
    return value;
}

void qor_reg_write(QorDev *dev, uint32_t desc, uint32_t value) {
    RegRequest r{.value = value, .address = desc, .extra = 0};
    if (send_register(dev, qor::abi::QOR_CMD_REG_WRITE, r, false) != 0)
        qor_msg_perror(QOR_MSG_LIB_ERROR, "write");
    // Reached after a failed write as well, so a trace line shows that the write was attempted,
    // not that the driver accepted it.
    qor::trace_register(dev, qor::RegisterAccess::Write, desc, value);
}

uint32_t qor_reg_or(QorDev *dev, uint32_t desc, uint32_t mask) {
    return read_modify_write(dev, qor::abi::QOR_REG_OR, desc, mask, "qor_ioctl(QOR_REG_OR)",
                             qor::RegisterAccess::Or);
}

uint32_t qor_reg_and(QorDev *dev, uint32_t desc, uint32_t mask) {
    return read_modify_write(dev, qor::abi::QOR_REG_AND, desc, mask, "qor_ioctl(QOR_REG_AND)",
                             qor::RegisterAccess::And);
}

int qor_reg_setclear(QorDev *dev, uint32_t desc, uint32_t bits) {
    return pulse_bits(dev, qor::abi::QOR_REG_BIT_SETCLEAR, desc, bits,
                      "qor_ioctl(QOR_REG_BIT_SETCLEAR)");
}

int qor_reg_clearset(QorDev *dev, uint32_t desc, uint32_t bits) {
    return pulse_bits(dev, qor::abi::QOR_REG_BIT_CLEARSET, desc, bits,
                      "qor_ioctl(QOR_REG_BIT_CLEARSET)");
}

// The first argument of interface_register is the access width in bytes, and the mask matches it.
// The mask also cuts down a failed read: a status of -1 comes back as 0xFF here and as 0xFFFF from
// the short form.
uint32_t qor_intfc_read(QorDev *dev, uint32_t offset) {
    return qor_reg_read(dev, interface_register(1, offset)) & 0xFF;
}

uint32_t qor_intfc_read_short(QorDev *dev, uint32_t offset) {
    return qor_reg_read(dev, interface_register(2, offset)) & 0xFFFF;
}

uint32_t qor_intfc_read_32(QorDev *dev, uint32_t offset) {
    return qor_reg_read(dev, interface_register(4, offset));
}

// Unlike the reads, the writes do not mask: the value goes to the driver whole, whatever the
// width.
void qor_intfc_write(QorDev *dev, uint32_t offset, uint32_t value) {
    qor_reg_write(dev, interface_register(1, offset), value);
}

void qor_intfc_write_short(QorDev *dev, uint32_t offset, uint32_t value) {
    qor_reg_write(dev, interface_register(2, offset), value);
}

void qor_intfc_write_32(QorDev *dev, uint32_t offset, uint32_t value) {
    qor_reg_write(dev, interface_register(4, offset), value);
}

uint32_t qor_bar1_read(QorDev *dev, uint32_t offset) {
    return qor_reg_read(dev, qor::regs::second_region(offset));
}

void qor_bar1_write(QorDev *dev, uint32_t offset, uint32_t value) {
    qor_reg_write(dev, qor::regs::second_region(offset), value);
}

uint32_t qor_set_funct_bit(QorDev *dev, uint32_t bits) {
    return set_bits_low_byte(dev, FEX_FUNCT, bits);
}

uint32_t qor_clr_funct_bit(QorDev *dev, uint32_t bits) {
    return clear_bits_low_byte(dev, FEX_FUNCT, bits);
}

uint32_t qor_set_pllct_bit(QorDev *dev, uint32_t bits) {
    return set_bits_low_byte(dev, PLL_CONTROL_REG, bits);
}

uint32_t qor_clr_pllct_bit(QorDev *dev, uint32_t bits) {
    return clear_bits_low_byte(dev, PLL_CONTROL_REG, bits);
}

// On failure the driver's status is returned in place of the value, and *extra is left alone.
uint32_t qor_ind_2_read(QorDev *dev, uint32_t address, int *extra) {
    int status = 0;
    uint32_t value = indirect(dev, qor::abi::QOR_CMD_IND2_READ, address, 0, extra, &status);
    return status == 0 ? value : static_cast<uint32_t>(status);
}

uint32_t qor_ind_2_write(QorDev *dev, uint32_t address, uint32_t value, int *extra) {
    int status = 0;
    uint32_t result = indirect(dev, qor::abi::QOR_CMD_IND2_WRITE, address, value, extra, &status);
    // Every failure becomes all ones here, whatever the status was, whereas the read passes the
    // status on. On success the result is the value field of the driver's reply, not simply the
    // argument.
    return status == 0 ? result : 0xFFFFFFFFu;
}

// The result is 0 even when the register access fails, here and in the three functions below, so
// callers cannot use it to learn whether the enables changed.
int qor_enable_channel(QorDev *dev, int channel) {
    change_channel_enables(dev, channel_bit(channel), true);
    return 0;
}

// Bit n stands for channel n, so 0x5 enables channels 0 and 2 with one register update.
int qor_enable_channels(QorDev *dev, uint32_t mask) {
    change_channel_enables(dev, mask, true);
    return 0;
}

int qor_disable_channel(QorDev *dev, int channel) {
    change_channel_enables(dev, channel_bit(channel), false);
    return 0;
}

int qor_disable_channels(QorDev *dev, uint32_t mask) {
    change_channel_enables(dev, mask, false);
    return 0;
}

} // extern "C"
