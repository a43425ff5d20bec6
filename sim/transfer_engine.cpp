#include "transfer_engine.h"

#include <algorithm>

namespace qorsim {
namespace {

// Data moves in pieces of this size, so a cancel or timeout takes effect within one piece and
// the byte count advances visibly during a large buffer.
constexpr uint32_t kPiece = 256 * 1024;

// The interrupts a completed transfer raises.
constexpr uint32_t kEventEndOfDma = 1;
constexpr uint32_t kEventBufferDone = 2;

} // namespace

TransferEngine::TransferEngine(DmaLock &lock, RingRegistry &ring, DmaTimestamps &clock,
                               DmaActions &actions, std::function<void(uint32_t)> raise_event,
                               DataSource &source, DataSink &sink)
    : lock_(lock), ring_(ring), clock_(clock), actions_(actions),
      raise_event_(std::move(raise_event)), source_(source), sink_(sink) {
    board_ = std::thread([this] { run(); });
}

void TransferEngine::join() {
    if (board_.joinable()) board_.join();
}

// ---- Transfer control -----------------------------------------------------------------

void TransferEngine::start(uint32_t count) {
    if (count == 0) return;
    {
        Lock lk(lock_.mutex);
        requested_ += count;
        paused_ = false;
        if (continuous_) running_continuous_ = true;
    }
    lock_.work.notify_all();
}

void TransferEngine::stop() { lock_.set(paused_, true); }

void TransferEngine::resume() {
    lock_.set(paused_, false);
    lock_.work.notify_all();
}

void TransferEngine::cancel() {
    Lock lk(lock_.mutex);
    give_up(lk);
}

void TransferEngine::give_up(Lock &lk) {
    stop_transfer(lk);
    started_ = done_;
    requested_ = done_;
    running_continuous_ = false;
}

void TransferEngine::set_done_count(uint32_t n) {
    Lock lk(lock_.mutex);
    restart_counts(lk, n);
}

void TransferEngine::restart_counts(Lock &lk, uint32_t n) {
    stop_transfer(lk);
    done_ = started_ = requested_ = consumed_ = n;
    running_continuous_ = false;
    overflow_ = 0;
    lock_.changed.notify_all();
}

void TransferEngine::set_continuous(bool on) {
    Lock lk(lock_.mutex);
    continuous_ = on;
    if (!on) {
        running_continuous_ = false;
        requested_ = started_;
    }
}

void TransferEngine::set_datapath(uint32_t value) { lock_.set(datapath_, value); }

void TransferEngine::set_direction(uint32_t output) { lock_.set(direction_, output); }

void TransferEngine::set_pacing(const Pacing &p) {
    {
        Lock lk(lock_.mutex);
        pacing_ = p;
        next_frame_ = Clock::now();
    }
    lock_.work.notify_all();
}

void TransferEngine::poke() {
    Lock lk(lock_.mutex);
    lock_.work.notify_all();
}

// ---- Letting go -----------------------------------------------------------------------

// No transfer starts while a caller waits here (holds_), so the caller finds the engine idle
// when this returns with the lock held and can change the ring before the board thread looks
// at it again.
void TransferEngine::stop_transfer(Lock &lk) {
    if (!current_.active) return;
    ++holds_;
    current_.cancel = true;
    lock_.work.notify_all();
    lock_.changed.wait(lk, [&] { return !current_.active; });
    --holds_;
    lock_.work.notify_all();
}

void TransferEngine::stop_transfer_on(Lock &lk, uint32_t slot) {
    if (current_.active && current_.slot == slot) stop_transfer(lk);
}

void TransferEngine::cut_short(Lock &lk) {
    if (!current_.active) return;
    uint64_t sequence = transfer_sequence_;
    current_.truncate = true;
    lock_.work.notify_all();
    lock_.changed.wait(lk, [&] { return !running(lk, sequence); });
}

std::optional<TransferEngine::InProgress> TransferEngine::in_progress(const Lock &) const {
    if (!current_.active) return std::nullopt;
    return InProgress{transfer_sequence_, current_.number, current_.bytes};
}

bool TransferEngine::running(const Lock &, uint64_t sequence) const {
    return current_.active && transfer_sequence_ == sequence;
}

void TransferEngine::consumed(const Lock &, uint32_t n) { consumed_ = std::max(consumed_, n); }

// ---- The board thread -----------------------------------------------------------------

void TransferEngine::run() {
    Lock lk(lock_.mutex);
    for (;;) {
        lock_.work.wait(lk, [&] { return lock_.shutdown || can_start(lk); });
        if (lock_.shutdown) return;
        transfer(lk);
    }
}

bool TransferEngine::can_start(const Lock &lk) const {
    if (holds_ || paused_ || ring_.size(lk) == 0) return false;
    if (!running_continuous_ && started_ >= requested_) return false;
    return ring_.registered(lk, started_ % ring_.size(lk));
}

void TransferEngine::transfer(Lock &lk) {
    uint32_t number = started_ + 1;
    uint32_t slot = started_ % ring_.size(lk);
    Slot s = ring_.slot(lk, slot);
    ++started_;
    ++transfer_sequence_;
    if (running_continuous_) requested_ = started_;
    uint32_t size = static_cast<uint32_t>(std::min<size_t>(s.size, source_.frame_bytes(s.size)));
    current_ = Transfer{true, number, slot, 0, size, false, false};
    actions_.perform(lk, true, last_asked_for());
    bool whole = pace(lk) && move_data(lk, s);
    if (whole || (current_.truncate && !current_.cancel && !lock_.shutdown)) {
        complete(lk, s);
    } else if (started_ == number) {
        started_ = number - 1;
    }
    current_.active = false;
    lock_.changed.notify_all();
}

bool TransferEngine::must_leave() const {
    return lock_.shutdown || current_.cancel || current_.truncate;
}

bool TransferEngine::last_asked_for() const {
    return !running_continuous_ && started_ == requested_;
}

// Frames come from the source at its frame rate, if it has one.
// A test's pacing overrides the source's own rate.
bool TransferEngine::pace(Lock &lk) {
    uint32_t interval = pacing_.frame_interval_us;
    if (interval == 0) interval = source_.frame_interval_us();
    if (interval == 0) return true;
    auto due = next_frame_;
    lock_.work.wait_until(lk, due, [&] {
        return must_leave() || (pacing_.frame_interval_us == 0 && source_.frame_interval_us() == 0);
    });
    // The frame clock keeps its beat through a start that came a little late, as a camera
    // does; a start more than a frame late has missed frames, and the beat starts again.
    auto period = std::chrono::microseconds(interval);
    next_frame_ = std::max(due + period, Clock::now());
    return !must_leave();
}

// Bytes of the current frame the source has delivered so far: all of it, or, past the frame
// limit, the partial bytes of a stalled frame.
uint32_t TransferEngine::deliverable() const {
    if (current_.bytes == 0 && !source_.frame_ready()) return 0;
    if (pacing_.frame_limit < 0 || current_.number <= pacing_.frame_limit) return current_.size;
    return std::min(current_.size, pacing_.partial_bytes & ~3u);
}

bool TransferEngine::move_data(Lock &lk, const Slot &s) {
    while (current_.bytes < current_.size) {
        lock_.work.wait(lk, [&] { return must_leave() || current_.bytes < deliverable(); });
        if (must_leave()) return false;
        uint32_t offset = current_.bytes;
        uint32_t n = std::min(kPiece, deliverable() - offset);
        uint32_t number = current_.number;
        lk.unlock();
        if (s.output)
            sink_.take(number, offset, s.address + offset, n);
        else
            source_.fill(number, offset, s.address + offset, n);
        lk.lock();
        current_.bytes += n;
    }
    return true;
}

void TransferEngine::complete(Lock &lk, const Slot &s) {
    Slot &slot = ring_.slot(lk, current_.slot);
    slot.done_at = clock_.stamp(lk, current_.number);
    uint32_t width = std::max<uint32_t>(1, source_.line_width(s.size));
    uint32_t lines = (current_.bytes + width - 1) / width;
    slot.status_word =
        (std::min<uint32_t>(lines, 0xFFFF)) | (std::min<uint32_t>(width, 0xFFFF) << 16);
    last_bytes_ = current_.bytes;
    last_number_ = current_.number;
    done_ = current_.number;
    // The slot held buffer done - ring size; overwriting it before the application has moved
    // past it (it may still be reading the last buffer it waited for) is an overflow.
    uint32_t ring = ring_.size(lk);
    if (ring && done_ > ring && done_ - ring >= consumed_) overflow_ = 1;
    actions_.perform(lk, false, last_asked_for());
    raise_event_(kEventEndOfDma);
    raise_event_(kEventBufferDone);
}

// ---- Counters -------------------------------------------------------------------------

uint32_t TransferEngine::done_count() { return lock_.get(done_); }

uint32_t TransferEngine::started_count() { return lock_.get(requested_); }

uint32_t TransferEngine::overflow() { return lock_.get(overflow_); }

void TransferEngine::force_overflow() { lock_.set(overflow_, 1); }

uint32_t TransferEngine::byte_count() {
    Lock lk(lock_.mutex);
    auto now = in_progress(lk);
    return now ? now->bytes : 0;
}

std::pair<uint32_t, uint32_t> TransferEngine::buffer_byte_count() {
    Lock lk(lock_.mutex);
    if (current_.active) return {current_.bytes, current_.number};
    return {last_bytes_, last_number_};
}

uint32_t TransferEngine::goodbits() {
    Lock lk(lock_.mutex);
    uint32_t bytes = current_.active ? current_.bytes : last_bytes_;
    return bytes % 4 ? (bytes % 4) * 8 : 32;
}

uint32_t TransferEngine::holds() { return lock_.get(holds_); }

} // namespace qorsim
