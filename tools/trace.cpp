// `dax trace`: the driver's trace of a unit, decoded as it grows or copied raw to a file; or a
// file of raw snapshots decoded.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli.h"

namespace dax_tool {
namespace {

// Decodes trace snapshots from a file, or takes them from a unit and either decodes them to stdout
// or appends them raw to a file. run_trace parses the options, sets the global name_regs that
// switches register names, and picks one of the two sources. Both get the same filter list and
// exclude flag.
struct Options {
    std::string device = "dax0";
    std::string input;  // a file of snapshots to decode
    std::string output; // raw snapshots go here
    int count = 1;
    std::vector<int> filter;
    int exclude = 0;
    bool names = true;
};

// "0x1042,0x1043" as the filter list, ended by 0.
bool codes(const char *text, std::vector<int> *out) {
    std::string s = text;
    size_t at = 0;
    // The test is <= so that a trailing comma gives one more, empty code, which is refused. Zero
    // is refused as well, since 0 ends the list: "0x1042,0x1043" becomes 0x1042, 0x1043, 0.
    while (at <= s.size()) {
        size_t comma = s.find(',', at);
        std::string code = s.substr(at, comma == std::string::npos ? comma : comma - at);
        char *end = nullptr;
        unsigned long v = std::strtoul(code.c_str(), &end, 16);
        if (code.empty() || *end || v == 0 || v > 0xFFFFFFFFul) return false;
        // Codes above 0x7FFFFFFF keep their 32 bits and become negative ints.
        out->push_back(static_cast<int>(static_cast<uint32_t>(v)));
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    out->push_back(0);
    return true;
}

// -f and -x share one list, so a second filter option finds it filled, falls through to the last
// branch and is rejected.
bool parse(int argc, char **argv, Options *o) {
    bool device = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool more = i + 1 < argc;
        if ((a == "-n" || a == "--count") && more) {
            char *end = nullptr;
            long n = std::strtol(argv[++i], &end, 10);
            if (*end || n < 0 || n > 1000000) return false;
            o->count = static_cast<int>(n);
        } else if ((a == "-i" || a == "--input") && more) {
            o->input = argv[++i];
        } else if ((a == "-o" || a == "--raw") && more) {
            o->output = argv[++i];
        } else if ((a == "-f" || a == "--only") && more && o->filter.empty()) {
            if (!codes(argv[++i], &o->filter)) return false;
        } else if ((a == "-x" || a == "--except") && more && o->filter.empty()) {
            if (!codes(argv[++i], &o->filter)) return false;
            o->exclude = 1;
        } else if (a == "--no-names") {
            o->names = false;
        } else if (!a.starts_with("-") && !device) {
            o->device = a;
            device = true;
        } else {
            return false;
        }
    }
    // A device and an input file exclude each other; with neither, the default dax0 is traced.
    return !(device && !o->input.empty());
}

} // namespace

int run_trace(int argc, char **argv) {
    Options o;
    if (!parse(argc, argv, &o)) return kUsage;
    name_regs = o.names ? 1 : 0;
    // Points into o.filter, which must not change while the trace runs.
    int *filter = o.filter.empty() ? nullptr : o.filter.data();
    if (!o.input.empty()) {
        FILE *in = std::fopen(o.input.c_str(), "rb");
        if (!in) {
            std::perror(("dax trace: cannot read " + o.input).c_str());
            return kFailed;
        }
        qor_trace_file(in, stdout, filter, o.exclude);
        std::fclose(in);
        return kOk;
    }
    Handle dev = open_device(o.device);
    if (!dev) {
        std::fprintf(stderr, "dax trace: cannot open %s\n", o.device.c_str());
        return kFailed;
    }
    FILE *out = stdout;
    // Append mode keeps snapshots from earlier runs. The device is opened first, so a failure
    // there creates no file.
    if (!o.output.empty() && !(out = std::fopen(o.output.c_str(), "ab"))) {
        std::perror(("dax trace: cannot write " + o.output).c_str());
        return kFailed;
    }
    // The third argument is true just when a file was named with -o, which asks for raw output.
    qor_trace(dev.get(), out, out != stdout, o.count, filter, o.exclude);
    if (out != stdout) std::fclose(out);
    return kOk;
}

} // namespace dax_tool
