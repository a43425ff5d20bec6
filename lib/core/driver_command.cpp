/*
 * Packs a command code and its buffers into one zero-initialised request block and hands it to
 * qor_mac_ioctl on the handle's descriptor. The typed helpers and qor_ioctl go through
 * send_command, which answers for the dummy device without a transport call; qor_ioctl_nt frames
 * its own block and tags it with the descriptor instead of the channel. Blocks live on the stack
 * for one call, and the returned byte count is copied out only when the status is 0.
 */
#include "core/driver_command.h"

namespace qor {
namespace {

abi::RequestBlock frame(const QorDev *dev, uint32_t tag, uint32_t code) {
    abi::RequestBlock block{};
    block.tag = tag;
    block.code = code;
    block.unit = static_cast<uint16_t>(dev->unit_no);
    block.channel = static_cast<uint16_t>(dev->channel_no);
    return block;
}

uint64_t address_of(const void *p) { return reinterpret_cast<uintptr_t>(p); }

} // namespace

int send_command(QorDev *dev, const Command &cmd) {
    if (is_dummy(dev)) return 0;
    abi::RequestBlock block = frame(dev, dev->channel_no, cmd.code);
    block.in_size = cmd.in_size;
    // A zero size sends a zero address, whatever pointer the command still holds.
    block.in_ptr = cmd.in_size ? address_of(cmd.in) : 0;
    block.out_size = cmd.out_size;
    block.out_ptr = cmd.out_size ? address_of(cmd.out) : 0;
    int status = qor_mac_ioctl(dev->fd, &block);
    if (status == 0 && cmd.bytes_returned) *cmd.bytes_returned = block.bytes_returned;
    return status;
}

uint32_t get_u32(QorDev *dev, uint32_t code, int *status) {
    uint32_t value = 0;
    int st = send_command(dev, {.code = code, .out = &value, .out_size = sizeof value});
    if (status) *status = st;
    // On failure the answer is dropped for 0, so a caller that must tell a real 0 from an error
    // has to pass status.
    return st == 0 ? value : 0;
}

int set_u32(QorDev *dev, uint32_t code, uint32_t value) {
    return send_command(dev, {.code = code, .in = &value, .in_size = sizeof value});
}

} // namespace qor

extern "C" {

int qor_ioctl(QorDev *handle, uint32_t command_word, void *data) {
    if (!handle) return -1;
    using namespace qor::abi;
    uint32_t size = word_size(command_word);
    qor::Command cmd{.code = word_code(command_word)};
    // With both flags set the one buffer serves as input and output; with neither, data is ignored
    // and both sizes stay 0.
    if (command_word & kSetFlag) {
        cmd.in = data;
        cmd.in_size = size;
    }
    if (command_word & kGetFlag) {
        cmd.out = data;
        cmd.out_size = size;
    }
    return qor::send_command(handle, cmd);
}

int qor_ioctl_nt(QorDev *handle, int code, void *in, int in_size, void *out, int out_size,
                 int *bytes_returned) {
    if (!handle) return -1;
    qor::abi::RequestBlock block = qor::frame(handle, handle->fd, static_cast<uint32_t>(code));
    block.in_size = static_cast<uint32_t>(in_size);
    block.in_ptr = qor::address_of(in);
    block.out_size = static_cast<uint32_t>(out_size);
    block.out_ptr = qor::address_of(out);
    int status = qor_mac_ioctl(handle->fd, &block);
    if (status == 0 && bytes_returned) *bytes_returned = static_cast<int>(block.bytes_returned);
    return status;
}

} // extern "C"
