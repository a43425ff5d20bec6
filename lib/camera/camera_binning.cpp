// Binning: the camera adds neighbouring pixels, so the frame shrinks by the factors and a
// region of interest set in unbinned pixels must shrink with it.

#include <cstdio>
#include <cstring>
#include <string>

#include "camera/serial_internal.h"

using dax::serial::record;

namespace {

bool valid_factor(int f) { return f == 1 || (f > 0 && f % 2 == 0); }

// "<word> <n>", or "<word><n>" for a word that ends in '=' ("B=1").
std::string generic(const char *word, int n) {
    size_t len = std::strlen(word);
    return std::string(word) + (word[len - 1] == '=' ? "" : " ") + std::to_string(n);
}

// The camera's command for the factors, or empty when the record names no binning word.
std::string binning_command(const Dependent &dd, int xbin, int ybin) {
    const char *word = dd.serial_binning;
    if (!word[0]) return {};
    if (std::strcmp(word, "BIN") == 0)
        return std::string(word) + " " + std::to_string(ybin) + std::to_string(xbin);
    return generic(word, std::strcmp(word, "B=") == 0 ? xbin - 1 : xbin);
}

int scale_roi(DaxDev *dev, int xbin, int ybin) {
    const Dependent &dd = *dev->dd_p;
    int hskip = dd.binx * dd.hskip / xbin;
    int hactv = (dd.binx * dd.width / xbin) & ~3;
    int vskip = dd.biny * dd.vskip / ybin;
    int vactv = dd.height * dd.biny / ybin;
    return dax_set_roi(dev, hskip, hactv, vskip, vactv);
}

} // namespace

extern "C" {

int dax_set_binning(DaxDev *dev, int xbin, int ybin) {
    Dependent *dd = record(dev);
    if (!dd) return -1;
    if (!valid_factor(xbin) || !valid_factor(ybin)) {
        qor_msg(QOR_MSG_CAM_WARN, "dax_set_binning(%d, %d) -- invalid value\n", xbin, ybin);
        return -1;
    }
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_set_binning(%d, %d)\n", xbin, ybin);
    std::string cmd = binning_command(*dd, xbin, ybin);
    if (cmd.empty()) return -1;
    dax_serial_command(dev, cmd.c_str());
    if (dd->binx <= 0) dd->binx = 1;
    if (dd->biny <= 0) dd->biny = 1;
    int rc = 0;
    if (dd->roi_enabled) {
        rc = scale_roi(dev, xbin, ybin);
        if (rc != 0) return rc;
    }
    dd->binx = xbin;
    dd->biny = ybin;
    return rc;
}

int dax_set_binning_dvc(DaxDev *dev, int xbin, int ybin) {
    Dependent *dd = record(dev);
    if (!dd) return 0;
    char cmd[96];
    std::snprintf(cmd, sizeof cmd, "%s %d%d", dd->serial_binning, ybin, xbin);
    dax_serial_command(dev, cmd);
    return 0;
}

} // extern "C"
