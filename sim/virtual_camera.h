// The virtual camera's image side: a sensor read out line by line at the camera's pixel clock,
// behind the board's camera interface. Each frame takes the shape the interface was told at
// the moment it begins (the window, the data path's taps, bits and inversion, the timecode
// footer), so a setting the host never wrote to the board shows in the frames. Frames carry
// the pattern of frame_pattern.h with the camera's own frame count, which runs on across lost
// frames, read out in the camera's own order (sensor_readout.h): raster order unless its
// description gives taps or packing.
//
// The camera's own settings show too: its binning shrinks the sensor it sends, and its gain
// and exposure scale the pattern's brightness against the exposure its description gives
// (none given: no scaling). When the grabber times the exposure on the control line, the
// grabber's exposure is the one that counts.
//
// A camera triggered on the control line ("start") exposes once per pulse: the board pulses
// at each transfer's start, or, with a trigger source on, at the trigger input's active
// edges; a start-exposure command pulses it once at any time, and the frame-rate generator
// pulses it every frame period, which makes the camera run free at that period.
//
// Time: with a pixel clock the camera sends its frames in real time, each no sooner than the
// longest of its readout, its exposure and the frame period after the last. Without one it
// sends them as fast as memory takes them and only reports the interval it would keep.
//
// The board thread alone calls the DataSource functions; triggers, faults and the frame count
// are safe from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

#include "camera_interface.h"
#include "camera_state.h"
#include "data_source.h"
#include "description.h"
#include "frame_pattern.h"

namespace qorsim {

// What the camera sees of the board at the start of a frame.
struct BoardView {
    CameraInterface interface;
    bool footer = false;
    FooterTime footer_time; // what the timecode unit decoded as the frame began
    GrabberTiming timing;
    CameraState state; // the camera's own settings
};

// The camera's frame in pixel clocks, as its frame-valid and line-valid lines show it: lines of
// `active` clocks with line valid high, each followed by `blank` clocks low, frame valid high
// over all of them, and `frame_clocks` from one frame's start to the next.
struct ClockTiming {
    uint32_t pixel_clock_hz = 0;
    uint32_t active = 0, blank = 0, lines = 0;
    uint64_t frame_clocks = 0;
    bool operator==(const ClockTiming &) const = default;
};

class VirtualCamera final : public DataSource {
  public:
    // board reads the interface's registers; overrun makes the interface FIFO overflow.
    VirtualCamera(const CameraImageDescription &d, std::function<BoardView()> board,
                  std::function<void()> overrun);

    size_t frame_bytes(size_t buffer_bytes) override;
    bool frame_ready() const override;
    uint32_t frame_interval_us() const override;
    void fill(uint32_t number, size_t offset, uint8_t *dst, size_t size) override;
    uint32_t line_width(size_t frame_bytes) const override;

    // A trigger from source: counted when the camera waits for that kind.
    void trigger(CameraImageDescription::Trigger source);
    void set_faults(const ImageFaults &faults);
    // An unplugged camera sends nothing until it is plugged back in.
    void set_plugged(bool on) { plugged_ = on; }
    // Back to the faults the description gave.
    void reset_faults() { set_faults(desc_.faults); }
    uint32_t frames_sent() const { return sent_.load(); }
    uint32_t triggers_heard() const { return triggers_.load(); }
    // The interface's frame-valid counter: frames the camera sent since it was last reset.
    uint32_t frame_valid_count() const { return sent_.load() - frame_valid_base_.load(); }
    void reset_frame_valid_count() { frame_valid_base_ = sent_.load(); }
    // The interface's timecode footer was switched on or off: switching it off restarts the
    // footer's frame count, which then counts the frames sent after that moment.
    void footer_switched(bool on);
    // How the last frame sent was made; nothing before the first.
    std::optional<FrameTiming> last_timing() const;
    // The pixel clock the camera sends, 0 while it sends none (unplugged, or a camera that has
    // no real-time clock). Safe with the unit's lock held.
    uint32_t pixel_clock_hz() const;
    // Its frame on the link as it drives it now: its whole sensor as its binning shrinks it,
    // whatever window the grabber keeps, frames following back to back at its interval;
    // nothing while it sends no pixel clock. Takes the unit's lock.
    std::optional<ClockTiming> clock_timing() const;

  private:
    // The exposure, brightness and interval of the frame in progress, from the board's view.
    void time_frame();
    bool runs_free() const;
    bool gated() const;
    uint32_t next_frame_number() const;
    ImageFaults faults() const;
    // Bytes of the image part of the frame in progress, before any footer.
    size_t image_bytes() const;
    // Fits the sending order to the frame in progress's window.
    void fit_readout();
    // Makes the whole frame in progress in raw_.
    void send_frame();

    const CameraImageDescription desc_;
    std::function<BoardView()> board_;
    std::function<void()> overrun_;

    mutable std::mutex faults_mutex_;
    ImageFaults faults_;
    std::atomic<bool> plugged_ = true;
    std::atomic<uint32_t> triggers_ = 0;
    std::atomic<uint32_t> sent_ = 0; // the camera's frame count: the last frame it sent
    std::atomic<uint32_t> frame_valid_base_ = 0;
    std::atomic<bool> footer_on_ = false;
    std::atomic<uint32_t> footer_base_ = 0;
    uint32_t used_triggers_ = 0; // board thread only
    FrameLayout layout_;         // of the frame in progress; board thread only
    uint32_t frame_ = 0;         // its number
    BoardView view_;             // the board at its start; board thread only
    FrameTiming timing_;         // how it is made; board thread only
    mutable std::mutex report_mutex_;
    std::optional<FrameTiming> sent_timing_;            // of the last frame sent
    std::chrono::steady_clock::time_point first_frame_; // when frame 1 began
    // A camera that reorders or packs its pixels: its sending order for the window it was last
    // fitted to, the bytes that window takes, and the frame in progress as it goes out. Board
    // thread only.
    std::vector<uint32_t> order_;
    uint32_t order_width_ = 0, order_height_ = 0;
    size_t raw_image_bytes_ = 0;
    std::vector<uint8_t> raw_;
};

} // namespace qorsim
