// The board-id register and the mezzanine behind it. A plain mezzanine
// shows its 4-bit id there. A mezzanine with an extended id shows 0x12 in the low five bits and
// carries a bit-serial device on three lines of the same register, driven by the host:
//   0x80  enable: the device shifts only on clock edges while it is set
//   0x40  clock
//   0x20  data: the host drives it for start and stop conditions; reads show the device's line
// Data falling while the clock is high is a start condition: the device reloads its stream
// (a header word, then the data words, most significant bit first). Each falling clock edge
// with enable set puts the next bit on the line. Data rising while the clock is high is a stop
// condition: the device lets go of the line, which is pulled high, as it is past the end of
// the stream. Writing all three lines high parks the port at the end of a read-out.
// The header holds the number of words including itself in bits 20-31, the id in bits 8-19 and
// the revision in bits 0-7. The mode select register selects the device's second mode; a
// device that needs it stays silent until it is 1.

#include "register_hooks.h"
#include "register_map.h"

namespace qorsim {
namespace {

using qor::regs::kBoardId;
using qor::regs::kBoardIdClock;
using qor::regs::kBoardIdData;
using qor::regs::kBoardIdEnable;

constexpr uint32_t kParked = kBoardIdEnable | kBoardIdClock | kBoardIdData;
// What the register reads with nothing behind it: the lines are pulled high.
constexpr uint32_t kNoMezzanine = 0xFF;
// The unused upper lines of a plain mezzanine read high.
constexpr uint32_t kPlainHighBits = 0xE0;

bool past_end(const MezzanineDescription &m, uint32_t bit) { return bit / 32 > m.words.size(); }

uint32_t stream_bit(const MezzanineDescription &m, uint32_t bit) {
    uint32_t word_index = bit / 32;
    uint32_t word = word_index == 0
                        ? static_cast<uint32_t>(m.words.size() + 1) << 20 | m.id << 8 | m.revision
                        : m.words[word_index - 1];
    return word >> (31 - bit % 32) & 1;
}

bool garbles(const MezzanineDescription &m, const ExtendedIdState &s) {
    return m.fault == MezzanineDescription::Fault::GarbleAll ||
           (m.fault == MezzanineDescription::Fault::GarbleFirst && s.parks == 0);
}

bool silent(ChannelContext &ctx) {
    return ctx.unit.description().mezzanine.fault == MezzanineDescription::Fault::NeedsSelect &&
           read_register(ctx.state, decode_register(qor::regs::kBoardIdMode).value()) != 1;
}

void shift_out(ChannelContext &ctx, ExtendedIdState &s) {
    const MezzanineDescription &m = ctx.unit.description().mezzanine;
    uint32_t bit = s.next_bit++;
    if (past_end(m, bit)) {
        s.line = 1;
        return;
    }
    // A garbled read-out turns every bit over, so its header can never count 1 to 32 words.
    s.line = stream_bit(m, bit) ^ (garbles(m, s) ? 1 : 0);
}

void lines_written(ChannelContext &ctx, uint32_t value) {
    if (ctx.unit.description().mezzanine.kind != MezzanineDescription::Kind::Extended) return;
    ExtendedIdState &s = ctx.state.extended_id;
    uint32_t before = s.last_written;
    s.last_written = value;
    bool clock_held = (before & kBoardIdClock) && (value & kBoardIdClock);
    if (clock_held && (before & kBoardIdData) && !(value & kBoardIdData)) {
        s.sending = !silent(ctx);
        s.next_bit = 0;
        s.line = 1;
    } else if (clock_held && !(before & kBoardIdData) && (value & kBoardIdData)) {
        s.sending = 0;
        s.line = 1;
    } else if ((before & kBoardIdClock) && !(value & kBoardIdClock) && (value & kBoardIdEnable) &&
               s.sending) {
        shift_out(ctx, s);
    }
    if (value == kParked && before != kParked) ++s.parks;
}

uint32_t board_id_read(ChannelContext &ctx, uint32_t) {
    const MezzanineDescription &m = ctx.unit.description().mezzanine;
    switch (m.kind) {
    case MezzanineDescription::Kind::Plain:
        return kPlainHighBits | m.id;
    case MezzanineDescription::Kind::Extended:
        return qor::regs::kBoardIdExtendedMark | (ctx.state.extended_id.line ? kBoardIdData : 0);
    case MezzanineDescription::Kind::None:
        break;
    }
    return kNoMezzanine;
}

} // namespace

void add_extended_id_hooks(RegisterHooks &hooks) {
    hooks.add({kBoardId, lines_written, board_id_read});
}

} // namespace qorsim
