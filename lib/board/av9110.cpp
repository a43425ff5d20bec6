// The AV9110 synthesizer and the FPGA dividers after it, on the older boards. The search
// walks the synthesizer's divider space in a fixed order and keeps the first of equally good
// settings; the FPGA's low-speed divider and prescaler come from a table of their products.
// The chip takes its 24-bit word serially on three lines of a control register.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "abi/register_map.h"
#include "libqor.h"

namespace {

using namespace qor::regs;

// Entry L x X holds (L << 16) | X with the largest L of 64 or less; 0: no such product.
constexpr int kProducts = 64 * 256;
uint32_t factors[kProducts + 1];
bool factors_filled = false;
// Candidates examined by searches in this process.
long loops = 0;

constexpr double kVcoMin = 50e6, kVcoMax = 250e6;
constexpr double kOutputMax = 100e6;
constexpr double kLowSpeedMax = 30e6;
// Loading accepts a slightly slower VCO than the search's 50 MHz floor, so a caller's own setting
// between 45 and 50 MHz draws no error message.
constexpr double kLoadVcoMin = 45e6;

void fill_factors() {
    // L rises in the outer loop, so a larger L overwrites a smaller one with the same product: 100
    // is first stored as 1 x 100 and ends as 50 x 2. A product such as 257, a prime above 256, is
    // never written and stays 0.
    for (uint32_t l = 1; l <= 64; ++l)
        for (uint32_t x = 1; x <= 256; ++x)
            factors[l * x] = l << 16 | x;
    factors_filled = true;
}

uint32_t control_register(QorDev *dev) {
    return av9110_on_function_register(dev->devid) ? FEX_FUNCT : PLL_CONTROL_REG;
}

double default_reference(QorDev *dev) {
    double crystal = av9110_crystal_hz(dev->devid);
    if (crystal > 0) return crystal;
    std::fprintf(stderr, "WARNING -- vco set got invalid device ID (%d) -- using 20...?\n",
                 static_cast<int>(dev->devid));
    return 10e6;
}

// State shared by the nested search stages. Each stage fills its own fields of current (M and V,
// then N and R, then H) before calling the next; L and X are set only in best, once a candidate
// wins. An exact match sets done, which every loop tests so that the whole search unwinds.
struct Search {
    double target;
    QorPllSettings current{};
    QorPllSettings best{};
    double best_freq = 0;
    bool have_best = false;
    int updates = 0;
    bool done = false;
};

// Tries the products k = L x X around the ideal one for g / (2k). With f = 60 MHz, H = 3 and a 1
// MHz target, g is 20 MHz and c is 10, so k runs from 9 to 11 and k = 10 hits the target exactly,
// giving L = 10 and X = 1.
void divider_stage(Search &s, double f) {
    double g = f / s.current.h;
    long c = static_cast<long>(g / (2 * s.target));
    for (long k = std::max(c - 1, 1L); k <= std::min(c + 1, long{kProducts}) && !s.done; ++k) {
        ++loops;
        // Above 30 MHz only k = 1 is allowed, where L and X are both 1. Other products also need a
        // table entry.
        if (k != 1 && !(g <= kLowSpeedMax && factors[k] != 0)) continue;
        double candidate = g / (2.0 * k);
        // The comparison rejects ties, so the earliest of equally close settings stays and the
        // loop order decides the result.
        if (s.have_best && std::fabs(candidate - s.target) >= std::fabs(s.best_freq - s.target))
            continue;
        s.best = s.current;
        s.best.l = static_cast<int32_t>(factors[k] >> 16);
        s.best.x = static_cast<int32_t>(factors[k] & 0xFFFF);
        s.best_freq = candidate;
        s.have_best = true;
        ++s.updates;
        s.done = candidate == s.target;
    }
}

void output_stage(Search &s, double vco) {
    double f = vco / s.current.r;
    // A VCO too fast for one R may pass at a later one: 250 MHz fails at R = 1 and 2, then passes
    // at 4 with 62.5 MHz.
    if (f > kOutputMax) return;
    for (int h : {1, 3, 5, 7}) {
        if (s.done) return;
        s.current.h = h;
        divider_stage(s, f);
    }
}

void feedback_stage(Search &s, double ref) {
    for (int n = 3; n <= 127 && !s.done; ++n) {
        double vco = n * s.current.v * ref;
        // The VCO frequency rises with N, so the first one over the limit ends the loop, while one
        // under the minimum is merely skipped.
        if (vco > kVcoMax) break;
        if (vco < kVcoMin) continue;
        s.current.n = n;
        for (int r : {1, 2, 4, 8}) {
            if (s.done || (r == 8 && s.current.v == 8)) break;
            s.current.r = r;
            output_stage(s, vco);
        }
    }
}

// Returns (H - 1) / 2 as a two-bit code. An illegal H is also changed to 1 in the caller's
// settings, so they match what is loaded.
int odd_divider_code(QorPllSettings *s) {
    switch (s->h) {
    case 1:
        return 0;
    case 3:
        return 1;
    case 5:
        return 2;
    case 7:
        return 3;
    default:
        qor_msg(QOR_MSG_LIB_DEBUG, "Illegal value %d for xilinx fast clk divide\n", s->h);
        s->h = 1;
        return 0;
    }
}

void print_setting(const QorPllSettings *s) {
    std::printf("setting pll clock\n");
    std::printf("clock parameters - \n");
    std::printf("\tAV9110 refernce divide(-M) = %d\n", s->m);
    std::printf("\tAV9110 VCO feedback divide(-N) = %d\n", s->n);
    std::printf("\tAV9110 VCO feedback prescale divide(-V) = %d\n", s->v);
    std::printf("\tAV9110 VCO output  divide(-R) = %d\n", s->r);
    std::printf("\tXilinx low speed divide(-L)  = %d\n", s->l);
    std::printf("\tXilinx odd divide(-H) = %d\n", s->h);
    std::printf("\tXilinx tclk prescaler(-X) = %d\n", s->x);
}

} // namespace

extern "C" double qor_find_vco_frequency(QorDev *dev, QorPllSettings *settings, int verbose,
                                         double target, double xtal) {
    QorPllSettings own{};
    QorPllSettings *out = settings ? settings : &own;
    qor_dtime();
    if (!factors_filled) fill_factors();
    // This return leaves the caller's settings untouched. A search that finds no candidate also
    // returns 0, but overwrites them with the initial values of best.
    if (!dev || !(target > 0)) return 0;
    if (xtal == 0) xtal = default_reference(dev);
    Search s{target};
    // M is bounded so that the reference divided by M stays roughly between 225 kHz and 5 MHz: a
    // 20 MHz crystal gives M from 4 to 88. M is at least 3 and at most 127, the largest value its
    // seven bits hold.
    long m_last = std::min(127L, static_cast<long>(xtal / 225000));
    for (long m = std::max(3L, static_cast<long>(xtal / 5000000)); m <= m_last && !s.done; ++m) {
        s.current.m = static_cast<int32_t>(m);
        for (int v : {1, 8}) {
            if (s.done) break;
            s.current.v = v;
            feedback_stage(s, xtal / m);
        }
    }
    *out = s.best;
    if (verbose) {
        std::printf("\nClosest frequency to target frequency %3.5f is %3.5f\n", target,
                    s.best_freq);
        std::printf("N=%d, M=%d, V=%d, R=%d, H=%d, L=%d, X=%d, updates=%d loops = %ld\n", s.best.n,
                    s.best.m, s.best.v, s.best.r, s.best.h, s.best.l, s.best.x, s.updates, loops);
        std::printf("Elapsed: %10.6f seconds\n", qor_dtime());
    }
    return s.best_freq;
}

// Sends the low bits of value, least significant first. Data is set before the clock rises, and
// the clock is left low for the next bit. Re-reading the register each time preserves its other
// lines, including the enable raised by qor_set_out_clk.
extern "C" void shft_av9110(QorDev *dev, uint32_t value, int bits) {
    uint32_t control = control_register(dev);
    for (int i = 0; i < bits; ++i) {
        uint32_t lines = qor_reg_read(dev, control) & 0xFF & ~kAv9110Data;
        if (value >> i & 1) lines |= kAv9110Data;
        qor_reg_write(dev, control, lines);
        qor_reg_write(dev, control, lines | kAv9110Clock);
        qor_reg_write(dev, control, lines & ~kAv9110Clock);
    }
}

extern "C" int qor_set_out_clk(QorDev *dev, QorPllSettings *s) {
    if (!dev || !s) return -1;
    bool older = av9110_on_function_register(dev->devid);
    int code = odd_divider_code(s);
    // L - 1 sits above the two-bit odd divider code: L = 10 with H = 3 writes 36 | 1, or 0x25. L =
    // 64 gives 252, the most that fits the byte.
    qor_reg_write(dev, older ? kOutScale : kPllOutScale,
                  (static_cast<uint32_t>((s->l - 1) * 4) & 0xFF) | static_cast<uint32_t>(code));
    qor_reg_write(dev, older ? kRefScale : kPllRefScale, static_cast<uint32_t>(s->x - 1));
    uint32_t control = control_register(dev);
    uint32_t saved = qor_reg_read(dev, control) & 0xFF;
    qor_reg_write(dev, control, saved | kAv9110Enable);
    // The clock must be low before the first bit, because shft_av9110 writes the data with the
    // clock as it finds it and needs a rising edge after that.
    qor_reg_write(dev, control, (saved | kAv9110Enable) & ~kAv9110Clock);
    shft_av9110(dev, static_cast<uint32_t>(s->n), 7);
    shft_av9110(dev, static_cast<uint32_t>(s->m), 7);
    shft_av9110(dev, s->v != 1 ? 1 : 0, 1);
    // With N, M and the V bit already sent, these nine bits complete the 24-bit word. Bits 2 and 3
    // carry the base-2 logarithm of R, so R = 4 sends 0x178.
    switch (s->r) {
    case 1:
        shft_av9110(dev, 0x170, 9);
        break;
    case 2:
        shft_av9110(dev, 0x174, 9);
        break;
    case 4:
        shft_av9110(dev, 0x178, 9);
        break;
    case 8:
        shft_av9110(dev, 0x17C, 9);
        break;
    default:
        qor_msg(QOR_MSG_LIB_DEBUG, "illegal value %d for AV9110 aoutput divide\n", s->r);
        shft_av9110(dev, 0x5C, 7);
        break;
    }
    qor_reg_write(dev, control, saved & ~kAv9110Enable);
    return 0;
}

extern "C" int qor_set_pll_clock(QorDev *dev, double xtal, QorPllSettings *s, int verbose) {
    if (!dev || !s) return -1;
    if (verbose) print_setting(s);
    // The reference, V and N together pass 32 bits (30 MHz x 8 x 127), so the product is
    // taken in 64 bits.
    int64_t vco = s->m ? static_cast<int64_t>(xtal) * s->v * s->n / s->m : 0;
    // An out-of-range VCO is only reported; the setting is loaded regardless. Unlike the search,
    // this function puts no default in place of a zero xtal, which gives a VCO of 0 and so the
    // message.
    if (vco < kLoadVcoMin || vco > kVcoMax)
        qor_msg(QOR_MSG_LIB_ERROR, "qor_set_pll_clock: VCO FREQUENCY OUT OF RANGE at %g Hz\n",
                static_cast<double>(vco));
    else if (verbose)
        std::printf("VCO Frequency at %g Hz\n", static_cast<double>(vco));
    if (verbose) {
        double divide = 2.0 * s->r * s->x * s->h * s->l;
        std::printf("setting write unit output clock %g Hertz\n",
                    divide ? static_cast<double>(vco) / divide : 0.0);
    }
    qor_set_out_clk(dev, s);
    // This call comes after the dividers and synthesizer are loaded, and its result is what the
    // caller gets. The result of qor_set_out_clk is dropped, as its only failure, a null pointer,
    // was ruled out above.
    return static_cast<int>(qor_set_funct_bit(dev, 0x80));
}
