// `dax sample`: measure a camera's frame and line timing with the grabber's line sampler, or
// from a stream of transition words saved earlier, and print it in clocks and milliseconds.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "cli.h"

namespace dax_tool {
namespace {

struct Options {
    std::string device = "dax0";
    std::string input;   // a saved stream instead of a board
    std::string capture; // where the board's words are saved
    int frames = 10;
    int timeout_ms = 1000;
    int max_timeouts = 3;
    // Stays 0 without -m; an accepted value has bits set only among bits 12 to 15.
    int mask = 0;
    double clock_mhz = 0; // of a saved stream
    bool restore = false;
    bool verbose = false;
    bool quiet = false;
};

// Accepts text that is a number from end to end and within low to high; otherwise *out is left
// alone. Base 0 takes hexadecimal and octal too, so "0x10" is 16 and "010" is 8. A number too big
// for long is clamped by strtol and then fails the range check.
bool number(const char *text, long low, long high, long *out) {
    char *end = nullptr;
    long v = std::strtol(text, &end, 0);
    if (!*text || *end || v < low || v > high) return false;
    *out = v;
    return true;
}

// Numeric options test their value inside the condition and step over it only when it is good. A
// missing or bad value therefore matches no option branch and ends at the check for a leading
// dash, which refuses the command line: "-n 0" fails this way.
bool parse(int argc, char **argv, Options *o) {
    bool device_given = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool has_value = i + 1 < argc;
        long v = 0;
        if (a == "-r" || a == "--restore") {
            o->restore = true;
        } else if (a == "-v" || a == "--verbose") {
            o->verbose = true;
        } else if (a == "-q" || a == "--quiet") {
            o->quiet = true;
        } else if ((a == "-i" || a == "--input") && has_value) {
            o->input = argv[++i];
        } else if ((a == "-o" || a == "--capture") && has_value) {
            o->capture = argv[++i];
        } else if ((a == "-n" || a == "--frames") && has_value &&
                   number(argv[i + 1], 1, 1000000, &v)) {
            o->frames = static_cast<int>(v), ++i;
        } else if ((a == "-t" || a == "--timeout") && has_value &&
                   number(argv[i + 1], 1, 3600000, &v)) {
            o->timeout_ms = static_cast<int>(v), ++i;
        } else if (a == "--max-timeouts" && has_value && number(argv[i + 1], 1, 1000000, &v)) {
            o->max_timeouts = static_cast<int>(v), ++i;
        } else if ((a == "-m" || a == "--mask") && has_value &&
                   number(argv[i + 1], 0x1000, 0xF000, &v) && (v & 0xFFF) == 0) {
            // The low twelve bits must be clear: 0x3000 passes, while 0x3100 leaves 0x100 and is
            // refused.
            o->mask = static_cast<int>(v), ++i;
        } else if ((a == "-c" || a == "--clock") && has_value && number(argv[i + 1], 1, 1000, &v)) {
            o->clock_mhz = static_cast<double>(v), ++i;
        } else if (a.starts_with("-") || device_given) {
            return false;
        } else {
            o->device = a;
            device_given = true;
        }
    }
    // A named device and a saved stream exclude each other. device_given is needed because the
    // device field already holds a default and cannot show whether the user named one.
    return !(device_given && !o->input.empty());
}

struct SummaryFree {
    // The summary's own cleanup needs the structure intact, so it runs before the delete that
    // matches the new in run_sample.
    void operator()(ClTimingSummary *s) const {
        cl_logic_summary_free(s);
        delete s;
    }
};

void print_timing(const ClTimingSummary &s) {
    std::printf("sampling clock %g MHz, %d frames measured\n", s.clock_hz / 1e6, s.nframes);
    cl_logic_stat_print("frame valid", &s.frame_clocks, 0, s.clock_hz);
    cl_logic_stat_print("line valid", &s.line_clocks, 0, s.clock_hz);
    cl_logic_stat_print("line blanking", &s.line_gap, 0, s.clock_hz);
    cl_logic_stat_print("frame blanking", &s.frame_gap, 0, s.clock_hz);
    cl_logic_stat_print("line period", &s.line_period, 0, s.clock_hz);
    cl_logic_stat_print("frame period", &s.frame_period, 0, s.clock_hz);
    cl_logic_stat_print("lines per frame", &s.frame_lines, 1, s.clock_hz);
}

} // namespace

int run_sample(int argc, char **argv) {
    Options o;
    if (!parse(argc, argv, &o)) return kUsage;
    std::unique_ptr<ClTimingSummary, SummaryFree> s(new ClTimingSummary);
    // Must follow the allocation at once: new leaves plain members unset, and the deleter hands
    // the summary to cl_logic_summary_free on every return below. The clock goes in as hertz, so
    // "-c 40" becomes 40000000.
    cl_logic_summary_init(s.get(), o.mask, 0, 0, 0, o.clock_mhz * 1e6);
    Handle dev;
    // unique_ptr skips its deleter for a null pointer, so fclose is not called when no stream was
    // opened.
    std::unique_ptr<FILE, int (*)(FILE *)> input(nullptr, std::fclose);
    if (!o.input.empty()) {
        input.reset(std::fopen(o.input.c_str(), "rb"));
        if (!input) {
            std::fprintf(stderr, "dax sample: cannot read %s\n", o.input.c_str());
            return kFailed;
        }
    } else if (!(dev = open_device(o.device))) {
        std::fprintf(stderr, "dax sample: cannot open %s\n", o.device.c_str());
        return kFailed;
    }
    // Just one source is set here: the device is null for a saved stream, and the stream is null
    // for a board.
    int rc = dax_cl_logic_sample(dev.get(), input.get(), s.get(), o.verbose, o.quiet, o.restore,
                                 o.capture.c_str(), o.frames, o.timeout_ms, o.max_timeouts);
    if (rc != 0) {
        std::fprintf(stderr, "dax sample: sampling failed\n");
        return kFailed;
    }
    // Sampling can succeed without completing a frame; that counts as failure, so no statistics
    // are printed for it.
    if (s->nframes == 0) {
        std::fprintf(stderr, "dax sample: no frame measured\n");
        return kFailed;
    }
    print_timing(*s);
    return kOk;
}

} // namespace dax_tool
