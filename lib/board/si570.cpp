// The Si570 programmable oscillator behind the serial device controller. Its factory setting
// (read after a reset) gives the crystal's real frequency from the nominal start-up frequency;
// a new frequency is the lowest DCO frequency in range that an HS divider and N1 reach, with
// RFREQ = DCO / fxtal. The new values go in with the DCO frozen, and the new-frequency strobe
// moves the oscillator to them in one step.

#include <cmath>
#include <cstdio>
#include <string_view>

#include "abi/register_map.h"
#include "libqor.h"

// Computes, loads and reads back the oscillator's divider settings over the two-wire bus. Setting
// a clock resets the chip, reads the factory dividers, derives the crystal frequency from them,
// then picks and writes new ones. Reading the clock needs the same reset, so the current values
// are saved first and written back afterwards. Divider values are held as the chip stores them:
// hs_div is the divider less 4 and n1 the divider less 1.
extern "C" const QorRegDescription si570regs_map[] = {
    {7, 5, 3, "hs_div"},      {7, 6, 7, "n1"},       {8, 4, 10, "rfreq_int"},
    {9, 0, 28, "rfreq_frac"}, {135, 7, 1, "reset"},  {135, 6, 1, "newfreq"},
    {135, 0, 1, "recall"},    {137, 4, 1, "freeze"}, {0, 0, 0, nullptr},
};

namespace {

// The name must be one of the table's: a name that is not there gives the first entry, hs_div, and
// no error.
const QorRegDescription &field(const char *name) {
    for (const QorRegDescription *d = si570regs_map; d->name; ++d)
        if (std::string_view(d->name) == name) return *d;
    return si570regs_map[0];
}

const int hs_divs[] = {4, 5, 6, 7, 9, 11};
constexpr double kDcoLow = 4.85e9, kDcoHigh = 5.67e9;
constexpr double kFracScale = 268435456.0; // 2^28
// The reset takes the device under a millisecond; a second without it finishing means it is
// not there or not answering.
constexpr int kResetPolls = 20;

// A base below 256 is a short address, expanded through interface 1. The set, get and dump calls
// do this themselves, while reset, read and write pass their base on unchanged.
uint32_t full_base(uint32_t base) {
    return base < 256 ? qor::regs::interface_register(1, base) : base;
}

struct Choice {
    int d = 0, n = 0;
    double dco = 0;
};

// The lowest DCO frequency in range over the HS dividers and the N1 values (1 or even), ties
// to the smaller N1; d is 0 when none is in range.
Choice choose(double target, bool report) {
    Choice best;
    for (int d : hs_divs)
        for (int n = 1; n <= 128; ++n) {
            if (n != 1 && n % 2) continue;
            double dco = d * target * n;
            if (dco < kDcoLow || dco > kDcoHigh) continue;
            // The HS dividers are tried in rising order, so a tie found later can have the smaller
            // N1 and must replace the earlier choice. For 125 MHz, 4 x 10 is found first at 5.0
            // GHz, then 5 x 8 gives the same 5.0 GHz with N1 = 8 and wins.
            bool better = best.d == 0 || dco < best.dco || (dco == best.dco && n < best.n);
            if (report)
                qor_msg(QOR_MSG_LIB_INFO, "%s fosc = %10f n1 = %d hdiv = %d\n",
                        better ? "Selected" : "Rejected", dco, n, d);
            if (better) best = {d, n, dco};
        }
    return best;
}

double fxtal_from_factory(const QorSi570Regs *regs, double nominal) {
    return qor_si570_fxtal(regs, nominal);
}

} // namespace

extern "C" double qor_si570_rfreq(uint32_t rfreq_int, uint32_t rfreq_frac) {
    return rfreq_int + rfreq_frac / kFracScale;
}

// The output times both dividers is the DCO, and dividing by RFREQ leaves the crystal. With fout
// 156.25 MHz, n1 7, hs_div 0 and RFREQ 43.75 that is 5.0 GHz / 43.75, about 114.286 MHz. A zero
// RFREQ gives 0, which the compute step treats as a failure.
extern "C" double qor_si570_fxtal(const QorSi570Regs *regs, double fout) {
    double rfreq = qor_si570_rfreq(regs->rfreq_int, regs->rfreq_frac);
    return rfreq == 0 ? 0 : fout * (regs->n1 + 1) * (regs->hs_div + 4) / rfreq;
}

extern "C" double qor_si570_current_freq(const QorSi570Regs *regs, double fxtal) {
    return fxtal * qor_si570_rfreq(regs->rfreq_int, regs->rfreq_frac) /
           ((regs->hs_div + 4) * (regs->n1 + 1));
}

extern "C" void qor_si570_print(const QorSi570Regs *regs, double f) {
    double rfreq = qor_si570_rfreq(regs->rfreq_int, regs->rfreq_frac);
    std::printf("n1       = %d\nhs_div    = %d\nrfreq_int = %d\nfraction  = %08x\nrfreq   = %f\n",
                regs->n1, regs->hs_div, regs->rfreq_int, static_cast<uint32_t>(regs->rfreq_frac),
                rfreq);
    std::printf("\nF1 = %f\n", (regs->n1 + 1) * (regs->hs_div + 4) * f / rfreq);
}

// On entry regs holds the factory values and on success the new ones, so the crystal has to be
// worked out before any field is overwritten. A failure returns 0 and leaves regs as it was.
// Success returns the requested target, not a frequency recalculated from the rounded RFREQ.
extern "C" double qor_vco_si570_compute(QorSi570Regs *regs, double nominal, double target) {
    if (!regs) return 0;
    double fxtal = fxtal_from_factory(regs, nominal);
    Choice c = choose(target, true);
    if (c.d == 0 || fxtal <= 0) {
        qor_msg(QOR_MSG_LIB_ERROR,
                "qor_vco_si570_compute: no divider puts %f Hz in the oscillator's range\n", target);
        return 0;
    }
    double rfreq = c.dco / fxtal;
    qor_msg(QOR_MSG_LIB_INFO, "new rfreq %f\n", rfreq);
    double whole = std::floor(rfreq);
    regs->hs_div = c.d - 4;
    regs->n1 = c.n - 1;
    regs->rfreq_int = static_cast<int32_t>(whole);
    // The cast drops what is left below 1/2^28. An RFREQ of 43.75 is stored as 43 and 0.75 x 2^28
    // = 201326592.
    regs->rfreq_frac = static_cast<int32_t>((rfreq - whole) * kFracScale);
    return target;
}

extern "C" int qor_si570_reset(QorDev *dev, uint32_t base, int device) {
    if (qor_set_two_wire_value(dev, &field("reset"), base, device, 1) < 0) return -1;
    // The chip clears the reset bit itself; 20 polls 50 ms apart make up the one-second limit, and
    // a failed register read ends the wait at once.
    for (int polls = 0; polls < kResetPolls; ++polls) {
        int status = qor_serial_dev_reg_read(dev, base, device, field("reset").reg);
        if (status < 0) return -1;
        if (!(status >> field("reset").lsb & 1)) {
            qor_msleep(100);
            return 0;
        }
        qor_msleep(50);
    }
    qor_msg(QOR_MSG_LIB_ERROR, "qor_si570_reset: the device at %08x did not finish its reset\n",
            base);
    return -1;
}

extern "C" int qor_si570_read_values(QorDev *dev, uint32_t base, int device, QorSi570Regs *regs) {
    if (!regs) return -1;
    regs->hs_div =
        static_cast<int32_t>(qor_get_two_wire_value(dev, &field("hs_div"), base, device));
    regs->n1 = static_cast<int32_t>(qor_get_two_wire_value(dev, &field("n1"), base, device));
    regs->rfreq_int =
        static_cast<int32_t>(qor_get_two_wire_value(dev, &field("rfreq_int"), base, device));
    regs->rfreq_frac =
        static_cast<int32_t>(qor_get_two_wire_value(dev, &field("rfreq_frac"), base, device));
    return 0;
}

extern "C" int qor_si570_write_values(QorDev *dev, uint32_t base, int device,
                                      const QorSi570Regs *regs) {
    if (!regs) return -1;
    struct Step {
        const char *name;
        uint32_t value;
    };
    // The freeze has to come before the dividers and RFREQ, or the output would pass through
    // mixtures of old and new values. newfreq comes last, when all the fields are in place and the
    // freeze is lifted.
    const Step steps[] = {{"freeze", 1},
                          {"hs_div", static_cast<uint32_t>(regs->hs_div)},
                          {"n1", static_cast<uint32_t>(regs->n1)},
                          {"rfreq_int", static_cast<uint32_t>(regs->rfreq_int)},
                          {"rfreq_frac", static_cast<uint32_t>(regs->rfreq_frac)},
                          {"freeze", 0},
                          {"newfreq", 1}};
    for (const Step &s : steps)
        if (qor_set_two_wire_value(dev, &field(s.name), base, device, s.value) < 0) return -1;
    return 0;
}

extern "C" int qor_si570_set_clock(QorDev *dev, uint32_t base, int device, QorSi570Regs *regs,
                                   double nominal, double target) {
    QorSi570Regs own{};
    QorSi570Regs *r = regs ? regs : &own;
    // Refuse before touching the chip, so that a bad target leaves the clock running.
    if (choose(target, false).d == 0) {
        qor_msg(QOR_MSG_LIB_ERROR,
                "qor_si570_set_clock: %f Hz is outside what the oscillator can make\n", target);
        return -1;
    }
    uint32_t b = full_base(base);
    if (qor_si570_reset(dev, b, device) < 0 || qor_si570_read_values(dev, b, device, r) < 0)
        return -1;
    if (qor_vco_si570_compute(r, nominal, target) == 0) return -1;
    return qor_si570_write_values(dev, b, device, r);
}

extern "C" double qor_si570_get_clock(QorDev *dev, uint32_t base, int device, QorSi570Regs *regs,
                                      double nominal) {
    QorSi570Regs own{};
    QorSi570Regs *current = regs ? regs : &own;
    QorSi570Regs factory{};
    uint32_t b = full_base(base);
    // The order matters: the current values must be saved before the reset replaces them, and the
    // factory values read before the current ones go back. The output therefore runs at the
    // factory frequency for a while, even though the caller just wants a reading.
    if (qor_si570_read_values(dev, b, device, current) < 0 || qor_si570_reset(dev, b, device) < 0 ||
        qor_si570_read_values(dev, b, device, &factory) < 0 ||
        qor_si570_write_values(dev, b, device, current) < 0)
        return 0;
    return qor_si570_current_freq(current, fxtal_from_factory(&factory, nominal));
}

extern "C" int qor_si570_dump(QorDev *dev, uint32_t base, int device) {
    uint32_t b = full_base(base);
    if (qor_two_wire_reg_dump_raw(dev, si570regs_map, b, device) < 0) return -1;
    return qor_two_wire_reg_dump(dev, si570regs_map, b, device);
}

extern "C" int qor_set_out_clk_si570(QorDev *, QorSi570Regs *) { return 0; }
