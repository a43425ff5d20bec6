// `dax take`: acquires images from a unit and channel as an application would (a ring of
// buffers, transfers started, waits bounded by the picture timeout, recovery after a timeout),
// saves the first few as raw, Sun raster or BMP files and reports how many frames came, how fast,
// and how many were lost on the way. Frames are counted lost from the gaps in the board's frame
// footers, on boards that have them, and from ring overruns, on all.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "cli.h"
#include "image_saving.h"

namespace dax_tool {
namespace {

// Consecutive timeouts after which the camera counts as gone and the take ends.
constexpr int kGiveUpAfterTimeouts = 3;
constexpr double kProgressSeconds = 1.0;

// Queued keeps every ring buffer started and adds one transfer per image handled; Continuous and
// Last set the driver's continuous flag and start once; Single starts a transfer just before each
// wait.
enum class Mode { Queued, Continuous, Single, Last };

struct Options {
    std::string device = "dax0";
    std::string config;
    std::string save_name;
    std::string format;
    SaveSpec save;
    long frames = 10;
    long buffers = 4;
    long timeout_ms = 0; // 0: the automatic picture timeout
    // 0 means not given; parse turns it into 1 when a save name is present.
    long keep = 0;
    Mode mode = Mode::Queued;
};

// Parses a decimal number that must fill the whole argument and lie in lo..hi. "10x" fails because
// end stops at the x, and a value too large for long is clamped by strtol and then fails the upper
// bound. *out is untouched on failure, so defaults survive.
bool number(const char *text, long lo, long hi, long *out) {
    char *end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (*end || v < lo || v > hi) return false;
    *out = v;
    return true;
}

bool parse(int argc, char **argv, Options *o) {
    bool device_seen = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // An option that needs a value but comes last matches no option branch, falls through to
        // the starts_with test and is rejected.
        bool has_value = i + 1 < argc;
        if ((a == "-c" || a == "--config") && has_value) {
            o->config = argv[++i];
        } else if ((a == "-n" || a == "--frames") && has_value) {
            if (!number(argv[++i], 1, 1L << 30, &o->frames)) return false;
        } else if ((a == "-b" || a == "--buffers") && has_value) {
            if (!number(argv[++i], 1, 1024, &o->buffers)) return false;
        } else if ((a == "-t" || a == "--timeout") && has_value) {
            if (!number(argv[++i], 1, 3600000, &o->timeout_ms)) return false;
        } else if ((a == "-o" || a == "--save") && has_value) {
            o->save_name = argv[++i];
        } else if ((a == "-f" || a == "--format") && has_value) {
            o->format = argv[++i];
        } else if (a == "--shift" && has_value) {
            long shift = 0;
            if (!number(argv[++i], 0, 8, &shift)) return false;
            o->save.shift = static_cast<int>(shift);
        } else if ((a == "-k" || a == "--keep") && has_value) {
            if (!number(argv[++i], 0, 1L << 30, &o->keep)) return false;
        } else if (a == "--continuous") {
            o->mode = Mode::Continuous;
        } else if (a == "-s" || a == "--single") {
            o->mode = Mode::Single;
        } else if (a == "-l" || a == "--last") {
            // A later mode option replaces an earlier one.
            o->mode = Mode::Last;
        } else if (a.starts_with("-") || device_seen) {
            return false;
        } else {
            o->device = a;
            device_seen = true;
        }
    }
    // A format without a save name is an argument error, while --keep and --shift without one are
    // accepted and have no effect.
    if (o->save_name.empty()) return o->format.empty();
    if (o->keep == 0) o->keep = 1;
    std::string why;
    if (parse_save_name(o->save_name, o->format, &o->save, &why)) return true;
    std::fprintf(stderr, "dax take: %s\n", why.c_str());
    return false;
}

// Running totals of one take, filled by acquire and its helpers and read by progress and report.
struct Stats {
    long frames = 0, timeouts = 0, skipped = 0, lost = 0;
    long saved = 0;
    std::string first_saved, last_saved;
    // False until a first footer has been read, since a gap needs two counts.
    bool have_count = false;
    unsigned last_count = 0;
};

// Frames between two footers' counts never reached the host.
void count_footer(DaxDev *dev, unsigned char *image, Stats *s) {
    unsigned count = 0;
    // An image whose footer fails the check leaves last_count alone, so the next good footer's gap
    // includes that image.
    if (dax_framesync_mode(dev) == 0 || dax_check_framesync(dev, image, &count) != 0) return;
    // Counts 7 then 10 add 10 - 7 - 1 = 2 lost images. A count that did not rise, as after a
    // counter restart, adds nothing and becomes the new base.
    if (s->have_count && count > s->last_count + 1) s->lost += count - s->last_count - 1;
    s->have_count = true;
    s->last_count = count;
}

// Without footers, a ring the board has lapped tells how many images it overwrote.
void count_overrun(DaxDev *dev, Stats *s) {
    if (dax_framesync_mode(dev) != 0) return;
    // Unsigned subtraction keeps the difference right when the driver's counter wraps past zero.
    uint32_t ahead = qor_done_count(dev) - dev->donecount;
    // With 4 buffers, being 3 ahead adds nothing, 4 ahead adds 1 and 6 ahead adds 3.
    if (ahead >= dev->ring_buffer_numbufs) s->lost += ahead - dev->ring_buffer_numbufs + 1;
}

void save(const Options &o, DaxDev *dev, unsigned char *image, Stats *s) {
    if (o.save_name.empty() || s->saved >= o.keep) return;
    std::string path = save_path(o.save, s->saved);
    // A failed write leaves saved unchanged, so the next image is tried under the same number and
    // the take goes on.
    if (!save_image(o.save, dev, image, path)) {
        std::fprintf(stderr, "dax take: cannot write %s\n", path.c_str());
        return;
    }
    if (s->saved++ == 0) s->first_saved = path;
    s->last_saved = path;
}

// Gets the next image by the mode's own rule; in Single mode the transfer has to be started here,
// because start() starts none.
unsigned char *next_image(DaxDev *dev, Mode mode, Stats *s) {
    if (mode == Mode::Single) dax_start_image(dev);
    if (mode != Mode::Last) return dax_wait_image(dev);
    int skipped = 0;
    unsigned char *image = dax_wait_last_image(dev, &skipped);
    s->skipped += skipped;
    return image;
}

void start(DaxDev *dev, const Options &o) {
    // Written for every mode, so a continuous flag left from earlier use of the channel cannot
    // carry over; it must be set before the transfers start.
    dev->dd_p->continuous = o.mode == Mode::Continuous || o.mode == Mode::Last ? 1 : 0;
    if (o.mode == Mode::Single) return;
    // Continuous needs one start, as the driver goes on by itself; Queued fills the ring, 4
    // transfers for 4 buffers.
    dax_start_images(dev, dev->dd_p->continuous ? 1 : static_cast<int>(o.buffers));
}

// On a terminal the progress line is rewritten in place; elsewhere each is a line of its own.
void progress(const Stats &s, long total, double seconds) {
    bool terminal = isatty(STDERR_FILENO);
    std::fprintf(stderr, "%s  %ld / %ld frames, %.1f frames/s, %ld timeouts, %ld lost%s",
                 terminal ? "\r" : "", s.frames, total, s.frames / seconds, s.timeouts, s.lost,
                 terminal ? " " : "\n");
}

// Runs the take until enough frames have come or too many waits in a row have timed out, and
// returns the totals either way.
Stats acquire(DaxDev *dev, const Options &o) {
    Stats s;
    using Clock = std::chrono::steady_clock;
    auto begun = Clock::now();
    double shown = 0;
    int in_a_row = 0;
    start(dev, o);
    while (s.frames < o.frames && in_a_row < kGiveUpAfterTimeouts) {
        // The wait can return a pointer even when it timed out, so a timeout is recognised by the
        // library's counter moving across the call.
        int before = dax_timeouts(dev);
        unsigned char *image = next_image(dev, o.mode, &s);
        if (dax_timeouts(dev) != before || !image) {
            ++s.timeouts;
            ++in_a_row;
            // Single mode passes false because next_image starts a new transfer on the next pass
            // anyway.
            dax_timeout_restart(dev, o.mode != Mode::Single);
            continue;
        }
        // Only consecutive timeouts end the take; scattered ones are just totalled.
        in_a_row = 0;
        ++s.frames;
        count_footer(dev, image, &s);
        if (o.mode == Mode::Continuous) count_overrun(dev, &s);
        save(o, dev, image, &s);
        // Started after save, because with the whole ring in use the new transfer goes into the
        // buffer this image occupies.
        if (o.mode == Mode::Queued) dax_start_image(dev);
        double seconds = std::chrono::duration<double>(Clock::now() - begun).count();
        // Tested only after a good frame, so seconds is at least kProgressSeconds when progress
        // divides by it.
        if (seconds - shown >= kProgressSeconds) {
            progress(s, o.frames, seconds);
            shown = seconds;
        }
    }
    // Ends the rewritten line, so the report starts on a fresh one.
    if (shown > 0 && isatty(STDERR_FILENO)) std::fprintf(stderr, "\n");
    return s;
}

void report(const Options &o, DaxDev *dev, const Stats &s, double seconds) {
    // The cast comes before the multiplication, so a long take cannot overflow an integer.
    double bytes = static_cast<double>(s.frames) * dax_get_bytes_per_image(dev);
    std::printf("dax take: %ld of %ld frames from %s in %.2f s: %.1f frames/s, %.1f MB/s\n",
                s.frames, o.frames, o.device.c_str(), seconds, s.frames / seconds,
                bytes / seconds / 1e6);
    std::printf("  image %d x %d, %d bits; ring of %ld buffers; picture timeout %d ms\n",
                dax_get_width(dev), dax_get_height(dev), dax_get_depth(dev), o.buffers,
                dax_get_timeout(dev));
    std::printf("  timeouts %ld, skipped %ld, lost %ld%s\n", s.timeouts, s.skipped, s.lost,
                dax_framesync_mode(dev) ? " (from the frame footers)" : "");
    if (s.saved == 1) std::printf("  saved 1 image: %s\n", s.first_saved.c_str());
    if (s.saved > 1)
        std::printf("  saved %ld images: %s ... %s\n", s.saved, s.first_saved.c_str(),
                    s.last_saved.c_str());
}

void usage() {
    std::fprintf(stderr,
                 "usage: dax take [-c FILE] [-n N] [-b N] [-t MS] [-o NAME [-k N] [-f FORMAT] "
                 "[--shift N]] [--continuous|-s|-l] [DEVICE]\n");
}

} // namespace

int run_take(int argc, char **argv) {
    Options o;
    if (!parse(argc, argv, &o)) {
        usage();
        return kUsage;
    }
    Channel ch = open_channel(o.device);
    if (!ch) {
        std::fprintf(stderr, "dax take: cannot open %s\n", o.device.c_str());
        return kFailed;
    }
    DaxDev *dev = ch.get();
    // Comes before can_save and the ring, since the camera file can change the depth and image
    // size they depend on. It prints its own message on failure.
    if (!o.config.empty() && !initialise_channel(dev, o.device, o.config, "", false))
        return kFailed;
    std::string why;
    if (!o.save_name.empty() && !can_save(o.save, dax_get_depth(dev), &why)) {
        std::fprintf(stderr, "dax take: %s\n", why.c_str());
        return kFailed;
    }
    // Set after the initialisation so that the user's value is the one left in force.
    if (o.timeout_ms) dax_set_timeout(dev, static_cast<int>(o.timeout_ms));
    // The result is not checked here: the counting functions ask dax_framesync_mode whether
    // footers are on and choose their method by it.
    dax_enable_framesync(dev, 1);
    if (dax_multibuf(dev, static_cast<int>(o.buffers)) != 0) {
        std::fprintf(stderr, "dax take: cannot make a ring of %ld buffers for %s\n", o.buffers,
                     o.device.c_str());
        return kFailed;
    }
    auto begun = std::chrono::steady_clock::now();
    Stats s = acquire(dev, o);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    report(o, dev, s, seconds);
    // A take that got all its frames still fails if any were lost or a wait timed out; skipped
    // images do not count against it.
    return s.lost || s.timeouts || s.frames < o.frames ? kFailed : kOk;
}

} // namespace dax_tool
