// The driver commands of the DMA engine: parameters in and out of the request block, the work
// done by the channel's engine.

#include <cstdio>

#include "register_file.h"
#include "request.h"

namespace qorsim {
namespace {

using namespace qor::abi;

DmaEngine &dma(ChannelContext &ctx) { return ctx.runtime.dma; }

// The piece of the channel's DMA engine a command's member function belongs to, so that the
// table below names only the member.
template <class Piece> Piece &piece(ChannelContext &ctx);
// Each specialization ties a class to its object in this channel's engine. The primary template
// has no body, so a table row naming a member of a class without a specialization here does not
// build.
template <> DmaEngine &piece(ChannelContext &ctx) { return dma(ctx); }
template <> RingRegistry &piece(ChannelContext &ctx) { return dma(ctx).ring(); }
template <> TransferEngine &piece(ChannelContext &ctx) { return dma(ctx).transfers(); }
template <> DmaWaits &piece(ChannelContext &ctx) { return dma(ctx).waits(); }
template <> DmaTimestamps &piece(ChannelContext &ctx) { return dma(ctx).timestamps(); }
template <> DmaActions &piece(ChannelContext &ctx) { return dma(ctx).actions(); }

// Finds the class in a member pointer's type: decltype(&DmaWaits::wakeup) yields DmaWaits. The
// pattern has no const, so a const member function named in the table would not compile, and an
// inherited one yields the base that declares it.
template <class Member> struct Owner;
template <class C, class R, class... A> struct Owner<R (C::*)(A...)> { using type = C; };
// owner<&RingRegistry::ring_size>(ctx) deduces RingRegistry and so returns dma(ctx).ring(), the
// object the templates below call the member on.
template <auto Member> auto &owner(ChannelContext &ctx) {
    return piece<typename Owner<decltype(Member)>::type>(ctx);
}

// Reports only whether the reply could be written. The command's work is done by then and is not
// undone on failure.
int answer(Request &req, uint32_t value) { return req.write(value) ? 0 : kStatusInvalid; }

// Drops whatever the setter returns and reports success once the word is read, so a setter that
// can refuse its value belongs in set_word_checked.
template <auto Set> int set_word(ChannelContext &ctx, Request &req) {
    uint32_t v;
    if (!req.read(v)) return kStatusInvalid;
    (owner<Set>(ctx).*Set)(v);
    return 0;
}

// Returns the member's own status, which is how a ring size the registry cannot hold, or a slot at
// or past kMaxSlots, reaches the caller as an error.
template <auto Set> int set_word_checked(ChannelContext &ctx, Request &req) {
    uint32_t v;
    if (!req.read(v)) return kStatusInvalid;
    return (owner<Set>(ctx).*Set)(v);
}

// The member runs before the reply is written, so one with a side effect, such as
// clear_wait_status, has acted even if the reply then fails.
template <auto Get> int get_word(ChannelContext &ctx, Request &req) {
    return answer(req, (owner<Get>(ctx).*Get)());
}

// Neither reads nor writes the request block, so these commands cannot fail for a bad parameter.
template <auto Act> int act(ChannelContext &ctx, Request &) {
    (owner<Act>(ctx).*Act)();
    return 0;
}

// Only the size goes to the ring; the descriptor returns with its address filled in and its other
// fields as they came. The slot index plays no part yet: set_mmap_buffer with that address puts
// the memory in a slot.
int alloc_kernel_mem(ChannelContext &ctx, Request &req) {
    BufferDescriptor d;
    if (!req.read(d) || d.size == 0) return kStatusInvalid;
    d.address = dma(ctx).ring().allocate_board_memory(d.size);
    // Address 0 stands for no memory, which register_board_buffer refuses as well.
    if (d.address == 0) return kStatusIo;
    return req.write(d) ? 0 : kStatusInvalid;
}

// Address 0 is allowed here: DmaEngine::put then passes the descriptor to set_slot_size and
// installs no buffer.
int set_buffer(ChannelContext &ctx, Request &req) {
    BufferDescriptor d;
    if (!req.read(d)) return kStatusInvalid;
    return dma(ctx).register_buffer(d);
}

// Stricter than set_buffer: the address must be nonzero and lie in board memory. The descriptor is
// written back only when the engine accepted it.
int set_mmap_buffer(ChannelContext &ctx, Request &req) {
    BufferDescriptor d;
    if (!req.read(d)) return kStatusInvalid;
    int status = dma(ctx).register_board_buffer(d);
    if (status == 0) req.write(d);
    return status;
}

int wait_buffers(ChannelContext &ctx, Request &req) {
    uint32_t target;
    if (!req.read(target)) return kStatusInvalid;
    // The word that came in as the target goes out as the result of wait, so no reply exists until
    // wait returns.
    return answer(req, dma(ctx).waits().wait(target));
}

int stop_buffers(ChannelContext &ctx, Request &req) {
    uint32_t how;
    if (!req.read(how)) return kStatusInvalid;
    if (how)
        dma(ctx).transfers().stop();
    else
        dma(ctx).transfers().cancel();
    return 0;
}

int set_continuous(ChannelContext &ctx, Request &req) {
    uint32_t on;
    if (!req.read(on)) return kStatusInvalid;
    dma(ctx).transfers().set_continuous(on != 0);
    return 0;
}

// The address is checked when the request is stored because DmaActions::perform, which makes the
// write later on the board thread, ignores the write's result and has no caller to tell.
int dma_register(ChannelContext &ctx, Request &req, bool at_start) {
    RegRequest r;
    if (!req.read(r) || !decode_register(r.address)) return kStatusInvalid;
    return at_start ? dma(ctx).actions().set_start_register(r)
                    : dma(ctx).actions().set_end_register(r);
}

int set_start_dma_reg(ChannelContext &ctx, Request &req) { return dma_register(ctx, req, true); }
int set_end_dma_reg(ChannelContext &ctx, Request &req) { return dma_register(ctx, req, false); }

// Slot and count are not checked here; the ring's status is what tells the caller whether the list
// was taken.
int set_sglist(ChannelContext &ctx, Request &req) {
    SgListParam p;
    if (!req.read(p)) return kStatusInvalid;
    return dma(ctx).ring().set_sglist(p.list_address, p.slot, p.count);
}

// The driver's log is standard error.
int dump_sglist(ChannelContext &ctx, Request &req) {
    uint32_t slot;
    if (!req.read(slot)) return kStatusInvalid;
    // An empty result fails the command before anything is printed; otherwise the pair holds the
    // list's address and its entry count.
    auto list = dma(ctx).ring().sglist(slot);
    if (!list) return kStatusInvalid;
    std::fprintf(stderr, "qorsim %s_%d: slot %u scatter-gather list at %#llx, %u entries\n",
                 ctx.unit.name().c_str(), ctx.channel, slot,
                 static_cast<unsigned long long>(list->first), list->second);
    return 0;
}

int get_timestamp(ChannelContext &ctx, Request &req) {
    TimestampParam p;
    if (!req.read(p)) return kStatusInvalid;
    Timestamp t = dma(ctx).timestamps().timestamp(p.number);
    // The reply carries the number that came back with the timestamp, in place of the one asked
    // for.
    p = {t.number, t.seconds, t.microseconds};
    return req.write(p) ? 0 : kStatusInvalid;
}

int get_reftime(ChannelContext &ctx, Request &req) {
    Timestamp t = dma(ctx).timestamps().reference_time();
    return req.write(WordPair{t.seconds, t.microseconds}) ? 0 : kStatusInvalid;
}

int get_bufbytecount(ChannelContext &ctx, Request &req) {
    // One call yields both values; two separate calls could straddle the end of a transfer and
    // pair the bytes of one buffer with the number of another.
    auto [bytes, number] = dma(ctx).transfers().buffer_byte_count();
    return req.write(WordPair{bytes, number}) ? 0 : kStatusInvalid;
}

int get_xfer_size(ChannelContext &ctx, Request &req) {
    uint32_t slot;
    if (!req.read(slot)) return kStatusInvalid;
    // Whatever transfer_status returns for the slot is the reply; the command itself fails only
    // when the word cannot be read or written.
    return answer(req, dma(ctx).ring().transfer_status(slot));
}

int buffer_mode(ChannelContext &ctx, Request &req) {
    uint32_t word;
    if (!req.read(word)) return kStatusInvalid;
    return answer(req, dma(ctx).ring().buffer_mode(word));
}

int user_wakeup(ChannelContext &ctx, Request &req) {
    uint32_t v;
    if (!req.read(v)) return kStatusInvalid;
    // Zero is accepted and wakes nobody.
    if (v) dma(ctx).waits().wakeup();
    return 0;
}

int release_buffers(ChannelContext &ctx, Request &) { return dma(ctx).release_board_memory(); }

} // namespace

// Each row names a handler or makes one from a member pointer, whose class then picks the engine
// piece. The template must suit the member: set_word for a word in, get_word for a word out, act
// for neither, set_word_checked where the member can refuse.
void add_dma_commands(CommandTable &t) {
    t.add(QOR_CMD_ALLOC_KERNEL_MEM, alloc_kernel_mem);
    t.add(QOR_CMD_SET_READ_TIMEOUT, set_word<&DmaWaits::set_read_timeout>);
    t.add(QOR_CMD_SET_WRITE_TIMEOUT, set_word<&DmaWaits::set_write_timeout>);
    t.add(QOR_CMD_GET_DONE_COUNT, get_word<&TransferEngine::done_count>);
    // Goes to the engine, not to RingRegistry, because a new size must also restart the transfer
    // counts and end the old ring for the waits, all under one lock.
    t.add(QOR_CMD_SET_NUM_BUFFERS, set_word_checked<&DmaEngine::set_ring_size>);
    t.add(QOR_CMD_SET_BUFFER, set_buffer);
    t.add(QOR_CMD_START_BUFFERS, set_word<&TransferEngine::start>);
    t.add(QOR_CMD_WAIT_BUFFERS, wait_buffers);
    // An engine member too: it stops a transfer on the slot before clearing it.
    t.add(QOR_CMD_FREE_BUFFER, set_word_checked<&DmaEngine::release_buffer>);
    t.add(QOR_CMD_STOP_BUFFERS, stop_buffers);
    t.add(QORG_BYTECOUNT, get_word<&TransferEngine::byte_count>);
    t.add(QOR_CMD_SET_DONE_COUNT, set_word<&TransferEngine::set_done_count>);
    t.add(QOR_CMD_GET_TIMEOUTS, get_word<&DmaWaits::timeouts>);
    t.add(QOR_CMD_SET_START_DMA_REG, set_start_dma_reg);
    t.add(QOR_CMD_SET_END_DMA_REG, set_end_dma_reg);
    t.add(QOR_CMD_GET_READ_TIMEOUT, get_word<&DmaWaits::read_timeout>);
    t.add(QOR_CMD_GET_WRITE_TIMEOUT, get_word<&DmaWaits::write_timeout>);
    t.add(QOR_CMD_GET_OVERFLOW, get_word<&TransferEngine::overflow>);
    t.add(QOR_CMD_SET_SGLIST, set_sglist);
    t.add(QORG_TIMECOUNT, get_word<&DmaWaits::timeout_bytes>);
    t.add(QOR_CMD_SET_START_ACTION, set_word<&DmaActions::set_start_action>);
    t.add(QOR_CMD_SET_END_ACTION, set_word<&DmaActions::set_end_action>);
    t.add(QOR_CMD_RESET_COUNTS, act<&DmaEngine::reset_counts>);
    t.add(QOR_CMD_GET_TIMESTAMP, get_timestamp);
    t.add(QOR_CMD_SET_TIMEOUT_ACTION, set_word<&DmaWaits::set_timeout_action>);
    t.add(QOR_CMD_GET_TIMEOUT_GOODBITS, get_word<&DmaWaits::timeout_goodbits>);
    t.add(QOR_CMD_GET_REFTIME, get_reftime);
    t.add(QOR_CMD_GET_GOODBITS, get_word<&TransferEngine::goodbits>);
    t.add(QORG_BUFBYTECOUNT, get_bufbytecount);
    t.add(QOR_CMD_DO_TIMEOUT, act<&DmaWaits::force_timeout>);
    t.add(QOR_CMD_REF_TIMESTAMP, act<&DmaTimestamps::take_reference_time>);
    t.add(QOR_CMD_SET_CONTINUOUS, set_continuous);
    t.add(QOR_CMD_SET_DATAPATH, set_word<&TransferEngine::set_datapath>);
    t.add(QOR_CMD_DUMP_SGLIST, dump_sglist);
    t.add(QOR_CMD_GET_TODO, get_word<&TransferEngine::started_count>);
    t.add(QOR_CMD_RESUME, act<&TransferEngine::resume>);
    t.add(QOR_CMD_SET_TIMETYPE, set_word<&DmaTimestamps::set_time_type>);
    t.add(QOR_CMD_SET_MAX_BUFFERS, set_word_checked<&RingRegistry::set_max_buffers>);
    t.add(QOR_CMD_GET_MAX_BUFFERS, get_word<&RingRegistry::max_buffers>);
    t.add(QOR_CMD_BUFFER_MODE, buffer_mode);
    t.add(QOR_CMD_SET_UMEM_LOCK, set_word<&RingRegistry::set_umem_lock>);
    t.add(QOR_CMD_GET_UMEM_LOCK, get_word<&RingRegistry::umem_lock>);
    t.add(QOR_CMD_SET_DIRECTION, set_word<&TransferEngine::set_direction>);
    t.add(QOR_CMD_GET_XFER_SIZE, get_xfer_size);
    t.add(QOR_CMD_RELEASE_BUFFERS, release_buffers);
    t.add(QOR_CMD_USER_DMA_WAKEUP, user_wakeup);
    t.add(QOR_CMD_HAD_USER_DMA_WAKEUP, get_word<&DmaWaits::had_wakeup>);
    t.add(QOR_CMD_GET_WAIT_STATUS, get_word<&DmaWaits::wait_status>);
    // Uses get_word although it clears, because the member returns a word that act would drop.
    t.add(QOR_CMD_CLEAR_WAIT_STATUS, get_word<&DmaWaits::clear_wait_status>);
    t.add(QOR_CMD_SET_TIMEOUT_OK, set_word<&DmaWaits::set_timeout_ok>);
    t.add(QOR_CMD_GET_TIMEOUT_OK, get_word<&DmaWaits::timeout_ok>);
    t.add(QOR_CMD_SET_MMAP_BUFFER, set_mmap_buffer);
    t.add(QOR_CMD_GET_NUMBUFS, get_word<&RingRegistry::ring_size>);
    t.add(QOR_CMD_INC_TIMEOUT, act<&DmaWaits::extend_timeout>);
}

} // namespace qorsim
