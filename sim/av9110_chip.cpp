// The AV9110 frequency synthesizer and the FPGA dividers after it. The host shifts a 24-bit
// word into the chip on three lines of a control register, least significant bit first: each
// rising clock edge while enable is high takes the data line. Enable falling latches the word:
// N (7 bits), M (7 bits), the prescaler bit (V = 8 when set, else 1) and the 9-bit output
// divider code (0x170, 0x174, 0x178, 0x17C for R = 1, 2, 4, 8). A word of another length or
// divider code leaves the chip without a valid setting, and its output stops.

#include "board_clocks.h"
#include "peripherals.h"
#include "register_file.h"
#include "register_map.h"

namespace qorsim {
namespace {

using namespace qor::regs;

constexpr uint32_t kWordBits = 24;
constexpr double kVcoLow = 45e6, kVcoHigh = 250e6;

int output_divider(uint32_t code) {
    switch (code) {
    case 0x170:
        return 1;
    case 0x174:
        return 2;
    case 0x178:
        return 4;
    case 0x17C:
        return 8;
    default:
        return 0;
    }
}

uint32_t interface_byte(const StateData &state, uint32_t offset) {
    return state.registers[kInterface][offset];
}

} // namespace

void av9110_lines_written(Av9110State &chip, uint32_t value) {
    uint32_t before = chip.lines;
    chip.lines = value;
    bool enabled = value & kAv9110Enable;
    if (!(before & kAv9110Enable) && enabled) {
        chip.shift = 0;
        chip.count = 0;
    }
    if (enabled && !(before & kAv9110Clock) && (value & kAv9110Clock)) {
        if (chip.count < 32 && (value & kAv9110Data)) chip.shift |= 1u << chip.count;
        ++chip.count;
    }
    if ((before & kAv9110Enable) && !enabled) {
        chip.latched = chip.shift;
        chip.latched_count = chip.count;
    }
}

double av9110_output_hz(const StateData &state) {
    const Av9110State &chip = state.periph.av9110;
    if (!chip.present || chip.latched_count != kWordBits) return 0.0;
    uint32_t n = chip.latched & 0x7F, m = chip.latched >> 7 & 0x7F;
    uint32_t v = chip.latched >> 14 & 1 ? 8 : 1;
    int r = output_divider(chip.latched >> 15 & 0x1FF);
    if (n == 0 || m == 0 || r == 0) return 0.0;
    double vco = chip.xtal_hz * v * n / m;
    if (vco < kVcoLow || vco > kVcoHigh) return 0.0;
    static const int kOdd[4] = {1, 3, 5, 7};
    uint32_t out = interface_byte(state, chip.out_scale);
    uint32_t h = kOdd[out & 3], l = (out >> 2 & 0x3F) + 1;
    uint32_t x = interface_byte(state, chip.ref_scale) + 1;
    return vco / r / (h * 2.0 * l * x);
}

} // namespace qorsim
