// The Si570 programmable oscillator. Registers 7 to 12 hold HS_DIV (3 bits), N1 less one
// (7 bits) and RFREQ (10 integer and 28 fraction bits), big-endian from register 7; register
// 135 holds the reset (bit 7), new-frequency (bit 6) and recall (bit 0) controls, register 137
// the freeze-DCO bit (bit 4). The DCO runs at fxtal x RFREQ and the output is DCO / (HS_DIV x
// N1). While the DCO is frozen, writes to 7 to 12 wait; the new-frequency strobe after the
// freeze is lifted moves the DCO to them. Without the freeze a write takes effect at once, as
// the chip's small-change path does. Reset and recall reload the factory setting; the reset
// takes a few reads of register 135 to finish, as the chip takes a while to come back.

#include <cmath>
#include <cstring>

#include "board_clocks.h"
#include "peripherals.h"

namespace qorsim {
namespace {

constexpr uint32_t kFirstFreqReg = 7;
constexpr uint32_t kFreqRegs = 6;
constexpr uint32_t kControlReg = 135;
constexpr uint32_t kFreezeReg = 137;
constexpr uint8_t kReset = 0x80;
constexpr uint8_t kNewFreq = 0x40;
constexpr uint8_t kRecall = 0x01;
constexpr uint8_t kFreezeDco = 0x10;
constexpr uint32_t kResetReads = 2;
constexpr double kDcoLow = 4.85e9, kDcoHigh = 5.67e9;
// The crystal of this part: near the nominal 114.285 MHz, as calibrated at the factory.
constexpr double kFxtal = 114.2851234e6;

// HS_DIV codes 4 and 6 are not dividers the chip has.
int hs_divider(uint32_t code) {
    static const int kDividers[8] = {4, 5, 6, 7, 0, 9, 0, 11};
    return kDividers[code & 7];
}

struct Setting {
    uint32_t hs_code, n1;
    uint64_t rfreq; // 38 bits, 28 of them fraction
};

Setting decode(const uint8_t r[kFreqRegs]) {
    Setting s;
    s.hs_code = r[0] >> 5;
    s.n1 = (r[0] & 0x1F) << 2 | r[1] >> 6;
    s.rfreq = uint64_t{r[1] & 0x3Fu} << 32 | uint64_t{r[2]} << 24 | uint64_t{r[3]} << 16 |
              uint64_t{r[4]} << 8 | r[5];
    return s;
}

void encode(const Setting &s, uint8_t r[kFreqRegs]) {
    r[0] = static_cast<uint8_t>(s.hs_code << 5 | s.n1 >> 2);
    r[1] = static_cast<uint8_t>((s.n1 & 3) << 6 | (s.rfreq >> 32 & 0x3F));
    for (int i = 0; i < 4; ++i)
        r[2 + i] = static_cast<uint8_t>(s.rfreq >> (24 - 8 * i));
}

double output_of(const uint8_t r[kFreqRegs], double fxtal) {
    Setting s = decode(r);
    int hs = hs_divider(s.hs_code);
    uint32_t n1 = s.n1 + 1;
    double dco = fxtal * static_cast<double>(s.rfreq) / double(1 << 28);
    if (hs == 0 || (n1 != 1 && n1 % 2) || dco < kDcoLow || dco > kDcoHigh) return 0.0;
    return dco / (hs * n1);
}

// The factory's choice for a nominal frequency: the lowest DCO frequency in range.
Setting factory_setting(double nominal, double fxtal) {
    static const uint32_t kCodes[] = {0, 1, 2, 3, 5, 7};
    Setting best{0, 0, 0};
    double best_dco = 0;
    for (uint32_t code : kCodes)
        for (uint32_t n1 = 1; n1 <= 128; ++n1) {
            if (n1 != 1 && n1 % 2) continue;
            double dco = nominal * hs_divider(code) * n1;
            if (dco < kDcoLow || dco > kDcoHigh || (best_dco && dco >= best_dco)) continue;
            best_dco = dco;
            best = {code, n1 - 1, static_cast<uint64_t>(std::llround(dco / fxtal * (1 << 28)))};
        }
    return best;
}

void reload_factory(Si570State &chip, TwoWireDeviceState &d) {
    std::memcpy(d.regs + kFirstFreqReg, chip.factory, kFreqRegs);
    std::memcpy(chip.running, chip.factory, kFreqRegs);
}

} // namespace

void si570_power_on(Si570State &chip, TwoWireDeviceState &d, double nominal_hz, bool first) {
    chip.present = 1;
    chip.fxtal_hz = kFxtal;
    chip.reset_reads = 0;
    if (!first) return;
    encode(factory_setting(nominal_hz, kFxtal), chip.factory);
    reload_factory(chip, d);
}

uint8_t si570_read(PeripheralState &state, TwoWireDeviceState &d, uint32_t reg) {
    Si570State &chip = state.si570;
    if (reg != kControlReg) return d.regs[reg];
    uint8_t value = d.regs[reg] & static_cast<uint8_t>(~(kReset | kNewFreq | kRecall));
    if (chip.reset_reads == 0) return value;
    if (--chip.reset_reads == 0) reload_factory(chip, d);
    return value | kReset;
}

void si570_write(PeripheralState &state, TwoWireDeviceState &d, uint32_t reg, uint8_t value) {
    Si570State &chip = state.si570;
    d.regs[reg] = value;
    bool frozen = d.regs[kFreezeReg] & kFreezeDco;
    if (reg >= kFirstFreqReg && reg < kFirstFreqReg + kFreqRegs && !frozen)
        chip.running[reg - kFirstFreqReg] = value;
    if (reg != kControlReg) return;
    if (value & kReset) {
        d.regs[kFreezeReg] = 0;
        chip.reset_reads = kResetReads;
    } else if (value & kRecall) {
        reload_factory(chip, d);
    } else if ((value & kNewFreq) && !frozen) {
        std::memcpy(chip.running, d.regs + kFirstFreqReg, kFreqRegs);
    }
}

double si570_output_hz(const StateData &state) {
    const Si570State &chip = state.periph.si570;
    if (!chip.present) return 0.0;
    return output_of(chip.running, chip.fxtal_hz);
}

} // namespace qorsim
