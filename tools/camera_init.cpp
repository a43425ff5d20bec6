// `dax init`: sets a unit and channel up completely from a camera file, as an application does
// once after a power-up or a camera change (the camera's FPGA configuration, the interface
// registers, the record kept by the driver, the camera's serial list), and says what it did.
// `dax take -c` uses the same initialisation.

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "cli.h"

namespace dax_tool {
namespace {

struct Options {
    std::string file;
    std::string device = "dax0";
    std::string bitdir;
    bool quiet = false;
};

bool parse(int argc, char **argv, Options *o) {
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if ((a == "-d" || a == "--bitdir") && i + 1 < argc) {
            o->bitdir = argv[++i];
        } else if (a == "-q" || a == "--quiet") {
            o->quiet = true;
        } else if (a.starts_with("-")) {
            return false;
        } else if (positional == 0) {
            o->file = a;
            ++positional;
        } else if (positional == 1) {
            o->device = a;
            ++positional;
        } else {
            return false;
        }
    }
    return !o->file.empty();
}

// The library's own reports of each step, shown while the initialisation runs.
class StepReports {
  public:
    explicit StepReports(bool on) : level_(qor_msg_get_level(qor_msg_default_handle())) {
        if (on) qor_msg_set_level(qor_msg_default_handle(), level_ | QOR_MSG_LIB_INFO);
    }
    ~StepReports() { qor_msg_set_level(qor_msg_default_handle(), level_); }
    StepReports(const StepReports &) = delete;
    StepReports &operator=(const StepReports &) = delete;

  private:
    uint32_t level_;
};

int commands_in(const char *list) {
    int n = 0;
    std::stringstream in(list);
    for (std::string cmd; std::getline(in, cmd, ':');)
        if (!cmd.empty()) ++n;
    return n;
}

void summary(DaxDev *dev, const std::string &name, const std::string &file, const DaxInitInfo &ei) {
    const Dependent &dd = *dev->dd_p;
    char bitname[256] = "";
    qor_get_bitname(dev, bitname, sizeof bitname);
    std::printf("%s initialised from %s\n", name.c_str(), file.c_str());
    std::printf("  %-14s %s %s\n", "camera", dd.camera_class, dd.camera_model);
    std::printf("  %-14s %d x %d, %d bits (%d from the camera)\n", "image", dd.width, dd.height,
                dd.depth, dd.extdepth);
    std::printf("  %-14s %s\n", "bitfile",
                dd.rbtfile[0] == '\0' ? "none named"
                : bitname[0]          ? bitname
                                      : "kept (the board's own)");
    std::printf("  %-14s data path 0x%02x, mode control 0x%02x, Camera Link path 0x%02x, "
                "configuration 0x%02x\n",
                "registers", dd.datapath_reg, static_cast<unsigned>(dd.mode_cntl_norm),
                static_cast<unsigned>(dd.cl_data_path), static_cast<unsigned>(dd.cl_cfg));
    int n = commands_in(ei.serial_init);
    if (n == 0)
        std::printf("  %-14s none\n", "serial list");
    else
        std::printf("  %-14s %d command%s sent\n", "serial list", n, n == 1 ? "" : "s");
}

} // namespace

bool initialise_channel(DaxDev *dev, const std::string &name, const std::string &file,
                        const std::string &bitdir, bool report) {
    Dependent dd{};
    DaxInitInfo ei{};
    if (dax_readcfg(file.c_str(), &dd, &ei) != 0) {
        std::fprintf(stderr, "dax: cannot read the camera file %s\n", file.c_str());
        return false;
    }
    // The search directory is written back when derived, so it needs room for "/bitfiles".
    char dir[512] = "";
    std::snprintf(dir, sizeof dir, "%s", bitdir.c_str());
    int r;
    {
        StepReports reports(report);
        r = dax_initcam(dev, &dd, static_cast<int>(dev->unit_no), &ei, file.c_str(), dir);
    }
    if (r != 0) {
        std::fprintf(stderr, "dax: initialising %s from %s failed\n", name.c_str(), file.c_str());
        return false;
    }
    if (report) summary(dev, name, file, ei);
    return true;
}

int run_init(int argc, char **argv) {
    Options o;
    if (!parse(argc, argv, &o)) return kUsage;
    Channel dev = open_channel(o.device, true);
    if (!dev) {
        std::fprintf(stderr, "dax init: cannot open %s\n", o.device.c_str());
        return kFailed;
    }
    return initialise_channel(dev.get(), o.device, o.file, o.bitdir, !o.quiet) ? kOk : kFailed;
}

} // namespace dax_tool
