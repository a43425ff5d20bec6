// The driver commands of the channel's events.

#include "request.h"

namespace qorsim {
namespace {

using namespace qor::abi;

// The method is a template argument, so each instantiation is a separate function with the
// signature the dispatcher calls. A parameter that cannot be read ends the command before the
// event source is touched.
template <int (EventSource::*Fn)(uint32_t)> int on_type(ChannelContext &ctx, Request &req) {
    uint32_t v;
    if (!req.read(v)) return kStatusInvalid;
    return (ctx.runtime.events.*Fn)(v);
}

template <bool Once> int wait_event(ChannelContext &ctx, Request &req) {
    uint32_t type;
    if (!req.read(type)) return kStatusInvalid;
    return ctx.runtime.events.wait(type, Once);
}

} // namespace

void add_event_commands(CommandTable &t) {
    t.add(QOR_CMD_ENABLE_EVENT, on_type<&EventSource::enable>);
    t.add(QOR_CMD_DISABLE_EVENT, on_type<&EventSource::disable>);
    // Both wait commands share one handler and differ only in the flag passed on.
    t.add(QOR_CMD_WAIT_EVENT_ONCE, wait_event<true>);
    t.add(QOR_CMD_WAIT_EVENT, wait_event<false>);
    t.add(QOR_CMD_RESET_EVENT_COUNTER, on_type<&EventSource::reset_counter>);
}

} // namespace qorsim
