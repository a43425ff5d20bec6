// The region of interest: the window of the camera frame that the interface passes on, in the
// board's window registers and in the record, and the switch that makes the image size follow
// the window (enabled) or the whole camera frame (disabled).
//
// The window registers always hold the last window written, enabled or not. On Camera Link
// boards the interface counts the window in groups of one pixel per tap, so a window is
// rounded down to whole tap groups before it is written, and the record keeps the rounded
// window: what the board really crops.

#include "camera/geometry.h"

namespace {

using namespace qor::regs;

// Interface revisions 2 to 32 have the window registers; 0 is unknown and 1 predates them.
constexpr int kFirstWindowRevision = 2;
constexpr int kLastWindowRevision = 32;

bool has_window_registers(const Dependent &dd) {
    return dd.xilinx_rev >= kFirstWindowRevision && dd.xilinx_rev <= kLastWindowRevision;
}

struct Window {
    int hskip, hactv, vskip, vactv;
};

// Off the Camera Link path the window must lie inside the camera frame (a frame size of 0 is
// unknown and lets any window through).
bool fits_frame(const Dependent &dd, const Window &w) {
    if ((dd.cam_width != 0 && w.hskip + w.hactv > dd.cam_width) || w.hskip + w.hactv <= 0) {
        qor_msg(QOR_MSG_CAM_DEBUG, "ROI: horiz. skip/actv out of range error\n");
        return false;
    }
    if ((dd.cam_height != 0 && w.vskip + w.vactv > dd.cam_height) || w.vskip + w.vactv <= 0) {
        qor_msg(QOR_MSG_CAM_DEBUG, "ROI: vert. skip/actv out of range error\n");
        return false;
    }
    return true;
}

void write_reg(DaxDev *dev, uint32_t desc, int value) {
    qor_reg_write(dev, desc, static_cast<uint32_t>(value));
}

// A tap count of 0 (not known) leaves that direction unwritten and unrounded.
void write_in_taps(DaxDev *dev, uint32_t skip_reg, uint32_t actv_reg, int taps, int &skip,
                   int &actv) {
    if (taps <= 0) return;
    skip = skip / taps * taps;
    actv = actv / taps * taps;
    write_reg(dev, skip_reg, skip / taps);
    write_reg(dev, actv_reg, actv / taps - 1);
}

// A dual-channel camera sends two lines at once, so the interface counts lines in pairs.
void write_dual_channel(DaxDev *dev, Window &w) {
    w.vskip = w.vskip / 2 * 2;
    w.vactv = w.vactv / 2 * 2;
    write_reg(dev, kVskip, w.vskip / 2);
    write_reg(dev, kHskip, w.hskip);
    write_reg(dev, kVactv, w.vactv / 2 - 1);
    write_reg(dev, kHactv, w.hactv - 1);
}

void write_window(DaxDev *dev, Window &w) {
    const Dependent &dd = *dev->dd_p;
    if (dax_is_cameralink(dev)) {
        write_in_taps(dev, kHskip, kHactv, dd.htaps, w.hskip, w.hactv);
        write_in_taps(dev, kVskip, kVactv, dd.vtaps, w.vskip, w.vactv);
    } else if (dd.dual_channel != 0) {
        write_dual_channel(dev, w);
    } else {
        write_reg(dev, kHskip, w.hskip);
        write_reg(dev, kVskip, w.vskip);
        write_reg(dev, kHactv, w.hactv - 1);
        write_reg(dev, kVactv, w.vactv - 1);
    }
}

// The image takes the size of the window, which is written again as the new image size.
void size_to_window(DaxDev *dev) {
    Dependent &dd = *dev->dd_p;
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_setsize(%d, %d)\n", dd.hactv, dd.vactv);
    dd.width = dd.hactv;
    dd.height = dd.vactv;
    dax::set_window(dev, dd.hskip, dd.hactv, dd.vskip, dd.vactv, false);
    dax_update_size(dev);
}

int enable_cameralink(DaxDev *dev, int enable) {
    if (enable)
        qor_reg_and(dev, kClCfg, ~kClCfgRoiDisable);
    else
        qor_reg_or(dev, kClCfg, kClCfgRoiDisable);
    return 0;
}

int enable_roictl(DaxDev *dev, int enable) {
    if (!has_window_registers(*dev->dd_p)) {
        qor_msg(QOR_MSG_CAM_DEBUG, "dax_enable_roi(): can't enable, N/A this xilinx (%x)\n",
                dev->dd_p->xilinx_rev);
        return -1;
    }
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_enable_roi(%d): %sabling\n", enable, enable ? "EN" : "DIS");
    uint32_t roictl = qor_reg_read(dev, kRoiCtl);
    qor_reg_write(dev, kRoiCtl, enable ? roictl | kRoiCtlRoiEnable : roictl & ~kRoiCtlRoiEnable);
    return 0;
}

} // namespace

namespace dax {

int set_window(DaxDev *dev, int hskip, int hactv, int vskip, int vactv, bool apply_to_size) {
    Dependent &dd = *dev->dd_p;
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_set_roi(hskip %d hactv %d vskip %d vactv %d)\n", hskip, hactv,
            vskip, vactv);
    if (!has_window_registers(dd)) {
        qor_msg(QOR_MSG_CAM_DEBUG, "dax_set_roi(): WARNING: can't enable, N/A this xilinx (%x)\n",
                dd.xilinx_rev);
        return -1;
    }
    dax_get_cam_width(dev);
    dax_get_cam_height(dev);
    Window w{hskip, hactv, vskip, vactv};
    if (!dax_is_cameralink(dev) && !fits_frame(dd, w)) return -1;
    write_window(dev, w);
    dd.hskip = w.hskip;
    dd.hactv = w.hactv;
    dd.vskip = w.vskip;
    dd.vactv = w.vactv;
    if (apply_to_size && dd.roi_enabled != 0) size_to_window(dev);
    qor_set_dependent(dev, dev->dd_p);
    return 0;
}

} // namespace dax

extern "C" {

int dax_set_roi(DaxDev *dev, int hskip, int hactv, int vskip, int vactv) {
    if (!dev || !dev->dd_p) return -1;
    return dax::set_window(dev, hskip, hactv, vskip, vactv, true);
}

int dax_enable_roi(DaxDev *dev, int enable) {
    if (!dev || !dev->dd_p) return -1;
    Dependent &dd = *dev->dd_p;
    bool cameralink = dax_is_cameralink(dev);
    int rc = cameralink ? enable_cameralink(dev, enable) : enable_roictl(dev, enable);
    if (rc != 0) return rc;
    int width = enable ? dd.hactv : dd.cam_width;
    int height = enable ? dd.vactv : dd.cam_height;
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_setsize(%d, %d)\n", width, height);
    dd.width = width;
    dd.height = height;
    dax::set_window(dev, dd.hskip, width, dd.vskip, height, false);
    // Switched before the size update stores the record, so that the driver's copy says
    // whether the image follows the window.
    dd.roi_enabled = enable;
    dax_update_size(dev);
    return 0;
}

int dax_get_roi_enabled(DaxDev *dev) {
    Dependent &dd = *dev->dd_p;
    if (dax_is_cameralink(dev))
        dd.roi_enabled = (qor_reg_read(dev, kClCfg) & kClCfgRoiDisable) == 0;
    else
        dd.roi_enabled = (qor_reg_read(dev, kRoiCtl) & kRoiCtlRoiEnable) != 0;
    return dd.roi_enabled;
}

int dax_auto_set_roi(DaxDev *dev) {
    if (!dev || !dev->dd_p) return -1;
    Dependent &dd = *dev->dd_p;
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_auto_set_roi()\n");
    int rc = dax::set_window(dev, 0, dd.width, 0, dd.height, true);
    if (rc != 0) return rc;
    if (dax_is_cameralink(dev)) size_to_window(dev);
    return dax_enable_roi(dev, 1);
}

int dax_cl_set_base_channels(DaxDev *dev, int htaps, int vtaps) {
    if (!dev || !dev->dd_p) return -1;
    Dependent &dd = *dev->dd_p;
    int taps = htaps > vtaps ? htaps : vtaps;
    int code = (taps * 16 - 16) | (dd.depth - 1);
    dd.cl_data_path = code;
    dd.htaps = htaps;
    dd.vtaps = vtaps;
    qor_reg_write(dev, kClDataPath, static_cast<uint32_t>(code));
    qor_set_dependent(dev, dev->dd_p);
    return dax::set_window(dev, dd.hskip, dd.hactv, dd.vskip, dd.vactv, true);
}

// A line-scan camera exposes only the pixels of the horizontal window.
int dax_dalsa_ls_set_expose(DaxDev *dev, int hskip, int hactv) {
    if (!dev || !dev->dd_p) return -1;
    Dependent &dd = *dev->dd_p;
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_dalsa_ls_set_expose(hskip %d hactv %d)\n", hskip, hactv);
    if (!has_window_registers(dd)) {
        qor_msg(QOR_MSG_CAM_DEBUG,
                "dax_dalsa_ls_set_expose(): WARNING: can't enable, N/A this xilinx (%x)\n",
                dd.xilinx_rev);
        return -1;
    }
    qor_reg_write(dev, kHskip, static_cast<uint32_t>(hskip));
    qor_reg_write(dev, kHactv, static_cast<uint32_t>(hactv - 1));
    dd.hactv = hactv;
    dd.hskip = hskip;
    qor_set_dependent(dev, dev->dd_p);
    dax_enable_roi(dev, 1);
    return 0;
}

} // extern "C"
