// Initialising a camera channel from a parsed camera file: the record becomes the channel's,
// the camera's FPGA configuration is loaded where the board takes one, and the board and then
// the camera are programmed. Boards whose interface is fixed, or shared between channels, skip
// the load.

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "camera/camera_internal.h"

namespace {

constexpr uint32_t kFoi = 48;
constexpr uint32_t kDummy = 128;
constexpr const char *kNoFileSystem = "_NOFS_";
constexpr size_t kBitdirPrefix = 255; // what of the camera file's directory bitdir takes

// Boards whose interface design is fixed: the camera file's bitfile is not loaded on them.
bool fixed_design(uint32_t id) {
    return id <= 1 || id == 52 || (id >= 56 && id <= 59) || id == 71 || (id >= 144 && id <= 149) ||
           id == 155 || (id >= 157 && id <= 160);
}

bool plausible(const Dependent &dd) {
    auto depth_ok = [](int d) { return d % 2 == 0 && d >= 8 && d <= 32; };
    return dd.camera_class[0] && dd.width != 0 && dd.height != 0 && depth_ok(dd.depth) &&
           depth_ok(dd.extdepth);
}

struct ChannelCloser {
    void operator()(DaxDev *d) const { dax_close(d); }
};

// A fiber-optic camera board loads its design through channel 0; the other channel needs that
// channel set up first.
void check_first_channel(DaxDev *dev) {
    qor_msg(QOR_MSG_LIB_INFO, "channel %d skipping bit load\n", dev->channel_no);
    std::unique_ptr<DaxDev, ChannelCloser> first(dax_open_channel("dax", dev->unit_no, 0));
    if (!first || !first->dd_p || first->dd_p->width == 0 || first->dd_p->height == 0)
        qor_msg(QOR_MSG_ANY_ERROR,
                "channel 0 must be initialised before any other channel of this board\n");
}

// The load step: 0 when nothing was to be loaded or the load succeeded.
int load_step(DaxDev *dev, Dependent &dd, int unit, char *bitdir, const char *cfgfile) {
    if (!dd.rbtfile[0]) {
        qor_msg(QOR_MSG_LIB_INFO, "No bitfile specified, skipping xilinx load\n");
        return 0;
    }
    if (fixed_design(dev->devid)) {
        qor_msg(QOR_MSG_LIB_INFO, "board id %u has a fixed interface, skipping xilinx load\n",
                dev->devid);
        return 0;
    }
    if (std::strcmp(dd.rbtfile, "_SKIPPED_") == 0) {
        qor_msg(QOR_MSG_ANY_ERROR, "skipping bitload\n");
        return 0;
    }
    if ((dev->devid == 76 || dev->devid == 158) && dev->channel_no != 0) {
        check_first_channel(dev);
        return 0;
    }
    if (dax_initcam_load_bitfile(dev, &dd, unit, bitdir, cfgfile) != 0) {
        qor_msg(QOR_MSG_ANY_ERROR, "ERROR: Failed bitload\n");
        return -1;
    }
    return 0;
}

bool exists(const char *path) {
    struct stat st;
    return stat(path, &st) == 0;
}

// Where the search for the camera's bitfile starts: the caller's directory, else the camera
// file's own directory when it holds a "bitfiles" directory (its path is handed back in
// bitdir), else the installation's camera_config.
std::string search_base(char *bitdir, const char *cfgfile) {
    if (bitdir[0]) return bitdir;
    char dir[kBitdirPrefix + 1] = "";
    if (cfgfile) {
        const char *slash = std::strrchr(cfgfile, '/'), *backslash = std::strrchr(cfgfile, '\\');
        const char *sep = slash > backslash ? slash : backslash;
        size_t n = sep ? std::min(static_cast<size_t>(sep - cfgfile), kBitdirPrefix) : 0;
        std::memcpy(dir, cfgfile, n);
        dir[n] = '\0';
    }
    std::snprintf(bitdir, kBitdirPrefix + 10, "%s/bitfiles", dir);
    return dir[0] && exists(bitdir) ? dir : "camera_config";
}

} // namespace

namespace dax {

Dependent *bind_record(DaxDev *dev, Dependent *dd) {
    if (!dev->dd_p)
        dev->dd_p = dd;
    else if (dev->dd_p != dd)
        std::memcpy(dev->dd_p, dd, sizeof *dd);
    return dev->dd_p;
}

} // namespace dax

extern "C" {

int dax_initcam(DaxDev *dev, Dependent *dd, int unit, DaxInitInfo *ei, const char *cfgfile,
                char *bitdir) {
    if (!dev || !dd || dev->fd == 0) {
        qor_msg(QOR_MSG_ANY_ERROR, "ERROR: invalid dependent struct pointer\n");
        return -1;
    }
    if (!plausible(*dd)) {
        qor_msg(QOR_MSG_CAM_WARN, "WARNING: one or more critical config values appear invalid\n");
        qor_msg(QOR_MSG_LIB_DEBUG,
                "check readcfg/dependent struct and camera_class, width, height, depth, "
                "extdepth\n");
    }
    Dependent *rec = dax::bind_record(dev, dd);
    if (dev->devid == kFoi) {
        qor_msg(QOR_MSG_ANY_ERROR, "FOI not supported beyond v4.1.5.9\n");
        return 0;
    }
    qor_reset_serial(dev);
    if (load_step(dev, *rec, unit, bitdir, cfgfile) != 0) return -1;
    if (dax_initcam_reset_camera(dev, rec, ei) != 0) {
        qor_msg(QOR_MSG_ANY_ERROR, "ERROR: Failed camera reset\n");
        return -1;
    }
    return 0;
}

int dax_initcam_load_bitfile(DaxDev *dev, Dependent *dd, int unit, char *bitdir,
                             const char *cfgfile) {
    (void)unit;
    qor_msg(QOR_MSG_LIB_DEBUG, "dax_initcam_load_bitfile('%s')\n", dd->rbtfile);
    bool nofs = bitdir && std::strcmp(bitdir, kNoFileSystem) == 0;
    if (dev->devid == kDummy) {
        dd->serial_respcnt = 4;
        return 0;
    }
    dd->serial_respcnt = 2;
    int a, b, c, d;
    if (std::sscanf(dd->rbtfile, "%x.%d-%x.%d", &a, &b, &c, &d) == 4) {
        qor_msg(QOR_MSG_LIB_INFO, "loading camera xilinx from PROM @ %x %d / %x %d", a, b, c, d);
        qor_bitload_from_prom(dev, static_cast<uint32_t>(a), b, static_cast<uint32_t>(c), d,
                              nofs ? 1 : 0);
        std::printf("\n");
    } else {
        std::string base = nofs || !bitdir ? std::string() : search_base(bitdir, cfgfile);
        qor_msg(QOR_MSG_LIB_INFO, "loading camera xilinx %s....\n", dd->rbtfile);
        // Without a file system the loader can only look among the designs built into it.
        int r = qor_bitload(dev, base.empty() ? nullptr : base.c_str(), dd->rbtfile,
                            nofs ? QOR_BITLOAD_NOFS : 0, 0);
        if (r != 0) return r;
    }
    if (dev->devid == 76 || dev->devid == 144 || dev->devid == 146 || dev->devid == 158)
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    qor_flush_fifo(dev);
    return 0;
}

void dax_initcam_set_rci(void) {}
void dep_wait(void) {}

} // extern "C"
