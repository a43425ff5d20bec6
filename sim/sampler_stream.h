// The grabber's line sampler firmware. Once the PROM holds a firmware whose name begins with
// "tracefw" and the board's PCI configuration is reloaded, the board runs it instead of the
// frame grabber: it samples the camera's frame-valid and line-valid lines on the camera's
// pixel clock and delivers, by DMA, one 16-bit transition word per stretch of unchanged
// signals (bits 0-11 the stretch's clocks less one, bit 13 line valid, bit 14 frame valid;
// bits 12 and 15 carry nothing from the virtual camera). A stretch longer than a word holds
// goes on in further words of the same state. The stream is endless: frame after frame, the
// camera's control lines held in free-run, so a triggered camera sends frames back to back
// at its interval. Without a pixel clock (no camera, or one unplugged) nothing is sampled and
// transfers wait.
//
// Its registers: the command register takes 0x80 (reset: sampling stops) and 2 (start: a new
// stream begins, part-way into a frame, as the firmware starts whenever it is told);
// DAX_CFG bits 0-3 make it ignore signal bits 12-15 (they read 0, and their changes start no
// word); interface registers 4-6 read the sampling clock in units of 100 Hz.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "data_source.h"
#include "unit_state.h"
#include "virtual_camera.h"

namespace qorsim {

// The transition words of a camera's frames, frame after frame.
class TransitionStream {
  public:
    // Plans the frame; a stream already running keeps its place when nothing changed.
    void plan(const ClockTiming &timing, uint32_t ignore_bits);
    // Begins again, part-way into a frame.
    void restart();
    uint16_t next();
    // Clocks the words handed out so far cover.
    uint64_t clocks() const { return clocks_; }

  private:
    struct Run {
        uint16_t signals;
        uint64_t clocks;
    };
    void add(uint16_t signals, uint64_t clocks);

    ClockTiming timing_;
    uint32_t ignore_ = ~0u;
    std::vector<Run> runs_; // one frame, runs of equal visible signals
    size_t at_ = 0;
    uint64_t used_ = 0; // clocks of runs_[at_] already handed out
    uint64_t clocks_ = 0;
};

// What feeds a grabber channel's transfers: its camera (or pattern) while the board runs the
// frame grabber firmware, the sampler's transition words while it runs the sampler. Which one
// is decided as each transfer begins.
class PersonalitySource final : public DataSource {
  public:
    PersonalitySource(StateData &state, DataSource &grabber);
    size_t frame_bytes(size_t buffer_bytes) override;
    bool frame_ready() const override;
    uint32_t frame_interval_us() const override;
    void fill(uint32_t number, size_t offset, uint8_t *dst, size_t size) override;
    uint32_t line_width(size_t frame_bytes) const override;

  private:
    bool sampler_running() const;
    // The next block of words, of the camera's timing and the ignore bits in force now.
    void sample_block(size_t words);

    StateData &state_;
    DataSource &grabber_;
    VirtualCamera *camera_; // null when the channel has no camera
    // Board thread only.
    bool sampling_ = false; // the transfer in progress carries transition words
    size_t transfer_bytes_ = 0;
    uint32_t starts_seen_ = 0;
    TransitionStream stream_;
    std::vector<uint16_t> block_;
    uint32_t interval_us_ = 0; // what the last block covered
};

} // namespace qorsim
