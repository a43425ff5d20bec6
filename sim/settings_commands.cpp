// The single-value settings the driver keeps per channel, and the register actions it performs
// at the start and end of transfers. Settings live in the unit's shared state, so a setting
// made by one process is what the next one reads back.

#include "request.h"

namespace qorsim {
namespace {

using qor::abi::kStatusInvalid;

// The reference points into the shared state, so every caller here takes the unit's lock before
// calling this and holds it until the field has been read or written.
ChannelSettings &settings(ChannelContext &ctx) { return ctx.state.channels[ctx.channel].settings; }

// The field is a template argument, so each setting gets its own plain function with the signature
// the command table takes. The request is read before the lock is taken, and a failed read returns
// with the setting as it was.
template <uint32_t ChannelSettings::*Field> int set_value(ChannelContext &ctx, Request &req) {
    uint32_t value;
    if (!req.read(value)) return kStatusInvalid;
    UnitState::Lock lock(&ctx.state.header.lock);
    settings(ctx).*Field = value;
    return 0;
}

template <uint32_t ChannelSettings::*Field> int get_value(ChannelContext &ctx, Request &req) {
    uint32_t value;
    {
        // The inner scope drops the lock before the reply is written: the value is copied out
        // under the lock, and only the copy goes to the caller.
        UnitState::Lock lock(&ctx.state.header.lock);
        value = settings(ctx).*Field;
    }
    return req.write(value) ? 0 : kStatusInvalid;
}

// Parameters of fixed layout kept as they came (the merge and synchronisation arguments).
template <class T, T ChannelSettings::*Field> int set_block(ChannelContext &ctx, Request &req) {
    T value;
    if (!req.read(value)) return kStatusInvalid;
    UnitState::Lock lock(&ctx.state.header.lock);
    // T is an array type, which cannot be assigned, hence the copy by bytes. sizeof value covers
    // the whole array: 16 bytes for four int32_t, 12 for three.
    std::memcpy(&(settings(ctx).*Field), &value, sizeof value);
    return 0;
}

// The frame-valid-done mode travels as one byte each way.
int set_fval_done(ChannelContext &ctx, Request &req) {
    uint8_t on;
    if (!req.read(on)) return kStatusInvalid;
    UnitState::Lock lock(&ctx.state.header.lock);
    settings(ctx).fval_done = on;
    return 0;
}

int get_fval_done(ChannelContext &ctx, Request &req) {
    uint8_t on;
    {
        UnitState::Lock lock(&ctx.state.header.lock);
        // set_fval_done stores a byte, 0 to 255, so narrowing the field back to a byte loses
        // nothing it put there.
        on = static_cast<uint8_t>(settings(ctx).fval_done);
    }
    return req.write(&on, 1) ? 0 : kStatusInvalid;
}

// The register request serves here as a carrier for two plain values, the first in its address and
// the second in its value; no register is touched.
int set_statsig(ChannelContext &ctx, Request &req) {
    qor::abi::RegRequest r;
    if (!req.read(r)) return kStatusInvalid;
    UnitState::Lock lock(&ctx.state.header.lock);
    settings(ctx).statsig_a = r.address;
    settings(ctx).statsig_b = static_cast<int64_t>(r.value);
    return 0;
}

// The board's register spaces: the main window and the second memory region.
int mappable_size(ChannelContext &, Request &req) {
    // The cast fixes the reply at 32 bits whatever type the constant has. Both size commands are
    // bound to this handler, so both regions report the same size.
    return req.write(static_cast<uint32_t>(kSpaceSize)) ? 0 : kStatusInvalid;
}

// The DMA state block opens with the channel it describes and the board's device id.
constexpr uint32_t kDmaInfoSize = 4456;
int dma_info(ChannelContext &ctx, Request &req) {
    // 4456 / 4 gives 1114 words. The initialiser zeroes them, so all words after the first two go
    // out as zero rather than as stack contents.
    uint32_t block[kDmaInfoSize / 4] = {};
    block[0] = static_cast<uint32_t>(ctx.channel);
    block[1] = ctx.unit.description().devid;
    return req.write(block, sizeof block) ? 0 : kStatusInvalid;
}

// A programmed-I/O write: a byte count, then up to 4092 bytes for the board's FIFO.
constexpr uint32_t kPioMax = qor::abi::kConfigSlotSize - 4;
int write_pio(ChannelContext &ctx, Request &req) {
    uint32_t count;
    // The read must come first, since count holds nothing usable if it fails. The limit leaves
    // four bytes of the slot for the count itself: 4092 is accepted and 4093 refused. Zero is
    // accepted too.
    if (!req.read(count) || count > kPioMax) return kStatusInvalid;
    UnitState::Lock lock(&ctx.state.header.lock);
    // Each write replaces the count of the one before; the counts are not added up.
    settings(ctx).pio_bytes = count;
    return 0;
}

int set_remote_channel(ChannelContext &ctx, Request &req) {
    qor::abi::RegRequest r;
    // The address is the caller's index into remote_channel, so it is checked before use: an index
    // equal to kRemoteUnits would already fall past the end of the array in shared state.
    if (!req.read(r) || r.address >= kRemoteUnits) return kStatusInvalid;
    UnitState::Lock lock(&ctx.state.header.lock);
    settings(ctx).remote_channel[r.address] = static_cast<uint32_t>(r.value);
    return 0;
}

int get_remote_channel(ChannelContext &ctx, Request &req) {
    qor::abi::RegRequest r;
    if (!req.read(r) || r.address >= kRemoteUnits) return kStatusInvalid;
    {
        UnitState::Lock lock(&ctx.state.header.lock);
        // The request doubles as the reply: only value is filled in, and the unit's index goes
        // back as it came.
        r.value = settings(ctx).remote_channel[r.address];
    }
    return req.write(r) ? 0 : kStatusInvalid;
}

// The moment is fixed at compile time, so the index into actions needs no run-time check. The
// three fields change under one hold of the lock, so a reader that takes the lock never sees half
// of an old action and half of a new one. The entry's word is left alone.
template <DmaMoment Moment> int set_action(ChannelContext &ctx, Request &req) {
    qor::abi::RegRequest r;
    if (!req.read(r)) return kStatusInvalid;
    UnitState::Lock lock(&ctx.state.header.lock);
    DmaAction &a = settings(ctx).actions[Moment];
    a.descriptor = r.address;
    a.action = r.extra;
    a.bytes = static_cast<uint32_t>(r.value);
    return 0;
}

// Sets only the word of the entry that set_action fills. Neither handler clears the other's
// fields, so the two commands may come in either order.
template <DmaMoment Moment> int set_action_word(ChannelContext &ctx, Request &req) {
    uint32_t word;
    if (!req.read(word)) return kStatusInvalid;
    UnitState::Lock lock(&ctx.state.header.lock);
    settings(ctx).actions[Moment].word = word;
    return 0;
}

// These handlers take and return exactly one uint32_t, so only fields of that type can be bound
// here. Where a setting has both commands, both must name the same field for a read to return what
// was set.
void add_values(CommandTable &t) {
    using S = ChannelSettings;
    using namespace qor::abi;
    t.add(QOR_CMD_SET_DEBUG, set_value<&S::debug_level>);
    t.add(QOR_CMD_GET_DEBUG, get_value<&S::debug_level>);
    t.add(QOR_CMD_SET_EODMA_INT, set_value<&S::eodma_int>);
    t.add(QOR_CMD_SET_AUTODIR, set_value<&S::autodir>);
    t.add(QOR_CMD_SET_FIRSTFLUSH, set_value<&S::firstflush>);
    t.add(QOR_CMD_GET_FIRSTFLUSH, get_value<&S::firstflush>);
    t.add(QOR_CMD_SET_BURST_ENABLE, set_value<&S::burst_enable>);
    t.add(QOR_CMD_GET_BURST_ENABLE, get_value<&S::burst_enable>);
    t.add(QOR_CMD_SET_ABORTINTR, set_value<&S::abortintr>);
    t.add(QOR_CMD_SET_DRIVERTYPE, set_value<&S::drivertype>);
    t.add(QOR_CMD_GET_DRIVERTYPE, get_value<&S::drivertype>);
    t.add(QOR_CMD_SET_IGNORE_SIGNALS, set_value<&S::ignore_signals>);
    t.add(QOR_CMD_SET_TRACE_REGS, set_value<&S::trace_regs>);
    t.add(QOR_CMD_SET_DIRECTION_BIT, set_value<&S::direction_bit>);
    t.add(QOR_CMD_SET_SYNC_INTERVAL, set_value<&S::sync_interval>);
    t.add(QOR_CMD_SET_INTR_MASK, set_value<&S::intr_mask>);
    t.add(QOR_CMD_GET_INTR_MASK, get_value<&S::intr_mask>);
}

// The array aliases must match the field types exactly, length included, or the member pointer
// does not compile; they also set how many bytes the command reads.
void add_blocks(CommandTable &t) {
    using S = ChannelSettings;
    using Four = int32_t[4];
    using Three = int32_t[3];
    using namespace qor::abi;
    t.add(QOR_CMD_SET_MERGE, set_block<Four, &S::merge>);
    t.add(QOR_CMD_SYNC_FOR_DEVICE, set_block<Three, &S::sync_for_device>);
    t.add(QOR_CMD_SYNC_FOR_CPU, set_block<Three, &S::sync_for_cpu>);
    t.add(QOR_CMD_SET_STATSIG, set_statsig);
    t.add(QOR_CMD_SET_FVAL_DONE, set_fval_done);
    t.add(QOR_CMD_GET_FVAL_DONE, get_fval_done);
    t.add(QOR_CMD_GET_MAPPABLE_SIZE, mappable_size);
    t.add(QOR_CMD_GET_MAPPABLE_SIZE_2, mappable_size);
    t.add(QOR_CMD_GET_DMA_INFO, dma_info);
    t.add(QOR_CMD_WRITE_PIO, write_pio);
    t.add(QOR_CMD_SET_RCI_CHAN, set_remote_channel);
    t.add(QOR_CMD_GET_RCI_CHAN, get_remote_channel);
}

// Each moment is bound twice, once for the action and once for its word, and both handlers must be
// given the same moment to fill the same entry.
void add_actions(CommandTable &t) {
    using namespace qor::abi;
    t.add(QOR_CMD_SET_READ_START_ACTION, set_action<kReadStart>);
    t.add(QOR_CMD_SET_READ_END_ACTION, set_action<kReadEnd>);
    t.add(QOR_CMD_SET_WRITE_START_ACTION, set_action<kWriteStart>);
    t.add(QOR_CMD_SET_WRITE_END_ACTION, set_action<kWriteEnd>);
    t.add(QOR_CMD_SET_READ_START_WORD, set_action_word<kReadStart>);
    t.add(QOR_CMD_SET_READ_END_WORD, set_action_word<kReadEnd>);
    t.add(QOR_CMD_SET_WRITE_START_WORD, set_action_word<kWriteStart>);
    t.add(QOR_CMD_SET_WRITE_END_WORD, set_action_word<kWriteEnd>);
}

} // namespace

// The handlers have internal linkage, so other code reaches them only through the table filled
// here.
void add_settings_commands(CommandTable &table) {
    add_values(table);
    add_blocks(table);
    add_actions(table);
}

} // namespace qorsim
