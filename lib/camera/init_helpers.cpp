// The pieces of channel initialisation that stand on their own: the register-window test, the
// region of interest and the control ranges a camera file asks for, the file's own register
// writes, PROM locations and the path helpers the bitfile search uses.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "abi/register_map.h"
#include "camera/serial_internal.h"

using dax::serial::record;
using namespace qor::regs;

namespace {

// Camera files select this value with the DALSA_LS token of the shutter timing method, so the two
// numbers must stay equal.
constexpr int kDalsaLineScan = 40;
constexpr uint32_t kWrapPattern = 0xa5;

// DAX_UNSET is what marks a field the file left out, so a zero counts as a given value.
bool is_set(int32_t v) { return v != DAX_UNSET; }

// The last "/" or "\" of path, or null.
const char *last_separator(const char *path) {
    // Both kinds of separator are searched because a path may mix them. The one further along has
    // the higher address: "a/b\c" yields the backslash.
    const char *slash = std::strrchr(path, '/');
    const char *backslash = std::strrchr(path, '\\');
    return slash > backslash ? slash : backslash;
}

// Tap counts the readout needs: from the data path when the file gives neither.
void default_taps(Dependent &dd) {
    // Bits 4 to 7 of the data path hold the tap count less one, except that 2 there means one tap.
    // So 0x31 gives 4 taps, and 0x20 gives 1. If the file sets just one of the two counts, the
    // data path is ignored and the other count becomes 1.
    if (!is_set(dd.htaps) && !is_set(dd.vtaps)) {
        int nibble = dd.cl_data_path >> 4 & 0xf;
        dd.htaps = dd.cl_data_path == 0 || nibble == 2 ? 1 : nibble + 1;
    }
    if (!is_set(dd.htaps)) dd.htaps = 1;
    if (!is_set(dd.vtaps)) dd.vtaps = 1;
}

// A ping-pong design with variable-size frames runs without a region and ends each frame on
// frame valid; the two pulses restart its frame-valid logic in that mode.
void restart_variable_size(DaxDev *dev) {
    dax_enable_roi(dev, 0);
    dax_set_fval_done(dev, 0);
    uint32_t util3 = qor_reg_read(dev, kDaxUtil3);
    // Low then high, so the invert bit ends up set whatever it was before.
    qor_reg_write(dev, kDaxUtil3, util3 & ~kDaxUtil3FvInvert);
    qor_reg_write(dev, kDaxUtil3, util3 | kDaxUtil3FvInvert);
    // Read again so that the second pulse carries the invert bit just set; the older copy could
    // clear it. Bit 0x20 goes high then low and ends clear.
    util3 = qor_reg_read(dev, kDaxUtil3);
    qor_reg_write(dev, kDaxUtil3, util3 | 0x20);
    qor_reg_write(dev, kDaxUtil3, util3 & ~0x20u);
    dax_set_fval_done(dev, 1);
}

} // namespace

extern "C" {

// Returns 1 when the high probe register is an alias of the low one, and also, without touching
// the board, when the revision lies outside 2 to 32.
int check_register_wrap(DaxDev *dev) {
    Dependent *dd = record(dev);
    if (!dd || dd->xilinx_rev < 2 || dd->xilinx_rev > 32) return 1;
    uint32_t low = qor_reg_read(dev, kWrapProbeLow);
    uint32_t high = qor_reg_read(dev, kWrapProbeHigh);
    // Zero goes in first: a high register that already held the pattern would otherwise look like
    // a wrap, and zeroing it after the pattern would erase the pattern on a wrapping board.
    qor_reg_write(dev, kWrapProbeHigh, 0);
    qor_reg_write(dev, kWrapProbeLow, kWrapPattern);
    uint32_t seen = qor_reg_read(dev, kWrapProbeHigh);
    qor_reg_write(dev, kWrapProbeLow, low);
    if (seen == kWrapPattern) {
        qor_msg(QOR_MSG_LIB_DEBUG, "registers %s\n", "WRAPPING");
        // Both addresses reach one register here, and restoring the low one has already put its
        // value back.
        return 1;
    }
    qor_reg_write(dev, kWrapProbeHigh, high);
    qor_msg(QOR_MSG_LIB_DEBUG, "registers %s\n", "not wrapping");
    return 0;
}

int check_roi(DaxDev *dev, Dependent *dd, int enable) {
    if (!dev || !dd || dd->xilinx_rev < 2 || dd->xilinx_rev > 32) return 0;
    default_taps(*dd);
    int result = 0;
    // A DALSA line-scan camera takes its skip and active width through its exposure setup, so no
    // region is programmed on this path.
    if (dd->hactv != 0 && dd->camera_shutter_timing == kDalsaLineScan) {
        if (dax_dalsa_ls_set_expose(dev, dd->hskip, dd->hactv) != 0) {
            qor_msg(QOR_MSG_ANY_ERROR, "Error setting DALSA LS parameters!\n");
            result = -1;
        }
    } else if (dd->hactv != 0 || dd->vactv != 0) {
        // A file may give just one dimension. The other comes from the current image size and
        // stays in the caller's record; the width is rounded down to a multiple of 4, so 1023
        // becomes 1020.
        if (dd->hactv == 0) dd->hactv = dax_get_width(dev) & ~3;
        if (dd->vactv == 0) dd->vactv = dax_get_height(dev);
        if (dax_set_roi(dev, dd->hskip, dd->hactv, dd->vskip, dd->vactv) != 0 ||
            dax_enable_roi(dev, enable) != 0) {
            qor_msg(QOR_MSG_ANY_ERROR, "Error setting or enabling ROI!\n");
            result = -1;
        }
    } else {
        // With no region in the file, Camera Link boards get an automatic one if enable is set;
        // otherwise the region is switched off.
        result = dax_is_cameralink(dev) && enable ? dax_auto_set_roi(dev) : dax_enable_roi(dev, 0);
    }
    // This looks at the device's own record, not at dd, and comes last because it switches off a
    // region enabled above.
    if (dev->dd_p && dev->dd_p->pingpong_varsize) restart_variable_size(dev);
    return result;
}

int check_camera_values(DaxDev *dev, Dependent *dd) {
    if (!dd) return -1;
    // Limits apply only when the minimum was given. A value outside them on either side falls back
    // to the minimum, not to the nearer limit: with 10 to 100, 500 becomes 10.
    if (is_set(dd->shutter_speed_min) &&
        (dd->shutter_speed < dd->shutter_speed_min || dd->shutter_speed > dd->shutter_speed_max))
        dd->shutter_speed = dd->shutter_speed_min;
    if (is_set(dd->gain_min) && (dd->gain < dd->gain_min || dd->gain > dd->gain_max))
        dd->gain = dd->gain_min;
    if (is_set(dd->offset_min) && (dd->level < dd->offset_min || dd->level > dd->offset_max))
        dd->level = dd->offset_min;
    return qor_set_dependent(dev, dd);
}

void do_xregwrites(DaxDev *dev, Dependent *dd) {
    if (!dev || !dd) return;
    // Register number 0xff ends the list, so it can't itself be a target. Writes go out in list
    // order, and a full list needs no end mark.
    for (int i = 0; i < DAX_MAX_XREGWRITES && dd->xilinx_flag[i] != 0xff; ++i) {
        unsigned reg = dd->xilinx_flag[i], value = dd->xilinx_value[i];
        qor_intfc_write(dev, reg, value);
        qor_msg(QOR_MSG_LIB_DEBUG, "xregwrite_%d writing reg 0x%02x value 0x%02x\n", reg, reg,
                value);
    }
}

int get_prom_addrs(const char *text, int *a, int *b, int *c, int *d) {
    if (!text) return 0;
    // Addresses are hexadecimal and the numbers after the dots decimal: "10.2-1f.3" gives 16, 2,
    // 31 and 3. A partial match clears all four outputs, while null text returns 0 and leaves them
    // untouched.
    if (std::sscanf(text, "%x.%d-%x.%d", a, b, c, d) == 4) return 0;
    *a = *b = *c = *d = 0;
    return -1;
}

int async_bitfile(DaxDev *dev) {
    char name[256] = "";
    qor_get_bitname(dev, name, sizeof name);
    return name[0] && std::strstr(name, "async") ? 1 : 0;
}

// The caller's dst must have room for the name and its terminator. A path that ends in a separator
// gives an empty name.
char *fname_from_path(char *dst, const char *path) {
    const char *sep = last_separator(path);
    std::strcpy(dst, sep ? sep + 1 : path);
    return dst;
}

// The separator itself is dropped: "a/b/c.bit" gives "a/b". Null means there was no separator; for
// "/c.bit" dst is also empty, but the result is dst.
char *dir_from_path(char *dst, const char *path) {
    const char *sep = last_separator(path);
    if (!sep) {
        dst[0] = '\0';
        return nullptr;
    }
    size_t n = static_cast<size_t>(sep - path);
    std::memcpy(dst, path, n);
    dst[n] = '\0';
    return dst;
}

void propeller_sleep(int seconds) {
    static const char kBlades[] = {'-', '\\', '|', '/'};
    for (int i = 0; i < 2 * seconds; ++i) {
        qor_msg(QOR_MSG_LIB_INFO, "%c\r", kBlades[i % 4]);
        // The line ends in a carriage return, not a newline, so buffered output might not appear
        // without the flush.
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
}

} // extern "C"
