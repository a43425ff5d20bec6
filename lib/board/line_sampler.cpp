// Measuring a camera's frame and line timing with the grabber's sampler firmware, or from a
// saved stream of its transition words.

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "abi/register_map.h"
#include "board/line_sampler_internal.h"

namespace {

using qor::sampler::WordFolder;

constexpr const char *kSamplerFirmware = "tracefw";
constexpr int kDefaultTimeoutMs = 1000;
constexpr const char *kBanner = "*********************************";

constexpr uint32_t kClockRegisters[] = {qor::regs::kSamplerClockLow, qor::regs::kSamplerClockMid,
                                        qor::regs::kSamplerClockHigh};

struct FileCloser {
    void operator()(FILE *f) const {
        if (f) std::fclose(f);
    }
};
using File = std::unique_ptr<FILE, FileCloser>;

struct BufferFree {
    void operator()(unsigned char *p) const { qor_free(p); }
};

// Puts the sampler firmware on the board unless it is there already (restore: always, and
// the name of the firmware to put back afterwards goes to *previous). False when it could
// not be loaded (reported).
bool select_sampler(QorDev *dev, int verbose, bool quiet, bool restore, std::string *previous) {
    *previous = qor::sampler::current_firmware(dev);
    if (!quiet) std::printf("Current firmware is %s\n", previous->c_str());
    if (!restore && previous->starts_with(kSamplerFirmware)) return true;
    return qor::sampler::load_firmware(dev, kSamplerFirmware, verbose, quiet, true);
}

// Starts the firmware sampling into a ring of the summary's size; the sampling clock is what
// the firmware reports. False when the ring cannot be set up (reported).
bool start_sampling(QorDev *dev, ClTimingSummary *s, int timeout_ms) {
    qor_set_rtimeout(dev, timeout_ms);
    qor_reg_write(dev, qor::regs::kDaxCmd, qor::regs::kSamplerCmdReset);
    qor_msleep(50);
    uint32_t clock = 0;
    for (int i = 0; i < 3; ++i)
        clock |= (qor_intfc_read(dev, kClockRegisters[i] & 0xFFFF) & 0xFF) << (8 * i);
    s->clock_hz = clock * 100.0;
    uint32_t ignore = ((static_cast<uint32_t>(s->signal_mask) >> 12) & 0xF) ^ 0xF;
    qor_reg_write(dev, qor::regs::kSamplerIgnore, ignore);
    qor_reg_write(dev, qor::regs::kDaxCmd, qor::regs::kSamplerCmdStart);
    if (qor_configure_ring_buffers(dev, s->bufsize, s->numbufs, 0, nullptr) != 0) {
        qor_msg(QOR_MSG_LIB_ERROR, "cl_logic: cannot set up %d sampling buffers of %d bytes\n",
                s->numbufs, s->bufsize);
        return false;
    }
    qor_start_buffers(dev, static_cast<uint32_t>(s->numbufs));
    return true;
}

// Time-outs the board counted since sampling began: the driver's count runs on from earlier
// runs.
class Timeouts {
  public:
    Timeouts(QorDev *dev, int max) : dev_(dev), max_(max), base_(dev ? qor_timeouts(dev) : 0) {}
    bool too_many() const {
        return dev_ && max_ > 0 && qor_timeouts(dev_) - base_ > static_cast<uint32_t>(max_);
    }
    // After a block that brought no words: go on waiting only while there is a limit and it
    // is not passed.
    bool keep_waiting() const { return dev_ && max_ > 0 && !too_many(); }

  private:
    QorDev *dev_;
    int max_;
    uint32_t base_;
};

// Folds blocks until the frames are measured or the input ends; false when a frame record
// could not be kept.
bool sample(QorDev *dev, FILE *infile, ClTimingSummary *s, uint16_t *block, FILE *capture,
            int verbose, int max_frames, int max_timeouts) {
    WordFolder folder(s, max_frames, verbose != 0);
    Timeouts timeouts(dev, max_timeouts);
    // A board's block is bufsize bytes, a file's up to bufsize words: the work buffer holds
    // either.
    int len = s->bufsize;
    while (s->nframes < max_frames) {
        size_t words = get_next_logic_buffer(block, len, dev, infile);
        if (words == 0) {
            if (timeouts.keep_waiting()) continue;
            break;
        }
        if (timeouts.too_many()) break;
        if (capture) std::fwrite(block, 2, words, capture);
        folder.fold(block, words);
        if (folder.out_of_memory()) return false;
    }
    return true;
}

} // namespace

extern "C" {

size_t get_buffer_card(void *dst, int len, QorDev *dev) {
    if (!dst || !dev || len <= 0) return 0;
    unsigned char *buf = qor_wait_for_buffers(dev, 1);
    // A wait that did not complete leaves the buffer as it was, words already folded: none
    // is taken, and the buffer waited for stays queued.
    if (!buf || dev->last_wait_ret >= 2) return 0;
    uint32_t slot = (dev->donecount - 1) % std::max(dev->ring_buffer_numbufs, 1u);
    size_t bytes = std::min<size_t>(static_cast<size_t>(len),
                                    static_cast<size_t>(dev->rb_control[slot].allocated_size));
    // A transfer completed by its time-out holds only the bytes moved before it.
    if (dev->last_wait_ret == 1 && qor_timeouts(dev) != 0)
        bytes = std::min<size_t>(bytes, qor_get_timeout_count(dev));
    std::memcpy(dst, buf, bytes);
    qor_start_buffers(dev, 1);
    return bytes / 2;
}

size_t get_buffer_file(void *dst, int count, FILE *file) {
    if (!dst || !file || count <= 0) return 0;
    return std::fread(dst, 2, static_cast<size_t>(count), file);
}

size_t get_next_logic_buffer(void *dst, int len, QorDev *dev, FILE *file) {
    return dev ? get_buffer_card(dst, len, dev) : get_buffer_file(dst, len, file);
}

int dax_cl_logic_sample(QorDev *dev, FILE *infile, ClTimingSummary *summary, int verbose, int quiet,
                        int restore, const char *capture_path, int max_frames, int timeout_ms,
                        int max_timeouts) {
    if (!summary || summary->bufsize <= 0 || summary->bufsize > INT_MAX / 2 ||
        summary->numbufs <= 0) {
        qor_msg(QOR_MSG_LIB_ERROR, "cl_logic: no summary, or no buffers to sample into\n");
        return -1;
    }
    std::string previous;
    if (dev && !select_sampler(dev, verbose, quiet, restore, &previous)) return -1;
    // From here on the previous firmware is put back on every way out, when asked.
    auto put_back = [&](int result) {
        if (!dev || !restore) return result;
        qor::sampler::load_firmware(dev, previous, verbose, quiet, false);
        return result;
    };
    File capture;
    if (dev && capture_path && *capture_path) capture.reset(std::fopen(capture_path, "wb"));
    if (dev && !start_sampling(dev, summary, timeout_ms > 0 ? timeout_ms : kDefaultTimeoutMs))
        return put_back(-1);
    std::unique_ptr<unsigned char, BufferFree> work(qor_alloc(2 * summary->bufsize));
    if (!work) {
        qor_msg(QOR_MSG_LIB_ERROR, "cl_logic: no memory for a %d-byte work buffer\n",
                2 * summary->bufsize);
        return put_back(-1);
    }
    if (!quiet)
        std::printf("\n%s\nSampling transition data from the camera\n%s\n", kBanner, kBanner);
    bool kept = sample(dev, infile, summary, reinterpret_cast<uint16_t *>(work.get()),
                       capture.get(), verbose, max_frames, max_timeouts);
    capture.reset();
    return put_back(kept ? 0 : -1);
}

} // extern "C"
