// What the line sampler's files share: the frame records' growth and the fold of transition
// words into a summary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "libqor.h"

namespace qor::sampler {

// Appends a record, growing the records by 256 when they are full; false (reported) when
// memory ran out, and the record is not kept.
bool add_frame(ClTimingSummary *s, const ClTimingFrame &frame);

// The fold of a stream of transition words into a summary. Its state spans blocks, so a
// frame may begin in one block and end in a later one. Statistics begin with the first frame
// that rises after the stream's third fall of frame valid: the frames before only settle
// where in a frame the stream began.
class WordFolder {
  public:
    WordFolder(ClTimingSummary *summary, int max_frames, bool verbose);
    // Folds the words in order; stops early once max_frames frames are measured.
    void fold(const uint16_t *words, size_t count);
    // Frames measured reached max_frames.
    bool done() const;
    // A frame record could not be kept for want of memory.
    bool out_of_memory() const { return out_of_memory_; }

  private:
    void frame_rose(uint16_t w);
    void frame_fell(uint16_t w);
    void line_started(uint16_t w);

    ClTimingSummary *s_;
    int max_frames_;
    bool verbose_;
    uint32_t mask_;
    int frame_ = -1;        // frames that have ended, less one
    uint16_t previous_ = 0; // the last change word
    uint32_t watched_ = 0;  // its watched signals
    int64_t run_ = 0;       // clocks since the last change inside a frame
    int64_t gap_ = 0;       // the run when the current frame rose
    int64_t kept_gap_ = 0;  // the last non-zero gap measured
    int line_ = 0;          // line starts in the current frame
    bool in_frame_ = false;
    int64_t frame_time_ = 0; // clocks since frame valid rose
    int line_clocks_ = 1;    // the most recent line's length
    int last_line_gap_ = 0;
    bool out_of_memory_ = false;
};

} // namespace qor::sampler

namespace qor::sampler {

// The name of the firmware the board's PROM holds, cut at its first '-'.
std::string current_firmware(QorDev *dev);

// Stores firmware `name` in the board's PROM with the outside flash utility and reloads the
// board's PCI configuration so that it runs. Unless quiet, banners frame the load. With
// checked, a utility that cannot be run or fails is reported and the result is false; the
// PCI configuration is then left alone. The utility's answers come from "promtool.y", which
// this creates in the current directory: false (reported) when it cannot.
bool load_firmware(QorDev *dev, const std::string &name, int verbose, bool quiet, bool checked);

} // namespace qor::sampler
