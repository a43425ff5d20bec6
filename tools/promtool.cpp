// promtool: stores a named PCI firmware in a board's PROM, as the line sampler's firmware
// swap runs it: "promtool -u UNIT -q NAME [-v]", its question answered on standard input.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli.h"

namespace {

// Turns the command line into one call of store_firmware, which does the search, the question and
// the write. main checks the unit number and the firmware name, opens the device called "dax" plus
// the unit text, and returns store_firmware's result as the exit status. Bad arguments end in the
// usage text before a device is opened.
void usage() {
    std::fprintf(stderr,
                 "usage: promtool -u UNIT -q NAME [-v]\n"
                 "  Store firmware NAME in the default segment of the PROM of frame grabber\n"
                 "  UNIT (daxUNIT). Its bitfile, NAME.bit, is looked for as dax bitload looks,\n"
                 "  for the PROM's FPGA part. promtool asks before it writes; a bare line end\n"
                 "  goes ahead. -v shows the search and the progress. Exit status 0 when the\n"
                 "  firmware is stored and verified.\n"
                 "example:\n"
                 "  promtool -u 0 -q tracefw < answers\n");
}

} // namespace

int main(int argc, char **argv) {
    std::string unit, name;
    bool verbose = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "-v") {
            verbose = true;
        } else if (a == "-u" && i + 1 < argc) {
            unit = argv[++i];
        } else if (a == "-q" && i + 1 < argc) {
            name = argv[++i];
        } else {
            usage();
            return dax_tool::kUsage;
        }
    }
    char *end = nullptr;
    // Without -u, n is -1 and end stays null; testing n first keeps *end from being read then.
    // Trailing text, as in "0x", is refused through *end.
    long n = unit.empty() ? -1 : std::strtol(unit.c_str(), &end, 10);
    if (n < 0 || *end || name.empty()) {
        usage();
        return dax_tool::kUsage;
    }
    // Set before open_device, so the opening already runs at this message level.
    if (verbose) qor_msg_set_level(qor_msg_default_handle(), 0xFFFu);
    dax_tool::Handle dev = dax_tool::open_device("dax" + unit);
    if (!dev) {
        std::fprintf(stderr, "promtool: cannot open dax%s\n", unit.c_str());
        return dax_tool::kFailed;
    }
    return dax_tool::store_firmware(dev.get(), name, verbose);
}
