// The simulator's switches, run control and what it reports about itself: frame timing, gaps
// and the printed state of the timing generator.

#include <cstdio>

#include "board/cl_simulator_internal.h"

namespace {

using namespace qor::clsim;

// Signed, so that a difference of two registers, as in the gap functions, can go below zero
// instead of wrapping.
int reg(DaxDev *dev, uint32_t desc) { return static_cast<int>(qor_reg_read(dev, desc)); }

const char *on_off(int value, int mask) { return (value & mask) ? "enabled" : "off"; }

// The clock comes from the dependent record, not from the hardware. 0 means that it is not known,
// and callers test for that before they divide by it.
double pixel_clock(DaxDev *dev) { return dev->dd_p ? dev->dd_p->cls.pixel_clock : 0.0; }

void print_cfga(int a) {
    std::printf("CfgA:\n");
    std::printf("\tlinescan:   %s\n", on_off(a, kLinescan));
    std::printf("\tlvcont  :   %s\n", on_off(a, kLvcont));
    std::printf("\trven    :   %s\n", on_off(a, kRven));
    std::printf("\tuartloop:   %s\n", on_off(a, kUartloop));
    std::printf("\tsmallok :   %s\n", on_off(a, kSmallok));
    std::printf("\tintlven :   %s\n", on_off(a, kIntlven));
    std::printf("\tfirstfc :   %s\n", on_off(a, kFirstfc));
    std::printf("\tdatacnt :   %s\n", on_off(a, kDatacnt));
}

// CfgB packs two numbers: everything from bit 4 up is dvskip and the low two bits are dvmode, so
// 0x32 prints as 3 and 2. CfgC holds only switches.
void print_cfgb_cfgc(int b, int c) {
    std::printf("CfgB:\n");
    std::printf("\tdvskip  :   %d\n", b >> 4);
    std::printf("\tdvmode  :   %d\n", b & 3);
    std::printf("CfgC:\n");
    std::printf("\tled     :   %s\n", on_off(c, kLed));
    std::printf("\ttrigsrc :   %s\n", on_off(c, kTrigsrc));
    std::printf("\ttrigpol :   %s\n", on_off(c, kTrigpol));
    std::printf("\ttrigfram:   %s\n", on_off(c, kTrigframe));
    std::printf("\ttrigline:   %s\n", on_off(c, kTrigline));
}

void print_interleave(DaxDev *dev) {
    // The two tables are paired by index, so both must list the taps in the same order.
    const uint32_t starts[] = {kClsimTap0Start, kClsimTap1Start, kClsimTap2Start, kClsimTap3Start};
    const uint32_t deltas[] = {kClsimTap0Delta, kClsimTap1Delta, kClsimTap2Delta, kClsimTap3Delta};
    std::printf("\nInterleave\n");
    for (int t = 0; t < 4; ++t)
        std::printf("Tap %d : Start %4d Delta %4d\n", t, reg(dev, starts[t]), reg(dev, deltas[t]));
}

void print_timing(DaxDev *dev) {
    double mhz = pixel_clock(dev);
    if (mhz == 0) return;
    // MHz times 1000 is clocks per millisecond, so the times come out in milliseconds: a count of
    // 2000 at 40 MHz is 2000 / 40000 = 0.05 ms a line, and 1000 such lines make a 50 ms frame, or
    // 20 fps.
    double line = reg(dev, kClsimHcntMax) / (mhz * 1000);
    double frame = reg(dev, kClsimVcntMax) * line;
    std::printf("\npixel_clock        : %10.4f MHz\n", mhz);
    std::printf("Line time          : %10.4f msecs\n", line);
    std::printf("Active Frame time  : %10.4f msecs\n", reg(dev, kClsimVactv) * line);
    std::printf("Frame time         : %10.4f msecs\n", frame);
    // The frame time is 0 when either counter reads 0, and then there is no rate to print.
    if (frame != 0) std::printf("Frame Rate         : %10.4f fps\n", 1000 / frame);
}

} // namespace

extern "C" {

// Changes only the bits in the mask and leaves the register's other switches as they were; any
// nonzero `on` sets them. Returns what the register helper gives back, or -1 without a device.
int dax_cls_set_cfg_bit(DaxDev *dev, uint32_t reg_desc, int mask, int on) {
    if (!dev) return -1;
    uint32_t bits = static_cast<uint32_t>(mask);
    uint32_t value = on ? qor_reg_or(dev, reg_desc, bits) : qor_reg_and(dev, reg_desc, ~bits);
    return static_cast<int>(value);
}

// The CfgA switches differ only in their mask; the null check and the result come from
// dax_cls_set_cfg_bit.
int dax_cls_set_linescan(DaxDev *dev, int on) {
    return dax_cls_set_cfg_bit(dev, kClsimCfgA, kLinescan, on);
}
int dax_cls_set_lvcont(DaxDev *dev, int on) {
    return dax_cls_set_cfg_bit(dev, kClsimCfgA, kLvcont, on);
}
int dax_cls_set_rven(DaxDev *dev, int on) {
    return dax_cls_set_cfg_bit(dev, kClsimCfgA, kRven, on);
}
int dax_cls_set_uartloop(DaxDev *dev, int on) {
    return dax_cls_set_cfg_bit(dev, kClsimCfgA, kUartloop, on);
}
int dax_cls_set_smallok(DaxDev *dev, int on) {
    return dax_cls_set_cfg_bit(dev, kClsimCfgA, kSmallok, on);
}
int dax_cls_set_intlven(DaxDev *dev, int on) {
    return dax_cls_set_cfg_bit(dev, kClsimCfgA, kIntlven, on);
}
int dax_cls_set_firstfc(DaxDev *dev, int on) {
    return dax_cls_set_cfg_bit(dev, kClsimCfgA, kFirstfc, on);
}
int dax_cls_set_datacnt(DaxDev *dev, int on) {
    return dax_cls_set_cfg_bit(dev, kClsimCfgA, kDatacnt, on);
}
// From here on the switches are in CfgC, so they must be paired with the CfgC masks: 0x80 is the
// led here but linescan in CfgA.
int dax_cls_set_led(DaxDev *dev, int on) { return dax_cls_set_cfg_bit(dev, kClsimCfgC, kLed, on); }
int dax_cls_set_trigsrc(DaxDev *dev, int on) {
    return dax_cls_set_cfg_bit(dev, kClsimCfgC, kTrigsrc, on);
}
int dax_cls_set_trigpol(DaxDev *dev, int on) {
    return dax_cls_set_cfg_bit(dev, kClsimCfgC, kTrigpol, on);
}
int dax_cls_set_trigframe(DaxDev *dev, int on) {
    return dax_cls_set_cfg_bit(dev, kClsimCfgC, kTrigframe, on);
}
int dax_cls_set_trigline(DaxDev *dev, int on) {
    return dax_cls_set_cfg_bit(dev, kClsimCfgC, kTrigline, on);
}

// Writes the whole of DAX_CFG, as stopping does, so no other bit of that register survives either
// call.
void dax_cls_sim_start(DaxDev *dev) {
    if (dev) qor_reg_write(dev, DAX_CFG, kGeneratorRun);
}

void dax_cls_sim_stop(DaxDev *dev) {
    if (dev) qor_reg_write(dev, DAX_CFG, kGeneratorStop);
}

// The resets come first, then both directions are enabled with byte swapping off, and reading is
// started last, on a port that is already set up.
void dax_cls_init_serial(DaxDev *dev) {
    if (!dev) return;
    dax_reset_serial(dev);
    qor_reg_write(dev, kDaxCmd, kDaxCmdResetInterface);
    qor_reg_write(dev, kSerialDataCntl, kSerialEnRx | kSerialEnTx);
    qor_reg_write(dev, kByteSwap, 0);
    dax_serial_read_enable(dev);
}

double dax_cls_frame_time(DaxDev *dev) {
    if (!dev) return 0;
    double mhz = pixel_clock(dev);
    if (mhz == 0) return 0;
    // The cast makes the product a double before it is formed; with counts of up to 2^16 clocks
    // and 2^24 lines it would not fit an int.
    return static_cast<double>(reg(dev, kClsimHcntMax)) * reg(dev, kClsimVcntMax) / (mhz * 1000);
}

int dax_cls_get_vgap(DaxDev *dev) {
    if (!dev) return 0;
    // Both registers hold one less than their count, so the offsets cancel: 1099 and 999 stand for
    // 1100 and 1000 lines, a gap of 100.
    return reg(dev, kClsimVcntMax) - reg(dev, kClsimVactv);
}

int dax_cls_get_hgap(DaxDev *dev) {
    if (!dev || !dev->dd_p) return 0;
    const Dependent &dd = *dev->dd_p;
    // With bit 0 of cl_cfg set, or more than 8 bits a pixel, a clock is counted as one pixel.
    // Otherwise it carries one pixel per tap, and register_taps gives at least 1, so the division
    // below is valid.
    int taps = ((dd.cl_cfg & 1) || dd.depth > 8) ? 1 : register_taps(dev);
    // The + 1 turns the register into a count of clocks: 1099 with a width of 2048 on 2 taps
    // leaves 1100 - 1024 = 76 blank clocks.
    return reg(dev, kClsimHcntMax) - dd.width / taps + 1;
}

void dax_cls_dump_geometry(DaxDev *dev) {
    if (!dev) return;
    std::printf("\nFillA   :  0x%x\n", reg(dev, kClsimFillA));
    std::printf("FillB   :  0x%x\n\n", reg(dev, kClsimFillB));
    // The three counters are shown as counts, one more than the register holds; the start and end
    // positions below are shown as read.
    std::printf("Hcntmax :  %d clocks\n", reg(dev, kClsimHcntMax) + 1);
    std::printf("Vactv   :  %d lines\n", reg(dev, kClsimVactv) + 1);
    std::printf("Vcntmax :  %d lines\n", reg(dev, kClsimVcntMax) + 1);
    std::printf("Hfvstart:  %d\n", reg(dev, kClsimHfvStart));
    std::printf("Hfvend  :  %d\n", reg(dev, kClsimHfvEnd));
    std::printf("Hlvstart:  %d\n", reg(dev, kClsimHlvStart));
    std::printf("Hlvend  :  %d\n", reg(dev, kClsimHlvEnd));
    std::printf("Hrvstart:  %d\n", reg(dev, kClsimHrvStart));
    std::printf("Hrvend  :  %d\n", reg(dev, kClsimHrvEnd));
    std::printf("hblank    :  %d\n", dax_cls_get_hgap(dev));
    std::printf("vblank    :  %d\n", dax_cls_get_vgap(dev));
}

void dax_cls_dump_state(DaxDev *dev) {
    if (!dev) return;
    std::printf("Taps:   %d\n", register_taps(dev));
    // CfgA is read once, so the printed flags and the choice to print the interleave table rest on
    // the same value.
    int a = reg(dev, kClsimCfgA);
    print_cfga(a);
    print_cfgb_cfgc(reg(dev, kClsimCfgB), reg(dev, kClsimCfgC));
    dax_cls_dump_geometry(dev);
    if (a & kIntlven) print_interleave(dev);
    print_timing(dev);
    std::fflush(stdout);
}

} // extern "C"
