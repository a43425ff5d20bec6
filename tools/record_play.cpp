// `dax record` and `dax play`: raw image streams between a channel and a file, through the
// library's record and playback contexts. record captures N images (or until interrupted)
// and sums up what was lost on the way; play sends a file into a Camera Link simulator's
// channel, looping as asked, after programming the simulator from a camera file if given.

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli.h"

namespace dax_tool {
namespace {

struct Options {
    std::string device;
    std::string base = "daxrecord";
    std::string config;
    long count = 100; // record: images, 0 until interrupted; play: passes, 0 endless
    bool in_memory = false;
};

bool number(const char *text, long lo, long hi, long *out) {
    char *end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (*end || v < lo || v > hi) return false;
    *out = v;
    return true;
}

// -n (record) or -l (play) counts; -o names the file; -m holds everything in memory.
bool parse(int argc, char **argv, const char *count_flag, const char *count_long, Options *o) {
    bool device_seen = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool has_value = i + 1 < argc;
        if ((a == count_flag || a == count_long) && has_value) {
            if (!number(argv[++i], 0, INT_MAX, &o->count)) return false;
        } else if ((a == "-o" || a == "--file") && has_value) {
            o->base = argv[++i];
        } else if ((a == "-c" || a == "--config") && has_value) {
            o->config = argv[++i];
        } else if (a == "-m" || a == "--in-memory") {
            o->in_memory = true;
        } else if (a.starts_with("-") || device_seen) {
            return false;
        } else {
            o->device = a;
            device_seen = true;
        }
    }
    return true;
}

// The file name the library makes of a base name: "cam1" and "cam1.raw" both name cam1.raw.
std::string base_of(const std::string &name) {
    const std::string ext = ".raw";
    bool has_ext = name.size() > ext.size() && name.ends_with(ext);
    return has_ext ? name.substr(0, name.size() - ext.size()) : name;
}

struct ContextCloser {
    void operator()(QorRecordPlayback *c) const {
        qor_record_playback_close(c);
        std::free(c);
    }
};
using Context = std::unique_ptr<QorRecordPlayback, ContextCloser>;

Context open_stream(const Options &o, int mode) {
    char name[256];
    int channel = 0;
    int unit = qor_parse_unit_channel(o.device.c_str(), name, "dax", &channel);
    if (!o.config.empty()) {
        Channel dev = open_channel(o.device, true);
        if (!dev || !initialise_channel(dev.get(), o.device, o.config, "", false)) return nullptr;
        if (mode == 1 && dax_cls_set_dep(dev.get()) != 0) {
            std::fprintf(stderr, "dax play: %s's timing cannot be programmed\n", o.config.c_str());
            return nullptr;
        }
    }
    return Context(qor_record_playback_open(nullptr, name, unit, channel, mode, nullptr));
}

volatile std::sig_atomic_t interrupted = 0;
void on_interrupt(int) { interrupted = 1; }

// The capture loop of an open-ended recording: images until interrupted, one transfer
// started for each taken, each image written at once.
int record_until_interrupted(QorRecordPlayback *ctx) {
    std::signal(SIGINT, on_interrupt);
    DaxDev *dev = ctx->dev;
    if (dax_multibuf(dev, ctx->nbufs) < 0) return -1;
    dax_auto_set_timeout(dev);
    dax_start_images(dev, ctx->nbufs);
    ctx->started = ctx->nbufs;
    while (!interrupted) {
        unsigned char *image = dax_wait_image_raw(dev);
        dax_start_images(dev, 1);
        ++ctx->started;
        if (image) qor_record_append_image(ctx, image);
        qor_record_playback_print_status(ctx);
    }
    std::signal(SIGINT, SIG_DFL);
    return 0;
}

} // namespace

int run_record(int argc, char **argv) {
    Options o;
    o.device = "dax0";
    if (!parse(argc, argv, "-n", "--frames", &o) || (o.count == 0 && o.in_memory)) return kUsage;
    Context ctx = open_stream(o, 0);
    if (!ctx) {
        std::fprintf(stderr, "dax record: cannot record from %s\n", o.device.c_str());
        return kFailed;
    }
    std::string base = base_of(o.base);
    int count = o.count ? static_cast<int>(o.count) : INT_MAX;
    if (qor_record_init(ctx.get(), base.c_str(), o.in_memory, count) != 0) return kFailed;
    int timeouts_before = dax_timeouts(ctx->dev);
    int rc = o.count ? qor_record(ctx.get()) : record_until_interrupted(ctx.get());
    int timeouts = dax_timeouts(ctx->dev) - timeouts_before;
    std::printf("\nrecorded %d image%s of %d bytes from %s to %s.raw; timeouts %d, lost %d\n",
                ctx->index, ctx->index == 1 ? "" : "s", ctx->image_size, o.device.c_str(),
                base.c_str(), timeouts, timeouts);
    return rc == 0 && timeouts == 0 ? kOk : kFailed;
}

int run_play(int argc, char **argv) {
    Options o;
    o.device = "dax1";
    o.count = 1;
    if (!parse(argc, argv, "-l", "--loops", &o)) return kUsage;
    Context ctx = open_stream(o, 1);
    if (!ctx) {
        std::fprintf(stderr, "dax play: cannot play into %s\n", o.device.c_str());
        return kFailed;
    }
    std::string base = base_of(o.base);
    if (qor_playback_init(ctx.get(), base.c_str(), o.in_memory, static_cast<int>(o.count)) != 0) {
        std::fflush(stdout);
        std::fprintf(stderr, "dax play: cannot play %s.raw\n", base.c_str());
        return kFailed;
    }
    int before = dax_timeouts(ctx->dev);
    if (qor_playback(ctx.get()) != 0) return kFailed;
    int timeouts = dax_timeouts(ctx->dev) - before;
    std::printf("\nplayed %d image%s of %s.raw %ld time%s into %s; timeouts %d\n", ctx->count,
                ctx->count == 1 ? "" : "s", base.c_str(), o.count, o.count == 1 ? "" : "s",
                o.device.c_str(), timeouts);
    return timeouts == 0 ? kOk : kFailed;
}

int run_clsim(int argc, char **argv) {
    if (argc < 2 || argc > 3) return kUsage;
    std::string device = argc == 3 ? argv[2] : "dax1";
    Channel dev = open_channel(device, true);
    if (!dev || !initialise_channel(dev.get(), device, argv[1], "", false)) return kFailed;
    if (!dax_is_simulator(dev.get())) {
        std::fprintf(stderr, "dax clsim: %s is not a Camera Link simulator\n", device.c_str());
        return kFailed;
    }
    if (dax_cls_set_dep(dev.get()) != 0) {
        std::fprintf(stderr, "dax clsim: %s's timing cannot be programmed\n", argv[1]);
        return kFailed;
    }
    dax_cls_dump_state(dev.get());
    return kOk;
}

} // namespace dax_tool
