// Single-value driver settings: one command each, the value in or out; plus the register
// actions the driver performs around each transfer and the direction bits of the
// general-purpose boards.

#include <array>
#include <cstring>

#include "core/driver_command.h"

namespace {

using qor::abi::RegRequest;

// Negative values cross as their 32-bit pattern: -1 is sent as 0xFFFFFFFF.
int set_int(QorDev *dev, uint32_t code, int value) {
    return qor::set_u32(dev, code, static_cast<uint32_t>(value));
}

// Reverses the cast of set_int, so 0xFFFFFFFF comes back as -1. No status is requested here, so a
// failed command reads as 0.
int get_int(QorDev *dev, uint32_t code) { return static_cast<int>(qor::get_u32(dev, code)); }

// Parameters that are a few 32-bit values in order.
template <size_t N> int send_values(QorDev *dev, uint32_t code, const std::array<int32_t, N> &v) {
    // The array is sent as one contiguous block, so the order of the values is the parameter's
    // layout; four values make 16 bytes.
    return qor::send_command(dev, {.code = code, .in = v.data(), .in_size = sizeof v});
}

// The request is taken by value so that its address stays valid for the whole call, even when the
// caller built it from temporaries.
int send_register_request(QorDev *dev, uint32_t code, RegRequest r) {
    return qor::send_command(dev, {.code = code, .in = &r, .in_size = sizeof r});
}

constexpr uint32_t kRemoteIntr = 0x40;
constexpr uint32_t kRemoteIntrOn = 0xC0;
constexpr uint32_t kTraceRegOn = 0x80000000;
constexpr uint32_t kDmaInfoSize = 4456;
// Largest payload of qor_write_pio: the 4096-byte block less its 4-byte count, 4092 bytes.
constexpr int kPioMax = qor::abi::kConfigSlotSize - 4;

// The two commands that together set one transfer action: set_action sends the word first, then
// the register request.
struct ActionCodes {
    uint32_t word;
    uint32_t action;
};

// Sets one action with two commands. The first carries high and low packed into one word, the
// second the register, the action and the four data bytes. The returned status is that of the
// second command.
int set_action(QorDev *dev, ActionCodes codes, uint32_t action, uint32_t desc, uint8_t b0,
               uint8_t b1, uint8_t b2, uint8_t b3, int high, int low) {
    // The mask keeps a negative low from spilling into the upper half: high 0x12 with low -1 gives
    // 0x0012FFFF.
    uint32_t word = (static_cast<uint32_t>(high) << 16) + (static_cast<uint32_t>(low) & 0xFFFF);
    qor::set_u32(dev, codes.word, word);
    // b0 is the lowest byte: 0x11, 0x22, 0x33, 0x44 give 0x44332211. b3 is widened to unsigned
    // first because shifting a promoted int by 24 could reach its sign bit.
    uint32_t bytes = b0 | b1 << 8 | b2 << 16 | static_cast<uint32_t>(b3) << 24;
    // The 32-bit value is sign-extended into the 64-bit field, so a b3 of 0x80 with the other
    // bytes zero becomes 0xFFFFFFFF80000000.
    RegRequest r{.value = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(bytes))),
                 .address = desc,
                 .extra = action};
    return send_register_request(dev, codes.action, r);
}

} // namespace

extern "C" {

int qor_set_debug(QorDev *dev, int level) {
    return set_int(dev, qor::abi::QOR_CMD_SET_DEBUG, level);
}
int qor_get_debug(QorDev *dev) { return get_int(dev, qor::abi::QOR_CMD_GET_DEBUG); }

int qor_set_eodma_int(QorDev *dev, int value) {
    return set_int(dev, qor::abi::QOR_CMD_SET_EODMA_INT, value);
}

int qor_set_autodir(QorDev *dev, int on) { return set_int(dev, qor::abi::QOR_CMD_SET_AUTODIR, on); }

int qor_set_firstflush(QorDev *dev, int mode) {
    return set_int(dev, qor::abi::QOR_CMD_SET_FIRSTFLUSH, mode);
}

int qor_get_firstflush(QorDev *dev) { return get_int(dev, qor::abi::QOR_CMD_GET_FIRSTFLUSH); }

int qor_set_burst_enable(QorDev *dev, int on) {
    return set_int(dev, qor::abi::QOR_CMD_SET_BURST_ENABLE, on);
}

int qor_get_burst_enable(QorDev *dev) { return get_int(dev, qor::abi::QOR_CMD_GET_BURST_ENABLE); }

void qor_set_abortintr(QorDev *dev, int on) { set_int(dev, qor::abi::QOR_CMD_SET_ABORTINTR, on); }

int qor_set_drivertype(QorDev *dev, int type) {
    qor_msg(QOR_MSG_LIB_DEBUG, "qor_set_drivertype\n");
    return set_int(dev, qor::abi::QOR_CMD_SET_DRIVERTYPE, type);
}

int qor_get_drivertype(QorDev *dev) {
    int type = get_int(dev, qor::abi::QOR_CMD_GET_DRIVERTYPE);
    qor_msg(QOR_MSG_LIB_DEBUG, "qor_get_drivertype: %x\n", type);
    return type;
}

int qor_set_ignore_signals(QorDev *dev, int on) {
    return set_int(dev, qor::abi::QOR_CMD_SET_IGNORE_SIGNALS, on);
}

// Any nonzero argument is sent as 1. The dummy device returns the value that would have been sent,
// not a status, so a result of 1 there is no error.
int qor_trace_regs_enable(QorDev *dev, int on) {
    uint32_t value = on ? 1 : 0;
    if (qor::is_dummy(dev)) return static_cast<int>(value);
    return qor::set_u32(dev, qor::abi::QOR_CMD_SET_TRACE_REGS, value);
}

// Shares its command with qor_trace_regs_enable; bit 31 carries the on state and the rest is the
// register. Register 0x10 is sent as 0x80000010 when on and as 0x10 when off. The dummy device
// returns that word.
int qor_set_trace_regs(QorDev *dev, uint32_t reg, int on) {
    uint32_t word = on ? reg | kTraceRegOn : reg;
    if (qor::is_dummy(dev)) return static_cast<int>(word);
    return qor::set_u32(dev, qor::abi::QOR_CMD_SET_TRACE_REGS, word);
}

int qor_set_has_fexa_direction_bit(QorDev *dev, int has) {
    return set_int(dev, qor::abi::QOR_CMD_SET_DIRECTION_BIT, has);
}

// The result is 0 whatever the driver answers, so it tells a caller nothing about the command's
// status.
int qor_set_sync_interval(QorDev *dev, int interval) {
    set_int(dev, qor::abi::QOR_CMD_SET_SYNC_INTERVAL, interval);
    return 0;
}

uint32_t qor_get_intr_mask(QorDev *dev) {
    return qor::get_u32(dev, qor::abi::QOR_CMD_GET_INTR_MASK);
}

void qor_set_intr_mask(QorDev *dev, uint32_t mask) {
    qor::set_u32(dev, qor::abi::QOR_CMD_SET_INTR_MASK, mask);
}

// Bit 6 alone decides: a mask of 0x80 reads as off and 0xC0 as on.
int qor_get_remote_intr(QorDev *dev) { return (qor_get_intr_mask(dev) & kRemoteIntr) ? 1 : 0; }

// The remote interrupt is switched on with its companion enable (bit 7) and off by bit 6
// alone, which leaves the companion as it was.
int qor_set_remote_intr(QorDev *dev, int on) {
    // The other mask bits are read back and kept, since the set command carries the whole mask.
    // From 0x01, switching on sends 0xC1; switching off again sends 0x81.
    uint32_t mask = qor_get_intr_mask(dev) & ~kRemoteIntr;
    if (on) mask |= kRemoteIntrOn;
    return qor::set_u32(dev, qor::abi::QOR_CMD_SET_INTR_MASK, mask);
}

int qor_set_merge(QorDev *dev, int a, int b, int c, int d) {
    return send_values<4>(dev, qor::abi::QOR_CMD_SET_MERGE, {a, b, c, d});
}

int qor_set_statsig(QorDev *dev, uint32_t a, int b) {
    // A negative b is sign-extended to 64 bits, so -1 fills the whole value field with ones.
    RegRequest r{.value = static_cast<uint64_t>(static_cast<int64_t>(b)), .address = a, .extra = 0};
    return send_register_request(dev, qor::abi::QOR_CMD_SET_STATSIG, r);
}

void qor_dmasync_fordev(QorDev *dev, int a, int b, int c) {
    send_values<3>(dev, qor::abi::QOR_CMD_SYNC_FOR_DEVICE, {a, b, c});
}

void qor_dmasync_forcpu(QorDev *dev, int a, int b, int c) {
    send_values<3>(dev, qor::abi::QOR_CMD_SYNC_FOR_CPU, {a, b, c});
}

// Region 1 selects the second size command; every other number, negative ones included, falls back
// to the first.
int qor_get_mappable_size(QorDev *dev, int region) {
    return get_int(dev, region == 1 ? qor::abi::QOR_CMD_GET_MAPPABLE_SIZE_2
                                    : qor::abi::QOR_CMD_GET_MAPPABLE_SIZE);
}

// Fetches the driver's DMA record through a local block, so info may be null when just the summary
// is wanted; otherwise it must have room for 4456 bytes. The result is nonzero when at least one
// of the first three words is.
uint32_t qor_get_dma_info(QorDev *dev, void *info) {
    // Zeroed because the dummy device leaves it untouched: info then receives zeros and the result
    // is 0. 4456 bytes make 1114 words.
    std::array<uint32_t, kDmaInfoSize / 4> block{};
    qor::send_command(
        dev,
        {.code = qor::abi::QOR_CMD_GET_DMA_INFO, .out = block.data(), .out_size = kDmaInfoSize});
    if (info) std::memcpy(info, block.data(), kDmaInfoSize);
    return block[0] | block[1] | block[2];
}

// The parameter is a fixed 4096-byte block; a longer write would run past it.
int qor_write_pio(QorDev *dev, const void *data, int size) {
    // The negative check comes before the unsigned conversion below, which would turn -1 into a
    // huge count. Null data is accepted with size 0.
    if (size < 0 || size > kPioMax || (size > 0 && !data)) return -1;
    std::array<unsigned char, qor::abi::kConfigSlotSize> block{};
    uint32_t count = static_cast<uint32_t>(size);
    // The count fills bytes 0 to 3 and the data starts at byte 4. A size of 3 uses bytes 4 to 6
    // and leaves the rest zero; the full block is sent whatever the size.
    std::memcpy(block.data(), &count, sizeof count);
    if (size > 0) std::memcpy(block.data() + sizeof count, data, count);
    return qor::send_command(dev, {.code = qor::abi::QOR_CMD_WRITE_PIO,
                                   .in = block.data(),
                                   .in_size = qor::abi::kConfigSlotSize});
}

// The parameter is the handle's own channel number. The dummy device returns that number instead
// of a status, so channel 2 gives 2.
int qor_reset_serial(QorDev *dev) {
    if (qor::is_dummy(dev)) return static_cast<int>(dev->channel_no);
    return qor::set_u32(dev, qor::abi::QOR_CMD_RESET_SERIAL, dev->channel_no);
}

uint32_t qor_debugval(void) { return 0; }

uint32_t qor_get_direction(QorDev *dev) {
    // FEX_DIRB supplies the high byte and FEX_DIRA the low one: 0x12 and 0x34 give 0x1234. The
    // outer mask drops what the multiplication lifts above bit 15.
    return (qor_reg_read(dev, FEX_DIRB) * 256 + (qor_reg_read(dev, FEX_DIRA) & 0xFF)) & 0xFFFF;
}

// This and the next three functions differ just in the command pair they pass; the packing and the
// order of sending are in set_action.
int qor_read_start_action(QorDev *dev, uint32_t action, uint32_t desc, uint8_t b0, uint8_t b1,
                          uint8_t b2, uint8_t b3, int high, int low) {
    return set_action(
        dev, {qor::abi::QOR_CMD_SET_READ_START_WORD, qor::abi::QOR_CMD_SET_READ_START_ACTION},
        action, desc, b0, b1, b2, b3, high, low);
}

int qor_read_end_action(QorDev *dev, uint32_t action, uint32_t desc, uint8_t b0, uint8_t b1,
                        uint8_t b2, uint8_t b3, int high, int low) {
    return set_action(dev,
                      {qor::abi::QOR_CMD_SET_READ_END_WORD, qor::abi::QOR_CMD_SET_READ_END_ACTION},
                      action, desc, b0, b1, b2, b3, high, low);
}

int qor_write_start_action(QorDev *dev, uint32_t action, uint32_t desc, uint8_t b0, uint8_t b1,
                           uint8_t b2, uint8_t b3, int high, int low) {
    return set_action(
        dev, {qor::abi::QOR_CMD_SET_WRITE_START_WORD, qor::abi::QOR_CMD_SET_WRITE_START_ACTION},
        action, desc, b0, b1, b2, b3, high, low);
}

int qor_write_end_action(QorDev *dev, uint32_t action, uint32_t desc, uint8_t b0, uint8_t b1,
                         uint8_t b2, uint8_t b3, int high, int low) {
    return set_action(
        dev, {qor::abi::QOR_CMD_SET_WRITE_END_WORD, qor::abi::QOR_CMD_SET_WRITE_END_ACTION}, action,
        desc, b0, b1, b2, b3, high, low);
}

} // extern "C"
