#include "serial_port.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "camera_models.h"

namespace qorsim {
namespace {

// A character on the line: start bit, eight data bits, stop bit.
constexpr int kBitsPerChar = 10;

// Two UARTs understand each other while their rates differ by no more than this share: the
// receiver samples each bit mid-way, so the last of ten bits may drift about half a bit. A
// board's divisor gives 113636 for 115200 (1.4 % off), which cameras take.
constexpr double kRateTolerance = 0.03;

// Whether a device whose UART runs at `device` hears a line at `line`; at other rates it sees
// only framing errors, nothing it can parse.
bool rates_match(int device, int line) {
    return std::abs(line - device) <= kRateTolerance * device;
}

class Loopback final : public SerialPeer {
  public:
    std::string receive(std::string_view bytes) override { return std::string(bytes); }
    bool on_the_line() const override { return false; }
};

// A remote unit on the far end of the serial path. Each block the board sends is one message:
// "D" asks which DMA channel the unit serves, "D <n>" makes it serve channel n.
class RemoteUnit final : public SerialPeer {
  public:
    explicit RemoteUnit(int channel) : channel_(channel) {}
    std::string receive(std::string_view bytes) override {
        if (bytes == "D") return "D " + std::to_string(channel_);
        if (bytes.size() < 3 || bytes.substr(0, 2) != "D ") return {};
        int channel = 0;
        auto [end, ec] = std::from_chars(bytes.data() + 2, bytes.data() + bytes.size(), channel);
        if (ec == std::errc() && end == bytes.data() + bytes.size()) channel_ = channel;
        return {};
    }
    bool on_the_line() const override { return false; }

  private:
    int channel_;
};

} // namespace

std::unique_ptr<SerialPeer> make_peer(const SerialPeerDescription &peer,
                                      std::unique_ptr<SettingStore> settings) {
    switch (peer.kind) {
    case SerialPeerDescription::Kind::RemoteUnit:
        return std::make_unique<RemoteUnit>(peer.remote_channel);
    case SerialPeerDescription::Kind::Camera:
        return make_camera(peer.camera, std::move(settings));
    case SerialPeerDescription::Kind::Loopback:
        break;
    }
    return std::make_unique<Loopback>();
}

SerialPort::SerialPort(std::function<int()> line_baud, size_t transmit_space)
    : line_baud_(std::move(line_baud)), transmit_capacity_(transmit_space) {}

void SerialPort::attach(std::unique_ptr<SerialPeer> peer) {
    std::lock_guard lock(mutex_);
    peer_ = std::move(peer);
}

std::unique_ptr<SerialPeer> SerialPort::detach() {
    std::lock_guard lock(mutex_);
    return std::move(peer_);
}

int SerialPort::line_rate() { return std::max(line_baud_ ? line_baud_() : 9600, 1); }

SerialPort::Clock::duration SerialPort::char_time() {
    int baud = line_rate();
    return std::chrono::duration_cast<Clock::duration>(std::chrono::microseconds(1000000) *
                                                       kBitsPerChar) /
           baud;
}

// Bytes still waiting for the line: the transmitter sends them one character time apart.
size_t SerialPort::in_flight(Clock::time_point now) {
    if (line_free_ <= now) return 0;
    auto per_char = char_time();
    return static_cast<size_t>((line_free_ - now + per_char - Clock::duration(1)) / per_char);
}

size_t SerialPort::transmit(std::string_view bytes) {
    std::lock_guard lock(mutex_);
    Clock::time_point now = Clock::now();
    size_t room = transmit_capacity_ - std::min(transmit_capacity_, in_flight(now));
    std::string_view sent = bytes.substr(0, std::min(room, bytes.size()));
    if (sent.empty()) return 0;
    transmitted_.push_back(
        {std::chrono::duration_cast<std::chrono::microseconds>(now - epoch_).count(),
         std::string(sent)});
    if (transmitted_.size() > kRecordedBlocks) transmitted_.erase(transmitted_.begin());
    if (!peer_) return sent.size();
    bool timed = peer_->on_the_line();
    auto per_char = timed ? char_time() : Clock::duration::zero();
    line_free_ = std::max(now, line_free_) + per_char * static_cast<int64_t>(sent.size());
    if (break_pending_.exchange(false)) peer_->line_break();
    // The line's rate is read from the board's registers only for a device of one fixed rate.
    if (int rate = peer_->baud(); rate != 0 && !rates_match(rate, line_rate())) return sent.size();
    std::string answer = peer_->receive(sent);
    if (answer.empty()) return sent.size();
    Clock::time_point due =
        timed ? line_free_ + peer_->answer_delay() + per_char * static_cast<int64_t>(answer.size())
              : now;
    if (!incoming_.empty()) due = std::max(due, incoming_.back().due);
    incoming_.push_back({due, std::move(answer)});
    arrive(now);
    arrived_.notify_all();
    return sent.size();
}

// The break comes from a register write, under the unit's lock, which transmit() takes under
// the port's mutex to learn the line's rate: taking the mutex here could deadlock. The peer
// hears of the break before the next bytes it is sent, which is all it could notice.
void SerialPort::line_break() { break_pending_ = true; }

void SerialPort::deliver(std::string bytes) {
    std::lock_guard lock(mutex_);
    Clock::time_point now = Clock::now();
    Clock::time_point due = incoming_.empty() ? now : std::max(now, incoming_.back().due);
    incoming_.push_back({due, std::move(bytes)});
    arrive(now);
    arrived_.notify_all();
}

size_t SerialPort::transmit_space() {
    std::lock_guard lock(mutex_);
    return transmit_capacity_ - std::min(transmit_capacity_, in_flight(Clock::now()));
}

// Moves what has crossed the line by now into the receive buffer; what does not fit is lost,
// as a UART overruns.
void SerialPort::arrive(Clock::time_point now) {
    while (!incoming_.empty() && incoming_.front().due <= now) {
        const std::string &bytes = incoming_.front().bytes;
        size_t room = kQueueSize - rx_.size();
        rx_.insert(rx_.end(), bytes.begin(),
                   bytes.begin() + static_cast<ptrdiff_t>(std::min(room, bytes.size())));
        incoming_.pop_front();
    }
}

bool SerialPort::wait_over(size_t count) const {
    if (rx_.size() >= count) return true;
    return wait_char_on_ &&
           std::find(rx_.begin(), rx_.end(), static_cast<char>(wait_char_)) != rx_.end();
}

std::string SerialPort::receive(size_t max) {
    std::lock_guard lock(mutex_);
    arrive(Clock::now());
    size_t n = std::min(max, rx_.size());
    std::string out(rx_.begin(), rx_.begin() + static_cast<ptrdiff_t>(n));
    rx_.erase(rx_.begin(), rx_.begin() + static_cast<ptrdiff_t>(n));
    return out;
}

size_t SerialPort::wait(size_t count, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    Clock::time_point deadline = Clock::now() + limit;
    ++waiters_;
    for (;;) {
        Clock::time_point now = Clock::now();
        arrive(now);
        if (wait_over(count) || now >= deadline) break;
        Clock::time_point until = deadline;
        if (!incoming_.empty()) until = std::min(until, incoming_.front().due);
        arrived_.wait_until(lock, until);
    }
    --waiters_;
    return rx_.size();
}

void SerialPort::set_wait_character(uint8_t ch, bool on) {
    std::lock_guard lock(mutex_);
    wait_char_ = ch;
    wait_char_on_ = on;
}

void SerialPort::reset() {
    std::lock_guard lock(mutex_);
    rx_.clear();
    incoming_.clear();
    line_free_ = Clock::now();
}

std::vector<TransmitBlock> SerialPort::transmitted() {
    std::lock_guard lock(mutex_);
    return transmitted_;
}

uint32_t SerialPort::blocked_waiters() {
    std::lock_guard lock(mutex_);
    return waiters_;
}

} // namespace qorsim
