// `dax` with no command lists the boards; `dax info` tells what opening one finds.

#include <cstdio>
#include <cstring>

#include "cli.h"

namespace dax_tool {
namespace {

// Probing stops after unit 15 of a family, even if that unit opened.
constexpr int kMaxProbedUnits = 16;

// Only the unit number is padded: "dax" plus four places and a space makes eight characters, the
// width of the heading's first column. A family name of another length would shift the row.
void print_row(const char *family, int unit, QorDev *dev) {
    std::printf("%s%-4d %-10u %-27s %u\n", family, unit, dev->devid, family_name(dev->devtype),
                dev->DMA_channels);
}

} // namespace

int run_list(int argc, char **) {
    if (argc > 1) return kUsage;
    int found = 0;
    for (const char *family : {"dax", "fex"}) {
        // Units are numbered without gaps, so the first that does not open ends the family.
        for (int unit = 0; unit < kMaxProbedUnits; ++unit) {
            // The handle closes at the end of each pass, so the listing holds no more than one
            // device open at a time.
            Handle dev(qor_open_quiet(family, unit));
            if (!dev) break;
            // The heading waits for the first board of either family, so it is printed once, and
            // not at all when nothing opens.
            if (found++ == 0)
                std::printf("unit    device id  family                      DMA channels\n");
            print_row(family, unit, dev.get());
        }
    }
    if (found == 0) {
        std::printf("no boards found (set QORSIM=1 to use the virtual board)\n");
        return kFailed;
    }
    return kOk;
}

int run_info(int argc, char **argv) {
    if (argc > 2) return kUsage;
    // argv[0] is the command word itself, so argc 2 means one argument was given.
    const char *device = argc == 2 ? argv[1] : "dax0";
    Handle dev = open_device(device);
    if (!dev) {
        std::fprintf(stderr, "dax info: cannot open %s\n", device);
        return kFailed;
    }
    std::printf("device          %s\n", device);
    std::printf("device path     %s\n", dev->qor_devname);
    std::printf("unit, channel   %u, %u\n", dev->unit_no, dev->channel_no);
    std::printf("device id       %u (0x%x)\n", dev->devid, dev->devid);
    std::printf("family          %s\n", family_name(dev->devtype));
    std::printf("DMA channels    %u\n", dev->DMA_channels);
    std::printf("driver version  %s\n", driver_version(dev.get()).c_str());
    if (dev->devtype == QOR_FAMILY_DAX)
        std::printf("acquisition     dax take %s\n", device);
    else
        std::printf("acquisition     none: not a camera board\n");
    return kOk;
}

} // namespace dax_tool
