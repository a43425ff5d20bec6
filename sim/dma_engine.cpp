// The ring and the board thread that moves the data.

#include "sim/dma_engine.h"

#include <sys/time.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace qorsim {

using namespace qor::abi;

namespace {

// Data moves in pieces of this size, so a cancel or timeout takes effect within one piece and
// the byte count advances visibly during a large buffer.
constexpr uint32_t kPiece = 256 * 1024;
constexpr size_t kPage = 4096;

} // namespace

DmaEngine::DmaEngine(DmaHooks hooks, DataSource &source, DataSink &sink)
    : hooks_(std::move(hooks)), source_(source), sink_(sink), slots_(kMaxSlots),
      registered_(kMaxSlots, false) {
    board_ = std::thread([this] { run(); });
}

DmaEngine::~DmaEngine() { shutdown(); }

void DmaEngine::shutdown() {
    {
        Lock lk(mutex_);
        if (shutdown_) return;
        shutdown_ = true;
        current_.cancel = current_.active;
    }
    work_.notify_all();
    changed_.notify_all();
    if (board_.joinable()) board_.join();
}

// ---- The ring -------------------------------------------------------------------------

int DmaEngine::set_ring_size(uint32_t n) {
    Lock lk(mutex_);
    if (n == 0 || n > max_buffers_) return kStatusInvalid;
    restart_counts(lk, 0);
    ring_size_ = n;
    return 0;
}

uint32_t DmaEngine::ring_size() { return locked_get(ring_size_); }

int DmaEngine::set_max_buffers(uint32_t n) {
    if (n == 0 || n > kMaxSlots) return kStatusInvalid;
    Lock lk(mutex_);
    max_buffers_ = n;
    return 0;
}

uint32_t DmaEngine::max_buffers() { return locked_get(max_buffers_); }

int DmaEngine::register_buffer(const BufferDescriptor &d) {
    if (d.index >= kMaxSlots) return kStatusInvalid;
    Lock lk(mutex_);
    Slot &s = slots_[d.index];
    if (d.address == 0) {
        // A new transfer size for a registered slot; the transfer in progress keeps its own.
        if (!registered_[d.index]) return kStatusInvalid;
        s.size = d.size;
        s.output = d.write_flag != 0;
        return 0;
    }
    stop_transfer_on(lk, d.index);
    s = Slot{};
    s.address = reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(d.address));
    s.size = d.size;
    s.output = d.write_flag != 0;
    registered_[d.index] = true;
    work_.notify_all();
    return 0;
}

int DmaEngine::register_board_buffer(const BufferDescriptor &d) {
    if (d.index >= kMaxSlots || d.address == 0) return kStatusInvalid;
    {
        Lock lk(mutex_);
        if (!in_board_memory(d)) return kStatusInvalid;
    }
    int status = register_buffer(d);
    if (status == 0) {
        Lock lk(mutex_);
        slots_[d.index].board_memory = true;
    }
    return status;
}

bool DmaEngine::in_board_memory(const BufferDescriptor &d) const {
    auto first = static_cast<uintptr_t>(d.address);
    for (const BoardBlock &b : board_memory_) {
        auto base = reinterpret_cast<uintptr_t>(b.memory.get());
        if (first >= base && first - base <= b.size && d.size <= b.size - (first - base))
            return true;
    }
    return false;
}

int DmaEngine::release_buffer(uint32_t slot) {
    if (slot >= kMaxSlots) return kStatusInvalid;
    Lock lk(mutex_);
    stop_transfer_on(lk, slot);
    slots_[slot] = Slot{};
    registered_[slot] = false;
    return 0;
}

uint64_t DmaEngine::allocate_board_memory(uint32_t size) {
    if (size == 0) return 0;
    size_t rounded = (size + kPage - 1) / kPage * kPage;
    void *p = std::aligned_alloc(kPage, rounded);
    if (!p) return 0;
    std::memset(p, 0, rounded);
    Lock lk(mutex_);
    board_memory_.push_back({{static_cast<uint8_t *>(p), std::free}, rounded});
    return reinterpret_cast<uintptr_t>(p);
}

// Slots that lie in board memory go with it, so nothing is left pointing into freed memory.
int DmaEngine::release_board_memory() {
    Lock lk(mutex_);
    if (mode_word_ & 4) return 0;
    for (uint32_t i = 0; i < kMaxSlots; ++i) {
        if (!registered_[i] || !slots_[i].board_memory) continue;
        stop_transfer_on(lk, i);
        slots_[i] = Slot{};
        registered_[i] = false;
    }
    board_memory_.clear();
    return 0;
}

uint32_t DmaEngine::buffer_mode(uint32_t word) {
    Lock lk(mutex_);
    if (word != 0xFFFFFFFFu) mode_word_ = word;
    return mode_word_;
}

void DmaEngine::set_umem_lock(uint32_t method) { locked_set(umem_lock_, method); }

uint32_t DmaEngine::umem_lock() { return locked_get(umem_lock_); }

int DmaEngine::set_sglist(uint64_t address, uint32_t slot, uint32_t count) {
    if (slot >= kMaxSlots) return kStatusInvalid;
    Lock lk(mutex_);
    slots_[slot].sg_address = address;
    slots_[slot].sg_count = count;
    return 0;
}

std::optional<std::pair<uint64_t, uint32_t>> DmaEngine::sglist(uint32_t slot) {
    if (slot >= kMaxSlots) return std::nullopt;
    Lock lk(mutex_);
    return std::make_pair(slots_[slot].sg_address, slots_[slot].sg_count);
}

// ---- Transfer control -----------------------------------------------------------------

void DmaEngine::start(uint32_t count) {
    if (count == 0) return;
    {
        Lock lk(mutex_);
        requested_ += count;
        paused_ = false;
        if (continuous_) running_continuous_ = true;
    }
    work_.notify_all();
}

void DmaEngine::stop() { locked_set(paused_, true); }

void DmaEngine::resume() {
    {
        Lock lk(mutex_);
        paused_ = false;
    }
    work_.notify_all();
}

// The buffer in progress is given up and nothing further starts until told to.
void DmaEngine::cancel() {
    Lock lk(mutex_);
    give_up(lk);
}

void DmaEngine::give_up(Lock &lk) {
    stop_transfer(lk);
    started_ = done_;
    requested_ = done_;
    running_continuous_ = false;
}

void DmaEngine::set_done_count(uint32_t n) {
    Lock lk(mutex_);
    restart_counts(lk, n);
}

void DmaEngine::reset_counts() {
    Lock lk(mutex_);
    restart_counts(lk, 0);
    timeouts_ = 0;
    timeout_bytes_ = 0;
    wait_status_ = 0;
    had_wakeup_ = 0;
}

void DmaEngine::restart_counts(Lock &lk, uint32_t n) {
    stop_transfer(lk);
    done_ = started_ = requested_ = consumed_ = n;
    running_continuous_ = false;
    overflow_ = 0;
    changed_.notify_all();
}

void DmaEngine::set_continuous(bool on) {
    Lock lk(mutex_);
    continuous_ = on;
    if (!on) {
        running_continuous_ = false;
        requested_ = started_;
    }
}

void DmaEngine::set_datapath(uint32_t value) { locked_set(datapath_, value); }

void DmaEngine::set_direction(uint32_t output) { locked_set(direction_, output); }

int DmaEngine::set_start_register(const RegRequest &r) {
    Lock lk(mutex_);
    start_reg_ = r;
    return 0;
}

int DmaEngine::set_end_register(const RegRequest &r) {
    Lock lk(mutex_);
    end_reg_ = r;
    return 0;
}

void DmaEngine::set_start_action(uint32_t action) {
    Lock lk(mutex_);
    start_action_ = action;
    start_action_spent_ = false;
}

void DmaEngine::set_end_action(uint32_t action) {
    Lock lk(mutex_);
    end_action_ = action;
    end_action_spent_ = false;
}

void DmaEngine::set_pacing(const Pacing &p) {
    {
        Lock lk(mutex_);
        pacing_ = p;
        next_frame_ = Clock::now();
    }
    work_.notify_all();
}

// Stops the transfer in progress and waits until the board thread has let go of its memory.
// No transfer starts meanwhile, so the caller finds the engine idle when this returns (with
// the lock held) and can change the ring before the board thread looks at it again.
void DmaEngine::stop_transfer(Lock &lk) {
    if (!current_.active) return;
    ++holds_;
    current_.cancel = true;
    work_.notify_all();
    changed_.wait(lk, [&] { return !current_.active; });
    --holds_;
    work_.notify_all();
}

bool DmaEngine::transfer_ended(uint64_t sequence) const {
    return !current_.active || transfer_sequence_ != sequence;
}

void DmaEngine::stop_transfer_on(Lock &lk, uint32_t slot) {
    if (current_.active && current_.slot == slot) stop_transfer(lk);
}

// ---- The board thread -----------------------------------------------------------------

void DmaEngine::run() {
    Lock lk(mutex_);
    for (;;) {
        work_.wait(lk, [&] { return shutdown_ || can_start(); });
        if (shutdown_) return;
        transfer(lk);
    }
}

bool DmaEngine::can_start() const {
    if (holds_ || paused_ || ring_size_ == 0) return false;
    if (!running_continuous_ && started_ >= requested_) return false;
    return registered_[started_ % ring_size_];
}

void DmaEngine::transfer(Lock &lk) {
    uint32_t number = started_ + 1;
    uint32_t slot = started_ % ring_size_;
    Slot s = slots_[slot];
    ++started_;
    ++transfer_sequence_;
    if (running_continuous_) requested_ = started_;
    current_ = Transfer{true, number, slot, 0, s.size, false, false};
    perform(true);
    bool whole = pace(lk) && move_data(lk, s);
    if (whole || (current_.truncate && !current_.cancel && !shutdown_)) {
        complete(s);
    } else if (started_ == number) {
        started_ = number - 1;
    }
    current_.active = false;
    forced_number_ = 0;
    changed_.notify_all();
}

bool DmaEngine::must_leave() const { return shutdown_ || current_.cancel || current_.truncate; }

// Frames come from the source at its frame rate, if it has one.
bool DmaEngine::pace(Lock &lk) {
    if (pacing_.frame_interval_us == 0) return true;
    auto due = next_frame_;
    work_.wait_until(lk, due, [&] { return must_leave() || pacing_.frame_interval_us == 0; });
    next_frame_ =
        std::max(due, Clock::now()) + std::chrono::microseconds(pacing_.frame_interval_us);
    return !must_leave();
}

// Bytes of the current frame the source has delivered so far: all of it, or, past the frame
// limit, the partial bytes of a stalled frame.
uint32_t DmaEngine::deliverable() const {
    if (pacing_.frame_limit < 0 || current_.number <= pacing_.frame_limit) return current_.size;
    return std::min(current_.size, pacing_.partial_bytes & ~3u);
}

bool DmaEngine::move_data(Lock &lk, const Slot &s) {
    while (current_.bytes < current_.size) {
        work_.wait(lk, [&] { return must_leave() || current_.bytes < deliverable(); });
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

void DmaEngine::complete(const Slot &s) {
    Slot &slot = slots_[current_.slot];
    timeval tv;
    gettimeofday(&tv, nullptr);
    // The board's clock never repeats a stamp, so buffers completed within one microsecond
    // still have increasing times.
    uint64_t us = static_cast<uint64_t>(tv.tv_sec) * 1000000u + static_cast<uint64_t>(tv.tv_usec);
    if (time_type_ != 0)
        us -= static_cast<uint64_t>(reference_.seconds) * 1000000u + reference_.microseconds;
    us = std::max(us, last_stamp_us_ + 1);
    last_stamp_us_ = us;
    slot.done_at = {current_.number, static_cast<uint32_t>(us / 1000000u),
                    static_cast<uint32_t>(us % 1000000u)};
    uint32_t width = std::max<uint32_t>(1, source_.line_width(s.size));
    uint32_t lines = (current_.bytes + width - 1) / width;
    slot.status_word =
        (std::min<uint32_t>(lines, 0xFFFF)) | (std::min<uint32_t>(width, 0xFFFF) << 16);
    last_bytes_ = current_.bytes;
    last_number_ = current_.number;
    done_ = current_.number;
    // The slot held buffer done - ring size; overwriting it before the application has moved
    // past it (it may still be reading the last buffer it waited for) is an overflow.
    if (ring_size_ && done_ > ring_size_ && done_ - ring_size_ >= consumed_) overflow_ = 1;
    perform(false);
    hooks_.raise_event(1);
    hooks_.raise_event(2);
}

// The deferred register write of the start or end of a transfer, when its action says so.
void DmaEngine::perform(bool at_start) {
    const std::optional<RegRequest> &reg = at_start ? start_reg_ : end_reg_;
    uint32_t action = at_start ? start_action_ : end_action_;
    bool &spent = at_start ? start_action_spent_ : end_action_spent_;
    if (!reg) return;
    bool due = false;
    switch (action) {
    case kActionNever:
        break;
    case kActionOnce:
        due = !spent;
        spent = true;
        break;
    case kActionOneLeft:
        due = !running_continuous_ && started_ == requested_;
        break;
    default:
        due = true;
        break;
    }
    if (due) hooks_.write_register(reg->address, static_cast<uint32_t>(reg->value));
}

// ---- Counters and timestamps ----------------------------------------------------------

uint32_t DmaEngine::done_count() { return locked_get(done_); }

// Buffers the application has asked for so far, begun or not.
uint32_t DmaEngine::started_count() { return locked_get(requested_); }

uint32_t DmaEngine::overflow() { return locked_get(overflow_); }

void DmaEngine::force_overflow() {
    Lock lk(mutex_);
    overflow_ = 1;
}

uint32_t DmaEngine::byte_count() {
    Lock lk(mutex_);
    return current_.active ? current_.bytes : 0;
}

std::pair<uint32_t, uint32_t> DmaEngine::buffer_byte_count() {
    Lock lk(mutex_);
    if (current_.active) return {current_.bytes, current_.number};
    return {last_bytes_, last_number_};
}

// Valid bits in the last 32-bit word a transfer wrote.
uint32_t DmaEngine::goodbits() {
    Lock lk(mutex_);
    uint32_t bytes = current_.active ? current_.bytes : last_bytes_;
    return bytes % 4 ? (bytes % 4) * 8 : 32;
}

uint32_t DmaEngine::transfer_status(uint32_t slot) {
    if (slot >= kMaxSlots) return 0;
    Lock lk(mutex_);
    return slots_[slot].status_word;
}

Timestamp DmaEngine::timestamp(uint32_t number) {
    Lock lk(mutex_);
    if (ring_size_ == 0 || number == 0) return {};
    return slots_[(number - 1) % ring_size_].done_at;
}

Timestamp DmaEngine::reference_time() { return locked_get(reference_); }

void DmaEngine::take_reference_time() {
    timeval tv;
    gettimeofday(&tv, nullptr);
    Lock lk(mutex_);
    reference_ = {0, static_cast<uint32_t>(tv.tv_sec), static_cast<uint32_t>(tv.tv_usec)};
}

void DmaEngine::set_time_type(uint32_t type) { locked_set(time_type_, type); }

} // namespace qorsim
