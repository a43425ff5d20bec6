// The UART divides a 20 MHz clock by 16 x (divisor + 2). Boards whose design has the newer
// baud-rate register use it once it holds a divisor; until then, and on boards without it,
// the old bits of the serial control register pick one of four rates. A design that lacks
// the register (a description's "baud_register: missing") drops writes to it, and a read
// sees the floating bus, which is what the library's read-back check is there to catch.
// Utility register 2 can hold the transmit line at space: the camera sees a break.

#include "serial_line_registers.h"

#include <array>

#include "register_map.h"

namespace qorsim {
namespace {

using qor::regs::kBaudRate;
using qor::regs::kSerialDataCntl;
using qor::regs::kSerialOldBaudBits;
using qor::regs::kUtil2;
using qor::regs::kUtil2BreakHold;
using qor::regs::kUtil2BreakRelease;

constexpr double kUartClock = 20000000.0;
constexpr std::array<int, 4> kOldBitRates = {9600, 19200, 38400, 57600};
constexpr uint32_t kFloatingBus = 0xff;

// Boards whose design has the baud-rate register.
constexpr std::array<uint32_t, 11> kNewerRegister = {52,  72,  74,  76,  144, 145,
                                                     146, 147, 155, 157, 158};

bool has_newer_register(uint32_t devid) {
    for (uint32_t id : kNewerRegister)
        if (id == devid) return true;
    return false;
}

uint32_t stored(StateData &state, uint32_t descriptor) {
    auto where = decode_register(descriptor);
    return where ? read_register(state, *where) : 0;
}

void divisor_written(ChannelContext &ctx, uint32_t) {
    if (!ctx.unit.description().baud_register_missing) return;
    auto where = decode_register(kBaudRate);
    if (where) write_register(ctx.state, *where, 0);
}

uint32_t divisor_read(ChannelContext &ctx, uint32_t value) {
    return ctx.unit.description().baud_register_missing ? kFloatingBus : value;
}

// The transmit line is at space while the hold bit is set and the transmitter released.
void utility_written(ChannelContext &ctx, uint32_t value) {
    ctx.unit.drive_break((value & kUtil2BreakHold) && !(value & kUtil2BreakRelease));
}

} // namespace

int line_baud(StateData &state, uint32_t devid, bool baud_register_missing) {
    uint32_t divisor = stored(state, kBaudRate) & 0xff;
    if (has_newer_register(devid) && !baud_register_missing && divisor != 0)
        return static_cast<int>(kUartClock / (16.0 * (divisor + 2)) + 0.5);
    uint32_t bits = (stored(state, kSerialDataCntl) & kSerialOldBaudBits) >> 6;
    return kOldBitRates[bits];
}

void add_serial_line_hooks(RegisterHooks &hooks) {
    hooks.add({kBaudRate, divisor_written, divisor_read});
    hooks.add({kUtil2, utility_written, nullptr});
}

} // namespace qorsim
