// `dax camera`: shows and sets the everyday controls of a channel's camera (exposure, gain,
// black level, binning, mode, the configured defaults) through the library's camera controls,
// which talk to the camera in whatever protocol its camera file names. What is set is kept in
// the channel's stored record, so the next program sees it.

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli.h"

namespace dax_tool {
namespace {

struct Options {
    std::string device;
    std::string setting; // empty: show
    std::string value;
    bool query = false;
};

bool parse(int argc, char **argv, Options *o) {
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "-q" || a == "--query") {
            o->query = true;
        } else if (a.starts_with("-") && a.size() > 1 && !std::isdigit(a[1])) {
            return false;
        } else if (positional == 0) {
            o->device = a;
            ++positional;
        } else if (positional == 1) {
            o->setting = a;
            ++positional;
        } else if (positional == 2) {
            o->value = a;
            ++positional;
        } else {
            return false;
        }
    }
    return !o->device.empty();
}

bool parse_int(const std::string &text, int *value) {
    char *end = nullptr;
    long v = std::strtol(text.c_str(), &end, 0);
    if (text.empty() || *end || v < -2147483647L || v > 2147483647L) return false;
    *value = static_cast<int>(v);
    return true;
}

// "2x2", "2X1" or "2" (the same both ways).
bool parse_binning(const std::string &text, int *x, int *y) {
    size_t by = text.find_first_of("xX");
    if (by == std::string::npos) return parse_int(text, x) && parse_int(text, y);
    return parse_int(text.substr(0, by), x) && parse_int(text.substr(by + 1), y);
}

void print_range(const char *name, int value, int low, int high) {
    std::printf("%-16s %d", name, value);
    if (low != high) std::printf("  (range %d to %d)", low, high);
    std::printf("\n");
}

void show(DaxDev *dev) {
    const Dependent &dd = *dev->dd_p;
    std::printf("%-16s %s %s\n", "camera", dd.camera_class, dd.camera_model);
    print_range("exposure", dax_get_exposure(dev), dax_get_min_shutter(dev),
                dax_get_max_shutter(dev));
    print_range("gain", dax_get_gain(dev), dax_get_min_gain(dev), dax_get_max_gain(dev));
    print_range("black level", dax_get_blacklevel(dev), dax_get_min_offset(dev),
                dax_get_max_offset(dev));
    int binx = dd.binx > 0 ? dd.binx : 1, biny = dd.biny > 0 ? dd.biny : 1;
    std::printf("%-16s %d x %d\n", "binning", binx, biny);
    std::printf("%-16s %d\n", "exposure method", dax_shutter_method(dev));
}

// The family's mode command, or -1 with a message for a camera that has none.
int set_mode(DaxDev *dev, const std::string &mode) {
    if (dax_is_dvc(dev)) return dax_set_mode_dvc(dev, mode.c_str());
    if (dax_is_atmel(dev)) return dax_set_mode_atmel(dev, mode.c_str());
    if (dax_is_kodak_i(dev)) return dax_set_mode_kodak(dev, mode.c_str());
    std::fprintf(stderr, "dax camera: this camera's family has no mode commands\n");
    return -1;
}

// Runs one setting; kUsage for a setting or value that makes no sense.
int apply(DaxDev *dev, const Options &o) {
    int value = 0, x = 0, y = 0;
    int r;
    if (o.setting == "defaults" && o.value.empty()) {
        dax_set_defaults(dev);
        r = 0;
    } else if (o.setting == "mode" && !o.value.empty()) {
        r = set_mode(dev, o.value);
    } else if (o.setting == "binning" && parse_binning(o.value, &x, &y)) {
        r = dax_is_dvc(dev) ? dax_set_binning_dvc(dev, x, y) : dax_set_binning(dev, x, y);
    } else if (!parse_int(o.value, &value)) {
        return kUsage;
    } else if (o.setting == "exposure") {
        r = dax_set_exposure(dev, value);
    } else if (o.setting == "gain") {
        r = dax_set_gain(dev, value);
    } else if (o.setting == "level") {
        r = dax_set_blacklevel(dev, value);
    } else {
        return kUsage;
    }
    // Mode and binning change the record without storing it; the controls store it already.
    qor_set_dependent(dev, dev->dd_p);
    if (r != 0) {
        std::fprintf(stderr, "dax camera: the camera did not take %s %s\n", o.setting.c_str(),
                     o.value.c_str());
        return kFailed;
    }
    return kOk;
}

} // namespace

int run_camera(int argc, char **argv) {
    Options o;
    if (!parse(argc, argv, &o)) return kUsage;
    Channel dev = open_channel(o.device);
    if (!dev) {
        std::fprintf(stderr, "dax camera: cannot open %s\n", o.device.c_str());
        return kFailed;
    }
    if (o.query && dax_update_values_from_camera(dev.get()) != 0) {
        std::fprintf(stderr, "dax camera: the camera gave no status; showing the record\n");
    }
    int rc = kOk;
    if (!o.setting.empty()) rc = apply(dev.get(), o);
    if (rc == kUsage) return rc;
    show(dev.get());
    return rc;
}

} // namespace dax_tool
