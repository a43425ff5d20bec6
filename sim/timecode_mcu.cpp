// The timecode microcontroller behind an SPI link, as the host reaches it through the link's
// three registers, and the IRIG time registers beside it.
//
// Outside a packet the firmware takes three single bytes: 0x82 starts a packet, 0x80 asks for
// the flash loader (answered ACK) and 0x81 for the firmware version (answered 0x80 | version).
// A packet is unescaped as it arrives (a raw 0 or a bad escape is refused at once) and checked
// when its last check byte is in; the firmware answers ACK when it took the command and NAK
// for a bad check, a length above 60, a length the command does not have, an unknown command
// or a value it cannot take. While its output is on it queues a time packet each time the
// source's second changes, when the host next polls the link and no packet of the host's is
// half received, so a time packet never splits an exchange.
//
// The timecode footer's frame counter restarts when the host switches the footer off (in the
// utility register), as the interface's counter is cleared with the footer.
//
// The FIFO towards the host holds 512 bytes; what does not fit is lost, as the hardware's
// FIFO would overflow. The host's side never fills: the firmware takes each byte as written.

#include <algorithm>
#include <array>
#include <ctime>
#include <vector>

#include "board_set.h"
#include "qorsim.h"
#include "register_file.h"
#include "register_map.h"
#include "timecode_link.h"
#include "timecode_unit.h"

namespace qorsim {
namespace {

using namespace qor::regs;

using namespace qor::timecode;

constexpr uint8_t kVersionMark = 0x80;
constexpr uint8_t kOverLong = 61;
constexpr size_t kTimePacketRoom = 32; // a time packet escaped, at worst

// The programmable year fits the 6-bit year field of the raw time word.
constexpr uint32_t kFirstYear = 2000;
constexpr uint32_t kLastYear = 2063;
constexpr std::array<uint32_t, 4> kInternalRates{1000000, 8000000, 12000000, 16000000};

struct Link {
    const UnitDescription &desc;
    TimecodeState &timecode;
    SpiLinkState &unit;
    int slot;
    // A fault a test set holds over the description's.
    TimecodeFault fault() const {
        if (unit.fault) return static_cast<TimecodeFault>(unit.fault);
        for (const auto &[offset, f] : desc.timecode.faults)
            if (timecode_slot(desc, offset) == slot) return f;
        return TimecodeFault::None;
    }
};

// The caller holds the unit's lock.
std::optional<Link> link_at(ChannelContext &ctx, uint32_t offset) {
    const UnitDescription &d = ctx.unit.description();
    auto slot = timecode_slot(d, offset);
    if (!slot) return std::nullopt;
    TimecodeState &t = timecode_state(d, ctx.state);
    return Link{d, t, t.units[*slot], *slot};
}

void push(SpiLinkState &u, uint8_t b) {
    if (u.fifo_count == kSpiFifoBytes) return;
    u.fifo[(u.fifo_head + u.fifo_count++) % kSpiFifoBytes] = b;
}

void answer(Link &l, bool ok) {
    TimecodeFault f = l.fault();
    if (f == TimecodeFault::Silent) return;
    ok = ok && f != TimecodeFault::Nak;
    push(l.unit, ok ? kAck : kNak);
    ++(ok ? l.unit.acks : l.unit.naks);
}

void push_escaped(SpiLinkState &u, uint8_t b) {
    if (b == 0 || b == kEscape) {
        push(u, kEscape);
        b = b == 0 ? kEscapedZero : kEscape;
    }
    push(u, b);
}

uint8_t check_byte(const std::vector<uint8_t> &p, size_t first, size_t end) {
    uint8_t x = 0;
    for (size_t i = first; i < end; i += 2)
        x ^= p[i];
    return static_cast<uint8_t>(~x);
}

// A packet to the host, garbled as the unit's fault says.
void send_packet(Link &l, uint8_t command, const std::vector<uint8_t> &data) {
    std::vector<uint8_t> p{command, static_cast<uint8_t>(data.size())};
    p.insert(p.end(), data.begin(), data.end());
    size_t n = data.size();
    p.push_back(check_byte(p, 0, n + 2));
    p.push_back(check_byte(p, 1, n + 3));
    TimecodeFault f = l.fault();
    if (f == TimecodeFault::BadCheck) p[n + 3] ^= 0x01;
    if (f == TimecodeFault::LongPacket) p[1] = kOverLong;
    SpiLinkState &u = l.unit;
    push(u, kPacketStart);
    for (size_t i = 0; i < p.size(); ++i) {
        if (i == 2 && f == TimecodeFault::BadEscape) {
            push(u, kEscape);
            push(u, 'q');
        } else if (i == 2 && f == TimecodeFault::RawZero) {
            push(u, 0);
        } else {
            push_escaped(u, p[i]);
        }
    }
}

// IRIG-B's fields of the time, packed: seconds, minutes, hours, day of the year (from 1) and
// the year of the century.
uint32_t time_fields(uint64_t seconds) {
    time_t t = static_cast<time_t>(seconds);
    struct tm p {};
    gmtime_r(&t, &p);
    return static_cast<uint32_t>(p.tm_sec) | static_cast<uint32_t>(p.tm_min) << 6 |
           static_cast<uint32_t>(p.tm_hour) << 12 | static_cast<uint32_t>(p.tm_yday + 1) << 17 |
           (static_cast<uint32_t>(p.tm_year + 1900) % 100 & 0x3F) << 26;
}

void maybe_send_time(Link &l) {
    SpiLinkState &u = l.unit;
    if (!u.output_on || u.in_packet || l.fault() == TimecodeFault::Silent) return;
    IrigTime now = read_irig_clock(l.timecode.source);
    if (u.sent_any && now.seconds == u.last_second_sent) return;
    if (kSpiFifoBytes - u.fifo_count < kTimePacketRoom) return;
    u.sent_any = 1;
    u.last_second_sent = now.seconds;
    uint64_t seconds = decoded_seconds(u, now.seconds);
    uint32_t word = u.raw ? time_fields(seconds) : static_cast<uint32_t>(seconds);
    send_packet(l, u.raw ? kTimeFields : kTimeSeconds,
                {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                 static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 24)});
}

uint32_t le32(const uint8_t *b) {
    return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
}

bool legal_clock(uint32_t source, uint32_t hz) {
    if (source == 1) return hz != 0;
    if (source != 0) return false;
    for (uint32_t rate : kInternalRates)
        if (hz == rate) return true;
    return false;
}

// Carries out a checked packet's command; false when the firmware refuses it.
bool execute(SpiLinkState &u, const uint8_t *p) {
    uint8_t n = p[1];
    const uint8_t *d = p + 2;
    bool flag = n == 1 && d[0] <= 1;
    switch (p[0]) {
    case kTimecodeEnable:
        if (!flag) return false;
        u.output_on = d[0];
        u.sent_any = 0;
        return true;
    case kRawMode:
        if (!flag) return false;
        u.raw = d[0];
        return true;
    case kSecondsOffset:
        if (n != 1) return false;
        u.offset = d[0];
        return true;
    case kYearOn: {
        uint32_t year = d[0] | d[1] << 8;
        if (n != 2 || year < kFirstYear || year > kLastYear) return false;
        u.year_on = 1;
        u.year = year;
        return true;
    }
    case kYearOff:
        if (n != 0) return false;
        u.year_on = 0;
        return true;
    case kClock:
        if (n != 5 || !legal_clock(d[0], le32(d + 1))) return false;
        u.clock_source = d[0];
        u.clock_hz = le32(d + 1);
        return true;
    default:
        return false;
    }
}

void end_packet(Link &l, bool ok) {
    l.unit.in_packet = 0;
    answer(l, ok);
}

void packet_byte(Link &l, uint8_t b) {
    SpiLinkState &u = l.unit;
    if (u.escaped) {
        u.escaped = 0;
        if (b != kEscapedZero && b != kEscape) return end_packet(l, false);
        b = b == kEscapedZero ? 0 : kEscape;
    } else if (b == kEscape) {
        u.escaped = 1;
        return;
    } else if (b == 0) {
        return end_packet(l, false);
    }
    u.packet[u.packet_bytes++] = b;
    if (u.packet_bytes < 2) return;
    uint32_t n = u.packet[1];
    if (n > kMaxData) return end_packet(l, false);
    if (u.packet_bytes < n + 4) return;
    std::vector<uint8_t> p(u.packet, u.packet + n + 3);
    bool checked =
        u.packet[n + 2] == check_byte(p, 0, n + 2) && u.packet[n + 3] == check_byte(p, 1, n + 3);
    end_packet(l, checked && execute(u, u.packet));
}

void receive(Link &l, uint8_t b) {
    SpiLinkState &u = l.unit;
    u.log[u.logged++ % kSpiLogBytes] = b;
    if (u.in_packet) return packet_byte(l, b);
    if (b == kPacketStart) {
        u.in_packet = 1;
        u.packet_bytes = 0;
        u.escaped = 0;
    } else if (b == kAttention) {
        if (l.fault() != TimecodeFault::Silent && l.fault() != TimecodeFault::Nak) ++u.attentions;
        answer(l, true);
    } else if (b == kVersionQuery && l.fault() != TimecodeFault::Silent) {
        push(u, static_cast<uint8_t>(kVersionMark | l.desc.timecode.version));
    }
}

// ---- The link's registers, for the unit whose data register is at Offset.

template <uint32_t Offset> void data_written(ChannelContext &ctx, uint32_t value) {
    if (auto l = link_at(ctx, Offset)) receive(*l, static_cast<uint8_t>(value));
}

template <uint32_t Offset> uint32_t data_read(ChannelContext &ctx, uint32_t stored) {
    auto l = link_at(ctx, Offset);
    if (!l) return stored;
    return l->unit.fifo_count ? l->unit.fifo[l->unit.fifo_head] : 0;
}

template <uint32_t Offset> uint32_t status_read(ChannelContext &ctx, uint32_t stored) {
    auto l = link_at(ctx, Offset);
    if (!l) return stored;
    maybe_send_time(*l);
    uint32_t s = kSpiStatusTransmitEmpty;
    if (l->unit.fifo_count == 0) s |= kSpiStatusReceiveEmpty;
    if (l->fault() == TimecodeFault::NotMaster) s |= kSpiStatusNotMaster;
    return s;
}

template <uint32_t Offset> void status_written(ChannelContext &ctx, uint32_t value) {
    auto l = link_at(ctx, Offset);
    if (!l) return;
    if (value & kSpiStatusFlush) l->unit.fifo_count = 0;
    if (value & kSpiStatusIrigErrorReset) l->unit.irig_errors = 0;
}

template <uint32_t Offset> void ack_written(ChannelContext &ctx, uint32_t) {
    auto l = link_at(ctx, Offset);
    if (!l || l->unit.fifo_count == 0) return;
    l->unit.fifo_head = (l->unit.fifo_head + 1) % kSpiFifoBytes;
    --l->unit.fifo_count;
}

// ---- The IRIG time registers: a write to the data register latches the decoded time; reads
// of it show the latched byte the control register's index selects.

void put_le32(uint8_t *out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(v >> (8 * i));
}

template <uint32_t Offset> void irig_latch(ChannelContext &ctx, uint32_t) {
    auto l = link_at(ctx, Offset);
    if (!l) return;
    FooterTime t = decoded_time(l->timecode, l->slot);
    uint8_t *b = l->unit.latched;
    std::fill(b, b + kIrigBytes, 0);
    b[3] = t.status;
    put_le32(b + 4, t.clock_rate);
    put_le32(b + 8, t.seconds);
    put_le32(b + 12, t.clocks);
}

template <uint32_t Offset, uint32_t Control>
uint32_t irig_read(ChannelContext &ctx, uint32_t stored) {
    auto l = link_at(ctx, Offset);
    if (!l) return stored;
    uint32_t index = read_register(ctx.state, decode_register(Control).value()) & kIrigIndexMask;
    return l->unit.latched[index];
}

// The footer's frame counter on the channel that switched the footer.
void byte_swap_written(ChannelContext &ctx, uint32_t value) {
    if (ctx.runtime.camera) ctx.runtime.camera->footer_switched(value & kByteSwapTimecodeFooter);
}

template <uint32_t Data, uint32_t Status, uint32_t Ack> void add_link(RegisterHooks &hooks) {
    constexpr uint32_t at = offset_of(Data);
    hooks.add({Data, data_written<at>, data_read<at>});
    hooks.add({Status, status_written<at>, status_read<at>});
    hooks.add({Ack, ack_written<at>, nullptr});
}

// ---- The test interface.

template <class Use>
auto with_timecode(const std::string &board, Use use)
    -> decltype(use(std::declval<const UnitDescription &>(), std::declval<TimecodeState &>())) {
    std::shared_ptr<Unit> unit = find_named_board(board);
    std::string error;
    UnitState *state = unit ? unit->state(&error) : nullptr;
    if (!state) return {};
    UnitState::Lock lock = state->lock();
    return use(unit->description(), timecode_state(unit->description(), state->data()));
}

bool has_units(const UnitDescription &d) {
    return timecode_slot(d, offset_of(kSpiData)) || timecode_slot(d, offset_of(kTimecodeSpiData0));
}

} // namespace

void add_timecode_hooks(RegisterHooks &hooks) {
    add_link<kSpiData, kSpiStatus, kSpiReceiveAck>(hooks);
    add_link<kTimecodeSpiData0, kTimecodeSpiStatus0, kTimecodeSpiAck0>(hooks);
    add_link<kTimecodeSpiData1, kTimecodeSpiStatus1, kTimecodeSpiAck1>(hooks);
    constexpr uint32_t unit0 = offset_of(kTimecodeSpiData0), unit1 = offset_of(kTimecodeSpiData1);
    hooks.add({kIrigData0, irig_latch<unit0>, irig_read<unit0, kIrigControl0>});
    hooks.add({kIrigData1, irig_latch<unit1>, irig_read<unit1, kIrigControl1>});
    hooks.add({kByteSwap, byte_swap_written, nullptr});
}

bool set_irig_time(const std::string &board, const IrigTime &time) {
    return with_timecode(board, [&](const UnitDescription &d, TimecodeState &t) {
        if (!has_units(d)) return false;
        set_irig_clock(t.source, time);
        return true;
    });
}

std::optional<IrigTime> irig_time(const std::string &board) {
    return with_timecode(board, [](const UnitDescription &d, TimecodeState &t) {
        return has_units(d) ? std::optional<IrigTime>(read_irig_clock(t.source)) : std::nullopt;
    });
}

void set_irig_signal(const std::string &board, bool present) {
    with_timecode(board, [&](const UnitDescription &, TimecodeState &t) {
        t.source.signal_lost = !present;
        if (!present)
            for (SpiLinkState &u : t.units)
                u.irig_errors = 1;
        return 0;
    });
}

void set_timecode_fault(const std::string &board, uint32_t unit, TimecodeFault fault) {
    with_timecode(board, [&](const UnitDescription &d, TimecodeState &t) {
        if (auto slot = timecode_slot(d, unit)) t.units[*slot].fault = static_cast<uint32_t>(fault);
        return 0;
    });
}

void timecode_arrive(const std::string &board, uint32_t unit, const std::vector<uint8_t> &bytes) {
    with_timecode(board, [&](const UnitDescription &d, TimecodeState &t) {
        if (auto slot = timecode_slot(d, unit))
            for (uint8_t b : bytes)
                push(t.units[*slot], b);
        return 0;
    });
}

std::optional<TimecodeUnit> timecode_unit(const std::string &board, uint32_t unit) {
    return with_timecode(
        board, [&](const UnitDescription &d, TimecodeState &t) -> std::optional<TimecodeUnit> {
            auto slot = timecode_slot(d, unit);
            if (!slot) return std::nullopt;
            const SpiLinkState &u = t.units[*slot];
            TimecodeUnit r;
            r.output_on = u.output_on;
            r.raw = u.raw;
            r.offset = u.offset;
            r.year_on = u.year_on;
            r.year = u.year;
            r.clock_source = u.clock_source;
            r.clock_hz = u.clock_hz;
            r.attentions = u.attentions;
            r.acks = u.acks;
            r.naks = u.naks;
            uint64_t kept = std::min<uint64_t>(u.logged, kSpiLogBytes);
            for (uint64_t i = u.logged - kept; i < u.logged; ++i)
                r.received.push_back(u.log[i % kSpiLogBytes]);
            return r;
        });
}

} // namespace qorsim
