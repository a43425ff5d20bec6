// The hand-driven two-wire buses: the host drives clock and data through bits of an
// interface register and samples them in another (the same register on every bus we have).
// The data line is open-drain: releasing it lets the pull-up (or a device) decide its level.
// Every line change is a read-modify-write of the control register followed by a read, which
// also paces the bus: each register access takes longer than the bus's minimum timings.

#include <chrono>

#include "abi/register_map.h"
#include "libqor.h"

using namespace qor::regs;

extern "C" {

const QorTwoWire two_wire_table[5] = {
    {kTwoWireLinesA, kTwoWireLinesA, kTwoWireAScl, kTwoWireASdaRelease, kTwoWireASdaOut,
     kTwoWireASdaIn, 0, 0, 0, 1},
    {kTwoWireLinesB, kTwoWireLinesB, kTwoWireAScl, kTwoWireASdaRelease, kTwoWireASdaOut,
     kTwoWireASdaIn, 0, 0, 0, 1},
    {kTwoWireLinesA, kTwoWireLinesA, kTwoWireAScl, kTwoWireASdaRelease, kTwoWireASdaOut,
     kTwoWireASdaIn, 0, 0, 0, 1},
    {kTwoWireLinesC, kTwoWireLinesC, kTwoWireCScl, kTwoWireCSdaRelease, kTwoWireCSdaOut,
     kTwoWireCSdaIn, kTwoWireCSclRelease, kTwoWireCSclIn, 1, 1},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

int max_sda_hi_retries_found = 0;
}

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kWaitClock = 1;
constexpr int kSdaSamples = 101;
// A device may hold the clock low to slow the host down, but the bus gives up on a clock held
// low longer than this; so do we, after at least as many samples as a slow device could need,
// so that a host that was itself held up does not give up early.
constexpr auto kClockHeldLimit = std::chrono::milliseconds(35);
constexpr int kClockMinSamples = 1000;
// An EEPROM's write cycle lasts at most 10 ms; a device that has not answered again after
// this long never will.
constexpr auto kReadyLimit = std::chrono::milliseconds(50);
constexpr int kReadyMinPolls = 100;

uint32_t reg(int32_t r) { return static_cast<uint32_t>(r); }

void set(QorDev *dev, const QorTwoWire *b, uint32_t bits) {
    qor_two_wire_chg_bit(dev, reg(b->control_reg), 0, bits);
}
void clear(QorDev *dev, const QorTwoWire *b, uint32_t bits) {
    qor_two_wire_chg_bit(dev, reg(b->control_reg), bits, 0);
}
bool sample(QorDev *dev, const QorTwoWire *b, int32_t mask) {
    return qor_reg_read(dev, reg(b->status_reg)) & reg(mask);
}

// Drives the data line high and lets it go again.
void pulse_sda_high(QorDev *dev, const QorTwoWire *b) {
    set(dev, b, reg(b->sda_out));
    clear(dev, b, reg(b->sda_release));
    set(dev, b, reg(b->sda_release));
}

void send_address(QorDev *dev, const QorTwoWire *b, int address, int read) {
    qor_two_wire_write_8bits(dev, b, (address << 1 | read) & 0xFF);
}

// The register address, most significant byte first when the bus takes several.
bool send_register(QorDev *dev, const QorTwoWire *b, int r) {
    for (int i = b->addr_bytes - 1; i >= 0; --i) {
        qor_two_wire_write_8bits(dev, b, r >> (8 * i) & 0xFF);
        if (!qor_two_wire_check_ack(dev, b)) return false;
    }
    return true;
}

// Bus 4 and a missing descriptor have no lines: a transfer on them would write whatever
// register descriptor 0 is.
bool usable(const QorTwoWire *b, const char *who) {
    if (b && b->control_reg != 0) return true;
    qor_msg(QOR_MSG_LIB_ERROR, "%s: the bus has no lines\n", who);
    return false;
}

// After a write the device ignores its address until its write cycle is over.
bool poll_ready(QorDev *dev, const QorTwoWire *b, int address) {
    auto deadline = Clock::now() + kReadyLimit;
    for (int polls = 0;; ++polls) {
        qor_two_wire_start(dev, b);
        send_address(dev, b, address, 1);
        if (qor_two_wire_check_ack(dev, b)) return true;
        if (polls >= kReadyMinPolls && Clock::now() > deadline) return false;
    }
}

} // namespace

extern "C" const QorTwoWire *qor_open_two_wire(QorDev *, int bus) {
    if (bus < 0 || bus > 4) return nullptr;
    return &two_wire_table[bus];
}

extern "C" uint32_t qor_two_wire_chg_bit(QorDev *dev, uint32_t r, uint32_t mask, uint32_t bits) {
    qor_reg_write(dev, r, ((qor_reg_read(dev, r) & ~mask) | bits) & 0xFF);
    return qor_reg_read(dev, r);
}

extern "C" void qor_two_wire_clock_low(QorDev *dev, const QorTwoWire *b) {
    if (b->flags & kWaitClock) clear(dev, b, reg(b->scl_release));
    qor_two_wire_chg_bit(dev, reg(b->control_reg), reg(b->scl), reg(b->sda_release));
}

extern "C" int qor_two_wire_clock_hi(QorDev *dev, const QorTwoWire *b) {
    int result = 0;
    if (b->flags & kWaitClock) {
        set(dev, b, reg(b->scl_release));
        auto deadline = Clock::now() + kClockHeldLimit;
        for (int samples = 1; !sample(dev, b, b->scl_in); ++samples) {
            if (samples >= kClockMinSamples && Clock::now() > deadline) {
                qor_msg(QOR_MSG_LIB_ERROR, "two-wire bus: clock line held low for %d ms\n",
                        static_cast<int>(kClockHeldLimit.count()));
                result = -1;
                break;
            }
        }
    }
    set(dev, b, reg(b->scl));
    if (b->flags & kWaitClock) clear(dev, b, reg(b->scl_release));
    return result;
}

extern "C" void qor_two_wire_start(QorDev *dev, const QorTwoWire *b) {
    set(dev, b, reg(b->sda_out));
    clear(dev, b, reg(b->sda_release));
    set(dev, b, reg(b->scl));
    clear(dev, b, reg(b->sda_out));
    clear(dev, b, reg(b->scl));
}

extern "C" void qor_two_wire_stop(QorDev *dev, const QorTwoWire *b) {
    clear(dev, b, reg(b->sda_out | b->sda_release));
    qor_two_wire_clock_hi(dev, b);
    set(dev, b, reg(b->sda_out));
    qor_two_wire_clock_low(dev, b);
    set(dev, b, reg(b->sda_release));
}

extern "C" void qor_two_wire_wr_databit(QorDev *dev, const QorTwoWire *b, int bit) {
    if (bit)
        set(dev, b, reg(b->sda_out));
    else
        clear(dev, b, reg(b->sda_out));
    clear(dev, b, reg(b->sda_release));
    qor_two_wire_clock_hi(dev, b);
    qor_two_wire_clock_low(dev, b);
    set(dev, b, reg(b->sda_release));
}

extern "C" void qor_two_wire_write_8bits(QorDev *dev, const QorTwoWire *b, int byte) {
    for (int i = 7; i >= 0; --i)
        qor_two_wire_wr_databit(dev, b, byte >> i & 1);
}

extern "C" int qor_two_wire_read_8bits(QorDev *dev, const QorTwoWire *b) {
    int value = 0;
    for (int i = 0; i < 8; ++i) {
        qor_two_wire_chg_bit(dev, reg(b->control_reg), reg(b->sda_release), reg(b->sda_out));
        set(dev, b, reg(b->sda_release));
        qor_two_wire_clock_hi(dev, b);
        bool bit = sample(dev, b, b->sda_in);
        qor_two_wire_clock_low(dev, b);
        value = value << 1 | (bit ? 1 : 0);
    }
    return value;
}

extern "C" int qor_two_wire_check_ack(QorDev *dev, const QorTwoWire *b) {
    qor_two_wire_chg_bit(dev, reg(b->control_reg), reg(b->sda_release), reg(b->sda_out));
    set(dev, b, reg(b->sda_release));
    qor_two_wire_clock_hi(dev, b);
    bool high = sample(dev, b, b->sda_in);
    qor_two_wire_clock_low(dev, b);
    return high ? 0 : 1;
}

extern "C" int qor_two_wire_wait_sda_hi(QorDev *dev, const QorTwoWire *b) {
    int retries = 0;
    for (; retries < kSdaSamples; ++retries) {
        if (sample(dev, b, b->sda_in)) break;
        pulse_sda_high(dev, b);
    }
    if (retries > max_sda_hi_retries_found) max_sda_hi_retries_found = retries;
    return retries;
}

extern "C" int qor_two_wire_reset(QorDev *dev, const QorTwoWire *b) {
    if (!usable(b, "reset")) return 1;
    if (b->flags & kWaitClock) set(dev, b, reg(b->scl_release));
    set(dev, b, reg(b->sda_release));
    for (int i = 0; i < 9 && !sample(dev, b, b->sda_in); ++i) {
        qor_two_wire_clock_hi(dev, b);
        qor_two_wire_clock_low(dev, b);
        pulse_sda_high(dev, b);
    }
    qor_two_wire_stop(dev, b);
    return sample(dev, b, b->sda_in) ? 0 : 1;
}

extern "C" int qor_two_wire_write_byte(QorDev *dev, const QorTwoWire *b, int address, int r,
                                       int value) {
    if (!usable(b, "write")) return 1;
    qor_two_wire_start(dev, b);
    send_address(dev, b, address, 0);
    if (!qor_two_wire_check_ack(dev, b)) {
        qor_msg(QOR_MSG_LIB_ERROR, "write: device write failed ack\n");
        return 1;
    }
    if (!send_register(dev, b, r)) {
        qor_msg(QOR_MSG_LIB_ERROR, "write: address write failed ack\n");
        return 1;
    }
    qor_two_wire_write_8bits(dev, b, value & 0xFF);
    if (!qor_two_wire_check_ack(dev, b)) {
        qor_two_wire_start(dev, b);
        qor_msg(QOR_MSG_LIB_ERROR, "write: data write failed ack\n");
        return 1;
    }
    qor_two_wire_stop(dev, b);
    if (!poll_ready(dev, b, address)) {
        qor_two_wire_stop(dev, b);
        qor_msg(QOR_MSG_LIB_ERROR, "write: device did not answer after its write cycle\n");
        return 1;
    }
    qor_two_wire_read_8bits(dev, b);
    qor_two_wire_wr_databit(dev, b, 1);
    if (qor_two_wire_wait_sda_hi(dev, b) > 100) {
        qor_msg(QOR_MSG_LIB_ERROR, "write: SDA failed to tristate after post write read\n");
        return 1;
    }
    qor_two_wire_stop(dev, b);
    return 0;
}

extern "C" int qor_two_wire_read(QorDev *dev, const QorTwoWire *b, int address, int r, int len,
                                 uint8_t *buf) {
    if (!buf || len <= 0 || !usable(b, "read")) return 0;
    qor_two_wire_start(dev, b);
    send_address(dev, b, address, 0);
    if (!qor_two_wire_check_ack(dev, b)) {
        qor_msg(QOR_MSG_LIB_ERROR, "read: dummy write failed ack\n");
        return 0;
    }
    if (!send_register(dev, b, r)) {
        qor_msg(QOR_MSG_LIB_ERROR, "read: write address failed ack\n");
        qor_two_wire_stop(dev, b);
        return 0;
    }
    qor_two_wire_stop(dev, b);
    qor_two_wire_start(dev, b);
    send_address(dev, b, address, 1);
    if (!qor_two_wire_check_ack(dev, b)) {
        qor_msg(QOR_MSG_LIB_ERROR, "read: write device failed ack\n");
        return 0;
    }
    for (int i = 0; i < len; ++i) {
        buf[i] = static_cast<uint8_t>(qor_two_wire_read_8bits(dev, b));
        qor_two_wire_wr_databit(dev, b, i == len - 1 ? 1 : 0);
    }
    if (qor_two_wire_wait_sda_hi(dev, b) >= 100) {
        qor_msg(QOR_MSG_LIB_ERROR, "read: SDA failed to tristate after read\n");
        return 0;
    }
    qor_two_wire_stop(dev, b);
    return len;
}

extern "C" int qor_two_wire_read_type(QorDev *dev, const QorTwoWire *b) {
    constexpr int kBoardEeprom = 0x50;
    uint8_t type = 0;
    qor_two_wire_read(dev, b, kBoardEeprom, 0, 1, &type);
    return type;
}
