// Register access by descriptor. Every access, including the read-modify-write commands, is
// done under the unit's lock, so every process sharing the board sees whole values and an OR
// or AND is one step for all of them, as the driver makes it for the hardware.

#include "peripherals.h"
#include "register_hooks.h"
#include "sampler_firmware.h"
#include "serial_line_registers.h"
#include "timecode_unit.h"

namespace qorsim {
namespace {

using qor::abi::RegRequest;

const RegisterHooks &hooks() {
    static const RegisterHooks table = [] {
        RegisterHooks h;
        add_pci_reload_hook(h);
        add_extended_id_hooks(h);
        add_serial_line_hooks(h);
        add_timing_line_hooks(h);
        add_simulator_hooks(h);
        add_flash_port_hooks(h);
        add_timecode_hooks(h);
        add_line_sampler_hooks(h);
        return h;
    }();
    return table;
}

// Callers hold the unit's lock.
uint32_t load(ChannelContext &ctx, const RegisterLocation &where) {
    uint32_t stored = read_register(ctx.state, where);
    if (auto seen = peripheral_read(ctx.state.periph, where, stored)) return *seen;
    const RegisterHook *h = hooks().find(where);
    return h && h->on_read ? h->on_read(ctx, stored) : stored;
}

void store(ChannelContext &ctx, const RegisterLocation &where, uint32_t value) {
    write_register(ctx.state, where, value);
    if (peripheral_write(ctx.state.periph, where, value)) return;
    const RegisterHook *h = hooks().find(where);
    if (h && h->on_write) h->on_write(ctx, value);
}

// An interface design that decodes too few address lines answers at offset 0x20-0x3f with the
// registers at 0x00-0x1f.
RegisterLocation as_decoded(const ChannelContext &ctx, RegisterLocation where) {
    constexpr uint32_t kIgnoredLine = 0x20;
    if (ctx.unit.description().register_window_wraps && where.space == kInterface &&
        where.offset < 0x40)
        where.offset &= ~kIgnoredLine;
    return where;
}

void written(ChannelContext &ctx, const RegisterLocation &where) {
    const RegisterHook *h = hooks().find(where);
    if (h && h->after_write) h->after_write(ctx);
}

// Commands whose register request comes back to the caller.
enum class Answer { No, Yes };

// One register command: the request's register, changed under the lock by `change`, which
// gets the request's datum and returns what the request carries back.
template <class Change>
int with_register(ChannelContext &ctx, Request &req, Answer answer, Change change) {
    RegRequest r;
    if (!req.read(r)) return qor::abi::kStatusInvalid;
    auto where = decode_register(r.address);
    if (!where) return qor::abi::kStatusInvalid;
    {
        UnitState::Lock lock(&ctx.state.header.lock);
        r.value = change(as_decoded(ctx, *where), static_cast<uint32_t>(r.value));
    }
    if (req.code() != qor::abi::QOR_CMD_REG_READ) written(ctx, as_decoded(ctx, *where));
    if (answer == Answer::No) return 0;
    return req.write(r) ? 0 : qor::abi::kStatusInvalid;
}

int reg_write(ChannelContext &ctx, Request &req) {
    return with_register(ctx, req, Answer::No, [&](const RegisterLocation &w, uint32_t v) {
        store(ctx, w, v);
        return v;
    });
}

int reg_read(ChannelContext &ctx, Request &req) {
    return with_register(ctx, req, Answer::Yes,
                         [&](const RegisterLocation &w, uint32_t) { return load(ctx, w); });
}

int reg_or(ChannelContext &ctx, Request &req) {
    return with_register(ctx, req, Answer::Yes, [&](const RegisterLocation &w, uint32_t mask) {
        store(ctx, w, load(ctx, w) | mask);
        return load(ctx, w);
    });
}

int reg_and(ChannelContext &ctx, Request &req) {
    return with_register(ctx, req, Answer::Yes, [&](const RegisterLocation &w, uint32_t mask) {
        store(ctx, w, load(ctx, w) & mask);
        return load(ctx, w);
    });
}

// A pulse on the bits: the hardware sees both edges, and the register ends with them set
// (clear, then set) or clear (set, then clear).
int reg_clearset(ChannelContext &ctx, Request &req) {
    return with_register(ctx, req, Answer::No, [&](const RegisterLocation &w, uint32_t bits) {
        store(ctx, w, load(ctx, w) & ~bits);
        store(ctx, w, load(ctx, w) | bits);
        return bits;
    });
}

int reg_setclear(ChannelContext &ctx, Request &req) {
    return with_register(ctx, req, Answer::No, [&](const RegisterLocation &w, uint32_t bits) {
        store(ctx, w, load(ctx, w) | bits);
        store(ctx, w, load(ctx, w) & ~bits);
        return bits;
    });
}

// The second indirect path reaches 4096 words in each of four banks, which `extra` selects;
// the driver hands `extra` back as it found it.
constexpr uint32_t kIndirectWords = 0x1000;
constexpr uint32_t kIndirectBanks = 4;

std::optional<RegisterLocation> indirect_word(const RegRequest &r) {
    if (r.address >= kIndirectWords || r.extra >= kIndirectBanks) return std::nullopt;
    return RegisterLocation{kIndirect, (r.extra * kIndirectWords + r.address) * 4, 4};
}

int indirect(ChannelContext &ctx, Request &req, bool write) {
    RegRequest r;
    if (!req.read(r)) return qor::abi::kStatusInvalid;
    auto where = indirect_word(r);
    if (!where) return qor::abi::kStatusInvalid;
    {
        UnitState::Lock lock(&ctx.state.header.lock);
        if (write) store(ctx, *where, static_cast<uint32_t>(r.value));
        r.value = load(ctx, *where);
    }
    if (write) written(ctx, *where);
    return req.write(r) ? 0 : qor::abi::kStatusInvalid;
}

int ind2_write(ChannelContext &ctx, Request &req) { return indirect(ctx, req, true); }
int ind2_read(ChannelContext &ctx, Request &req) { return indirect(ctx, req, false); }

} // namespace

void add_register_commands(CommandTable &table) {
    table.add(qor::abi::QOR_CMD_REG_WRITE, reg_write);
    table.add(qor::abi::QOR_CMD_REG_READ, reg_read);
    table.add(qor::abi::QOR_REG_OR, reg_or);
    table.add(qor::abi::QOR_REG_AND, reg_and);
    table.add(qor::abi::QOR_REG_BIT_CLEARSET, reg_clearset);
    table.add(qor::abi::QOR_REG_BIT_SETCLEAR, reg_setclear);
    table.add(qor::abi::QOR_CMD_IND2_WRITE, ind2_write);
    table.add(qor::abi::QOR_CMD_IND2_READ, ind2_read);
}

} // namespace qorsim
