#include "virtual_camera.h"

#include <algorithm>
#include <cstring>

namespace qorsim {
namespace {

using Trigger = CameraImageDescription::Trigger;

// The frame the interface expects: the window when it crops (horizontal counts in groups of
// one pixel per tap on Camera Link boards), else the whole sensor; never more than the sensor
// sends, which binning shrinks.
FrameLayout layout_for(const CameraImageDescription &d, const BoardView &b) {
    const CameraInterface &ci = b.interface;
    uint32_t taps = ci.camera_link ? std::max(ci.taps, 1u) : 1;
    uint32_t sensor_width = std::max(d.sensor_width / b.state.bin_h, 1u);
    uint32_t sensor_height = std::max(d.sensor_height / b.state.bin_v, 1u);
    FrameLayout l;
    l.sensor_width = sensor_width;
    l.bits = ci.camera_link ? ci.bits_per_pixel : 8;
    // A camera that packs its pixels puts bits of its own into the link's bytes.
    if (d.readout.packed_bits() != 0) l.bits = static_cast<uint32_t>(d.readout.packed_bits());
    l.footer = b.footer;
    l.footer_time = b.footer_time;
    l.invert = b.timing.invert;
    if (ci.window_on) {
        l.x0 = std::min(ci.hskip * taps, sensor_width - 1);
        l.y0 = std::min(ci.vskip, sensor_height - 1);
        l.width = std::min((ci.hactv + 1) * taps, sensor_width - l.x0);
        l.height = std::min(ci.vactv + 1, sensor_height - l.y0);
    } else {
        l.width = sensor_width;
        l.height = sensor_height;
    }
    return l;
}

// The exposure in force: the grabber's timer when it times the exposure, else the camera's own
// setting, else the reference exposure the description gives.
uint32_t exposure_in_force(const CameraImageDescription &d, const BoardView &b) {
    return b.timing.timed_exposure_us.value_or(b.state.exposure_us.value_or(d.exposure_us));
}

// The shortest interval the board allows the camera: a frame period that drives it, or the
// frame valid the interface stretches.
uint32_t board_period_us(const CameraImageDescription &d, const BoardView &b) {
    uint32_t drive = d.trigger == Trigger::Start ? b.timing.frame_period_us : 0;
    return std::max(drive, b.timing.frame_valid_stretch_us);
}

} // namespace

VirtualCamera::VirtualCamera(const CameraImageDescription &d, std::function<BoardView()> board,
                             std::function<void()> overrun)
    : desc_(d), board_(std::move(board)), overrun_(std::move(overrun)), faults_(d.faults) {}

size_t VirtualCamera::frame_bytes(size_t) {
    view_ = board_();
    layout_ = layout_for(desc_, view_);
    layout_.footer_base = footer_base_.load();
    time_frame();
    fit_readout();
    return image_bytes() + (layout_.footer ? kFooterBytes : 0);
}

void VirtualCamera::fit_readout() {
    if (desc_.readout.plain()) return;
    if (order_width_ == layout_.width && order_height_ == layout_.height) return;
    int w = static_cast<int>(layout_.width), h = static_cast<int>(layout_.height);
    order_ = desc_.readout.send_order(w, h);
    raw_image_bytes_ =
        desc_.readout.raw_bytes(order_.size(), w, h, static_cast<int>(layout_.pixel_bytes()));
    order_width_ = layout_.width;
    order_height_ = layout_.height;
}

size_t VirtualCamera::image_bytes() const {
    return desc_.readout.plain() ? layout_.image_bytes() : raw_image_bytes_;
}

// The exposure in force: the grabber's timer when it times the exposure, else the camera's own
// setting, else the reference exposure the description gives, against which gain and exposure
// scale the brightness. The interval is the readout of each line and its blanking at the
// pixel clock and the blanking lines, never shorter than the exposure, a frame period that
// drives the camera, or the frame valid the interface stretches.
void VirtualCamera::time_frame() {
    const uint32_t reference = desc_.exposure_us;
    FrameTiming t;
    t.grabber_timed = view_.timing.timed_exposure_us.has_value();
    t.exposure_us = exposure_in_force(desc_, view_);
    uint64_t readout = 0;
    if (desc_.pixel_clock_mhz != 0)
        readout = uint64_t{layout_.width + desc_.hblank} * (layout_.height + desc_.vblank) /
                  desc_.pixel_clock_mhz;
    uint32_t period = board_period_us(desc_, view_);
    t.interval_us = static_cast<uint32_t>(
        std::min<uint64_t>(std::max<uint64_t>({readout, t.exposure_us, period}), UINT32_MAX));
    timing_ = t;
    layout_.brightness.times = uint64_t{view_.state.gain} * (reference ? t.exposure_us : 1);
    layout_.brightness.per = 100 * uint64_t{reference ? reference : 1};
}

// A camera on the control line runs free while the frame-rate generator drives it.
bool VirtualCamera::runs_free() const {
    return desc_.trigger == Trigger::Free ||
           (desc_.trigger == Trigger::Start && view_.timing.frame_period_us != 0);
}

// Whether the frame waits for a trigger of the camera's kind; a camera on the control line
// waits only while a trigger source takes the pulses from the transfers' starts.
bool VirtualCamera::gated() const {
    if (runs_free()) return false;
    return desc_.trigger != Trigger::Start || view_.timing.external_trigger;
}

bool VirtualCamera::frame_ready() const {
    if (!plugged_.load()) return false;
    ImageFaults f = faults();
    if (f.stop_after >= 0 && next_frame_number() > f.stop_after) return false;
    return !gated() || triggers_.load() > used_triggers_;
}

// Only a camera with a pixel clock keeps its interval in real time.
uint32_t VirtualCamera::frame_interval_us() const {
    return desc_.pixel_clock_mhz == 0 ? 0 : timing_.interval_us;
}

// The camera's next frame after the last it sent: a dropped frame never reaches the board, and
// a free-running camera has moved on to the frame its clock is at. Its clock counts from the
// first frame sent, and a transfer that begins less than a frame time after a frame's start
// still takes that frame whole, as the interface's FIFO holds it.
uint32_t VirtualCamera::next_frame_number() const {
    uint32_t next = sent_.load() + 1;
    uint32_t drop = faults().drop_every;
    if (drop && next % drop == 0) ++next;
    uint32_t interval = frame_interval_us();
    if (runs_free() && interval && next > 1) {
        auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now() - first_frame_);
        auto frames = elapsed.count() / interval;
        next = std::max(next, static_cast<uint32_t>(frames) + 1);
    }
    return next;
}

void VirtualCamera::fill(uint32_t, size_t offset, uint8_t *dst, size_t size) {
    if (offset == 0) {
        frame_ = next_frame_number();
        if (frame_ == 1) first_frame_ = std::chrono::steady_clock::now();
        sent_.store(frame_);
        // The frame answers the earliest pulse not yet answered; a pulse that came while no
        // transfer waited is the frame the interface's FIFO held for this one.
        if (!runs_free() && triggers_.load() > used_triggers_) ++used_triggers_;
        {
            std::lock_guard lock(report_mutex_);
            sent_timing_ = timing_;
        }
        if (faults().overrun_at == frame_) overrun_();
    }
    if (desc_.readout.plain()) {
        fill_frame(layout_, frame_, offset, dst, size);
    } else {
        if (offset == 0) send_frame();
        std::memcpy(dst, raw_.data() + offset, std::min(size, raw_.size() - offset));
    }
    size_t footer_at = image_bytes();
    if (layout_.footer && faults().bad_footer == frame_ && offset <= footer_at &&
        footer_at < offset + size)
        dst[footer_at - offset] ^= 0xFF;
}

// A reordering or packing camera's frame is made whole before it goes out, as the sending
// order takes pixels from anywhere in the window.
void VirtualCamera::send_frame() {
    raw_.assign(image_bytes() + (layout_.footer ? kFooterBytes : 0), 0);
    desc_.readout.send(frame_values(layout_, frame_), order_, static_cast<int>(layout_.width),
                       static_cast<int>(layout_.height), static_cast<int>(layout_.pixel_bytes()),
                       raw_.data());
    if (layout_.footer)
        frame_footer(frame_ - layout_.footer_base, raw_.data() + image_bytes(),
                     layout_.footer_time);
}

uint32_t VirtualCamera::line_width(size_t) const {
    if (desc_.readout.plain() || layout_.height == 0) return layout_.width * layout_.pixel_bytes();
    return static_cast<uint32_t>(raw_image_bytes_ / layout_.height);
}

void VirtualCamera::trigger(Trigger source) {
    if (source == desc_.trigger) ++triggers_;
}

void VirtualCamera::footer_switched(bool on) {
    if (footer_on_.exchange(on) && !on) footer_base_ = sent_.load();
}

void VirtualCamera::set_faults(const ImageFaults &faults) {
    std::lock_guard lock(faults_mutex_);
    faults_ = faults;
}

std::optional<FrameTiming> VirtualCamera::last_timing() const {
    std::lock_guard lock(report_mutex_);
    return sent_timing_;
}

uint32_t VirtualCamera::pixel_clock_hz() const {
    return plugged_.load() ? desc_.pixel_clock_mhz * 1000000u : 0;
}

// The readout, stretched to the exposure or the board's period when either is longer.
std::optional<ClockTiming> VirtualCamera::clock_timing() const {
    uint32_t hz = pixel_clock_hz();
    if (hz == 0) return std::nullopt;
    BoardView view = board_();
    ClockTiming t;
    t.pixel_clock_hz = hz;
    t.active = std::max(desc_.sensor_width / view.state.bin_h, 1u);
    t.blank = desc_.hblank;
    t.lines = std::max(desc_.sensor_height / view.state.bin_v, 1u);
    uint64_t readout = uint64_t{t.active + t.blank} * (t.lines + desc_.vblank);
    uint64_t longest_us = std::max(exposure_in_force(desc_, view), board_period_us(desc_, view));
    t.frame_clocks = std::max(readout, longest_us * desc_.pixel_clock_mhz);
    return t;
}

ImageFaults VirtualCamera::faults() const {
    std::lock_guard lock(faults_mutex_);
    return faults_;
}

} // namespace qorsim
