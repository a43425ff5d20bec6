// Programming the Camera Link simulator's timing generator from the channel's record: the
// line and frame counters, the valid windows, the switches and fills, and the taps. Every
// geometry change is written back to the record and stored in the driver, so the next program
// to open the channel sees the size of the camera the board now simulates.
//
// The generator is held (DAX_CFG 8) while its counters change and runs again once the frame
// geometry is whole. A counter the hardware cannot hold is refused before anything is written:
// a wrapped counter would make the board emit a frame of some other size without a word.

#include <cstdio>

#include "board/cl_simulator_internal.h"

namespace qor::clsim {

int register_taps(DaxDev *dev) {
    return static_cast<int>(qor_reg_read(dev, kClDataPath) >> kClDataPathTapsShift & 0xF) + 1;
}

void update_imagesize(DaxDev *dev) {
    dev->dd_p->imagesize = dev->dd_p->height * dax_get_pitch(dev);
}

} // namespace qor::clsim

namespace {

using namespace qor::clsim;

constexpr float kDefaultPixelClock = 20.0f;
constexpr uint16_t kDefaultHblank = 300;
constexpr uint32_t kDefaultVblank = 400;

bool has_record(DaxDev *dev) { return dev && dev->dd_p; }

int per_tap(int width, int taps) { return width / (taps ? taps : 1); }

void write(DaxDev *dev, uint32_t reg, long value) {
    qor_reg_write(dev, reg, static_cast<uint32_t>(value));
}

bool line_fits(const char *who, long clocks) {
    if (clocks >= 1 && clocks <= kMaxLineClocks) return true;
    qor_msg(QOR_MSG_CAM_ERROR, "%s: a line of %ld clocks cannot be programmed (1 to %ld)\n", who,
            clocks, kMaxLineClocks);
    return false;
}

bool frame_fits(const char *who, long active, long lines) {
    if (active >= 1 && active <= kMaxActiveLines && lines >= active && lines <= kMaxFrameLines)
        return true;
    qor_msg(QOR_MSG_CAM_ERROR,
            "%s: a frame of %ld lines with %ld active cannot be programmed (1 to %ld active, "
            "up to %ld in all)\n",
            who, lines, active, kMaxActiveLines, kMaxFrameLines);
    return false;
}

// A valid window's end of 0 means one line's worth of pixels after its start.
void write_window(DaxDev *dev, uint32_t start_reg, uint32_t end_reg, int start, int end, int p) {
    write(dev, start_reg, start);
    write(dev, end_reg, end ? end : start + p);
}

void copy_flags(DaxDev *dev) {
    const ClSimCfgBits &f = dev->dd_p->cls.flags.Cfg;
    dax_cls_set_linescan(dev, f.linescan);
    dax_cls_set_lvcont(dev, f.lvcont);
    dax_cls_set_rven(dev, f.rven);
    dax_cls_set_uartloop(dev, f.uartloop);
    dax_cls_set_smallok(dev, f.smallok);
    dax_cls_set_intlven(dev, f.intlven);
    dax_cls_set_firstfc(dev, f.firstfc);
    dax_cls_set_datacnt(dev, f.datacnt);
    dax_cls_set_dvalid(dev, f.dvskip, f.dvmode);
    dax_cls_set_led(dev, f.led);
    dax_cls_set_trigsrc(dev, f.trigsrc);
    dax_cls_set_trigpol(dev, f.trigpol);
    dax_cls_set_trigframe(dev, f.trigframe);
    dax_cls_set_trigline(dev, f.trigline);
}

// A 24-bit colour camera sends one pixel a clock; otherwise the record's tap count or, when it
// gives none, the data path's; a data path never set is made from the taps at 8 bits.
void settle_taps(Dependent &dd) {
    if (dd.depth == 24 && dd.extdepth == 24)
        dd.cls.taps = 1;
    else if (dd.cls.taps == 0)
        dd.cls.taps = static_cast<uint8_t>((dd.cl_data_path >> 4 & 0xF) + 1);
    else if (dd.cl_data_path == 0)
        dd.cl_data_path = dd.cls.taps * 16 - 9;
}

void interleave_or_not(DaxDev *dev) {
    const Dependent &dd = *dev->dd_p;
    if (dd.n_intlv_taps != 4) {
        dax_cls_set_intlven(dev, 0);
        return;
    }
    const DaxInterleaveTap *t = dd.intlv_taps;
    dax_cls_setup_interleave(dev, t[0].startx & 0xFFFF, t[0].dx & 0xFFFF, t[1].startx & 0xFFFF,
                             t[1].dx & 0xFFFF, t[2].startx & 0xFFFF, t[2].dx & 0xFFFF,
                             t[3].startx & 0xFFFF, t[3].dx & 0xFFFF);
}

int program_geometry(DaxDev *dev) {
    Dependent &dd = *dev->dd_p;
    if (dax_cls_set_width(dev, dd.width, dd.cls.hblank) < 0) return -1;
    if (dax_cls_set_height(dev, dd.height, static_cast<int>(dd.cls.vblank)) < 0) return -1;
    dax_cls_set_depth(dev, dd.depth);
    dax_set_cam_width(dev, dd.width);
    dax_set_cam_height(dev, dd.height);
    dax_set_baud(dev, dd.serial_baud);
    settle_taps(dd);
    if (dd.cls.hblank == 0 && dd.cls.Hcntmax == 0) dd.cls.hblank = kDefaultHblank;
    if (dd.cls.vblank == 0 && dd.cls.Vcntmax == 0) dd.cls.vblank = kDefaultVblank;
    return dax_cls_set_size(dev, dd.cls.taps, dd.depth, dd.width, dd.height, dd.cls.hblank,
                            dd.cls.Hcntmax, static_cast<int>(dd.cls.vblank),
                            static_cast<int>(dd.cls.Vcntmax));
}

} // namespace

extern "C" {

int dax_cls_set_dep(DaxDev *dev) {
    if (!has_record(dev)) return -1;
    Dependent &dd = *dev->dd_p;
    if (dd.width <= 0 || dd.height <= 0) {
        qor_msg(QOR_MSG_CAM_ERROR,
                "dax_cls_set_dep: the record gives no image size (width %d, height %d)\n", dd.width,
                dd.height);
        return -1;
    }
    qor_startdma_action(dev, 0);
    dax_cls_sim_stop(dev);
    if (dd.cls.pixel_clock == 0) dd.cls.pixel_clock = kDefaultPixelClock;
    if (program_geometry(dev) < 0) return -1;
    dax_cls_set_line_timing(dev, dd.width, dd.cls.taps, dd.cls.Hfvstart, dd.cls.Hfvend,
                            dd.cls.Hlvstart, dd.cls.Hlvend, dd.cls.Hrvstart, dd.cls.Hrvend);
    if (dd.cls.Hrvend != 0 && dax_cls_set_width(dev, dd.cls.Hrvend - dd.cls.Hrvstart, 0) < 0)
        return -1;
    copy_flags(dev);
    dax_cls_set_fill(dev, dd.cls.FillA, dd.cls.FillB);
    write(dev, kClsimExsyncDelay, dd.cls.Exsyncdly);
    interleave_or_not(dev);
    dax_cls_sim_start(dev);
    dax_cls_set_clock(dev, dd.cls.pixel_clock);
    dd.pclock_speed = static_cast<int>(dd.cls.pixel_clock);
    // The clock and its rounded speed are part of what the next program must see.
    qor_set_dependent(dev, &dd);
    return 0;
}

int dax_cls_set_size(DaxDev *dev, int taps, int depth, int width, int height, int hgap, int hcntmax,
                     int vgap, int vcntmax) {
    if (!has_record(dev)) return -1;
    Dependent &dd = *dev->dd_p;
    long line = hgap ? static_cast<long>(hgap) + per_tap(width, taps) : hcntmax;
    long lines = vgap ? static_cast<long>(height) + vgap : vcntmax;
    if (width <= 0 || !line_fits("dax_cls_set_size", line) ||
        !frame_fits("dax_cls_set_size", height, lines))
        return -1;
    if (hgap) dd.cls.hblank = static_cast<uint16_t>(hgap);
    if (vgap) dd.cls.vblank = static_cast<uint32_t>(vgap);
    write(dev, kClsimHcntMax, line - 1);
    write(dev, kClsimVactv, height - 1);
    write(dev, kClsimVcntMax, lines - 1);
    write(dev, kClDataPath, dd.cl_data_path);
    dax_cls_sim_start(dev);
    dd.width = width;
    dd.height = height;
    dd.depth = depth;
    int pitch = dax_get_pitch(dev);
    dd.imagesize = height * pitch;
    qor_set_dependent(dev, &dd);
    return pitch;
}

int dax_cls_set_width(DaxDev *dev, int width, int hgap) {
    if (!has_record(dev)) return -1;
    Dependent &dd = *dev->dd_p;
    int taps = (dd.cl_cfg & 1) ? 1 : register_taps(dev);
    int p = width / taps;
    if (p < 1 || !line_fits("dax_cls_set_width", static_cast<long>(hgap) + p)) return -1;
    write(dev, kClsimHcntMax, static_cast<long>(hgap) + p - 1);
    write_window(dev, kClsimHfvStart, kClsimHfvEnd, 0, p, p);
    write_window(dev, kClsimHlvStart, kClsimHlvEnd, 0, p, p);
    write_window(dev, kClsimHrvStart, kClsimHrvEnd, 0, p, p);
    dd.width = width;
    update_imagesize(dev);
    return qor_set_dependent(dev, &dd) < 0 ? -1 : 0;
}

int dax_cls_set_height(DaxDev *dev, int height, int vgap) {
    if (!has_record(dev)) return -1;
    Dependent &dd = *dev->dd_p;
    long lines = static_cast<long>(height) + vgap;
    if (!frame_fits("dax_cls_set_height", height, lines)) return -1;
    dd.height = height;
    write(dev, kClsimVcntMax, lines - 1);
    update_imagesize(dev);
    return qor_set_dependent(dev, &dd) < 0 ? -1 : 0;
}

// The data path written is the record's own: it carries the tap count in its high nibble,
// which the line timing divides by and which the depth alone cannot give.
int dax_cls_set_depth(DaxDev *dev, int depth) {
    if (!has_record(dev)) return -1;
    Dependent &dd = *dev->dd_p;
    dd.depth = depth;
    bool known = (depth >= 8 && depth <= 16) || depth == 24 || depth == 30 || depth == 32;
    if (known && dax_is_cameralink(dev)) write(dev, kClDataPath, dd.cl_data_path);
    update_imagesize(dev);
    return qor_set_dependent(dev, &dd) < 0 ? -1 : 0;
}

int dax_cls_set_line_timing(DaxDev *dev, int width, int taps, int hfvstart, int hfvend,
                            int hlvstart, int hlvend, int hrvstart, int hrvend) {
    if (!has_record(dev)) return -1;
    int p = per_tap(width, taps);
    write_window(dev, kClsimHfvStart, kClsimHfvEnd, hfvstart, hfvend, p);
    write_window(dev, kClsimHlvStart, kClsimHlvEnd, hlvstart, hlvend, p);
    write_window(dev, kClsimHrvStart, kClsimHrvEnd, hrvstart, hrvend, p);
    dev->dd_p->width = width;
    return 0;
}

int dax_cls_setup_interleave(DaxDev *dev, int s0, int d0, int s1, int d1, int s2, int d2, int s3,
                             int d3) {
    if (!dev) return -1;
    const uint32_t regs[] = {kClsimTap0Start, kClsimTap0Delta, kClsimTap1Start, kClsimTap1Delta,
                             kClsimTap2Start, kClsimTap2Delta, kClsimTap3Start, kClsimTap3Delta};
    const int values[] = {s0, d0, s1, d1, s2, d2, s3, d3};
    for (int i = 0; i < 8; ++i)
        write(dev, regs[i], values[i]);
    return 0;
}

int dax_cls_set_readvalid(DaxDev *dev, int start, int end) {
    if (!dev) return -1;
    write(dev, kClsimHrvStart, start);
    write(dev, kClsimHrvEnd, end);
    return 0;
}

int dax_cls_set_fill(DaxDev *dev, int a, int b) {
    if (!dev) return -1;
    write(dev, kClsimFillA, a);
    write(dev, kClsimFillB, b);
    return 0;
}

int dax_cls_set_dvalid(DaxDev *dev, int skip, int mode) {
    if (!dev) return -1;
    write(dev, kClsimCfgB, (skip << 4) | (mode & 3));
    return 0;
}

int dax_cls_dep_sanity_check(Dependent *) { return 0; }

void setup_cl2_simulator(void) {
    qor_msg(QOR_MSG_LIB_INFO, "STUB setting up camera link simulator...\n");
}

} // extern "C"
