// Changing the channel's geometry: the image size and depth in the record, the data path the
// Camera Link interface expects for the depth, and the sizes and ring that follow from them.
// Every change ends in dax_update_size, which stores the record and re-makes an existing ring
// at the new size, discarding whatever images it held: callers change geometry while no
// acquisition runs.

#include "camera/geometry.h"

namespace {

using qor::regs::kClDataPath;

// The data path says how many taps deliver each clock (high nibble, less one) and how many bits
// each pixel has (low nibble, less one). Colour and 32-bit cameras use the 8-bit code, since
// each colour or byte lane arrives as a pixel of its own.
constexpr int kNoCode = -1;
constexpr int kTapsMask = 0xF0;
constexpr int kSecondTap = 0x10;

int depth_code(int depth) {
    if (depth >= 8 && depth <= 16) return depth - 1;
    if (depth == 24 || depth == 32) return 7;
    if (depth == 30) return 9;
    return kNoCode;
}

int depth_extdepth_code(int depth, int extdepth) {
    if (depth == 10 && extdepth == 80) return 0x79;
    if (depth == 24) return extdepth == 24 ? 0x27 : 7;
    return depth_code(depth);
}

// A dual-channel camera delivers two taps even when its depth code names one.
void write_data_path(DaxDev *dev, int code) {
    Dependent &dd = *dev->dd_p;
    if (code == kNoCode) return;
    if (dd.dual_channel != 0 && (code & kTapsMask) == 0) code += kSecondTap;
    dd.cl_data_path = code;
    qor_reg_write(dev, kClDataPath, static_cast<uint32_t>(code));
}

} // namespace

extern "C" {

int dax_update_size(DaxDev *dev) {
    if (!dev || !dev->dd_p) return -1;
    qor_msg(QOR_MSG_CAM_DEBUG, "update_size\n");
    Dependent &dd = *dev->dd_p;
    dd.imagesize = static_cast<int>(static_cast<int64_t>(dd.height) * dax_get_pitch(dev));
    int status = qor_set_dependent(dev, dev->dd_p);
    if (dev->ring_buffer_numbufs != 0)
        dax_multibuf(dev, static_cast<int>(dev->ring_buffer_numbufs));
    if (dd.swinterlace != 0) dax_alloc_tmpbuf(dev);
    return status;
}

int dax_setsize(DaxDev *dev, int width, int height) {
    if (!dev || !dev->dd_p) return -1;
    Dependent &dd = *dev->dd_p;
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_setsize(%d, %d)\n", width, height);
    dd.width = width;
    dd.height = height;
    dax::set_window(dev, dd.hskip, width, dd.vskip, height, false);
    return dax_update_size(dev);
}

int dax_set_width(DaxDev *dev, int width) {
    if (!dev || !dev->dd_p) return -1;
    Dependent &dd = *dev->dd_p;
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_set_width(%d)\n", width);
    dd.width = width;
    dax::set_window(dev, dd.hskip, width, dd.vskip, dd.height, true);
    return dax_update_size(dev);
}

int dax_set_height(DaxDev *dev, int height) {
    if (!dev || !dev->dd_p) return -1;
    Dependent &dd = *dev->dd_p;
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_set_height(%d)\n", height);
    dd.height = height;
    dax::set_window(dev, dd.hskip, dd.width, dd.vskip, height, true);
    return dax_update_size(dev);
}

int dax_set_depth(DaxDev *dev, int depth) {
    if (!dev || !dev->dd_p) return -1;
    dev->dd_p->depth = depth;
    if (dax_is_cameralink(dev)) write_data_path(dev, depth_code(depth));
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_set_depth(%d)\n", depth);
    return dax_update_size(dev);
}

int dax_set_depth_extdepth_dpath(DaxDev *dev, int depth, int extdepth, int dpath) {
    if (!dev || !dev->dd_p) return -1;
    Dependent &dd = *dev->dd_p;
    dd.depth = depth;
    dd.extdepth = extdepth;
    if (dax_is_cameralink(dev)) {
        if (dpath != 0) {
            dd.cl_data_path = dpath;
            qor_reg_write(dev, kClDataPath, static_cast<uint32_t>(dpath));
        } else {
            write_data_path(dev, depth_extdepth_code(depth, extdepth));
        }
    }
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_set_depth_extdepth_dpath(%d, %d, %02x (%02x))\n", depth,
            extdepth, dpath, dd.cl_data_path);
    return dax_update_size(dev);
}

int dax_set_depth_extdepth(DaxDev *dev, int depth, int extdepth) {
    return dax_set_depth_extdepth_dpath(dev, depth, extdepth, 0);
}

int dax_set_extdepth(DaxDev *dev, int extdepth) {
    if (!dev || !dev->dd_p) return -1;
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_set_extdepth(%d)\n", extdepth);
    dev->dd_p->extdepth = extdepth;
    return qor_set_dependent(dev, dev->dd_p);
}

int dax_set_cam_width(DaxDev *dev, int width) {
    if (!dev || !dev->dd_p) return -1;
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_set_cam_width(%d)\n", width);
    dev->dd_p->cam_width = width;
    return qor_set_dependent(dev, dev->dd_p);
}

int dax_set_cam_height(DaxDev *dev, int height) {
    if (!dev || !dev->dd_p) return -1;
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_set_cam_height(%d)\n", height);
    dev->dd_p->cam_height = height;
    return qor_set_dependent(dev, dev->dd_p);
}

} // extern "C"
