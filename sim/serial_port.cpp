#include "serial_port.h"

#include <charconv>

namespace qorsim {
namespace {

class Loopback final : public SerialPeer {
  public:
    void receive(std::string_view bytes, SerialPort &port) override { port.deliver(bytes); }
};

// A remote unit on the far end of the serial path. Each block the board sends is one message:
// "D" asks which DMA channel the unit serves, "D <n>" makes it serve channel n.
class RemoteUnit final : public SerialPeer {
  public:
    explicit RemoteUnit(int channel) : channel_(channel) {}
    void receive(std::string_view bytes, SerialPort &port) override {
        if (bytes == "D") {
            port.deliver("D " + std::to_string(channel_));
            return;
        }
        if (bytes.size() < 3 || bytes.substr(0, 2) != "D ") return;
        int channel = 0;
        auto [end, ec] = std::from_chars(bytes.data() + 2, bytes.data() + bytes.size(), channel);
        if (ec == std::errc() && end == bytes.data() + bytes.size()) channel_ = channel;
    }

  private:
    int channel_;
};

} // namespace

std::unique_ptr<SerialPeer> make_peer(const SerialPeerDescription &peer) {
    if (peer.kind == SerialPeerDescription::Kind::RemoteUnit)
        return std::make_unique<RemoteUnit>(peer.remote_channel);
    return std::make_unique<Loopback>();
}

void SerialPort::attach(std::unique_ptr<SerialPeer> peer) {
    std::lock_guard lock(mutex_);
    peer_ = std::move(peer);
}

size_t SerialPort::transmit(std::string_view bytes) {
    std::shared_ptr<SerialPeer> peer;
    std::string line;
    size_t queued;
    {
        std::lock_guard lock(mutex_);
        queued = std::min(bytes.size(), kQueueSize - tx_.size());
        tx_.insert(tx_.end(), bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(queued));
        line.assign(tx_.begin(), tx_.end());
        tx_.clear();
        peer = peer_;
    }
    // The peer answers through deliver(), which takes the lock again.
    if (peer && !line.empty()) peer->receive(line, *this);
    return queued;
}

size_t SerialPort::transmit_space() {
    std::lock_guard lock(mutex_);
    return kQueueSize - tx_.size();
}

void SerialPort::deliver(std::string_view bytes) {
    {
        std::lock_guard lock(mutex_);
        size_t room = kQueueSize - rx_.size();
        rx_.insert(rx_.end(), bytes.begin(),
                   bytes.begin() + static_cast<ptrdiff_t>(std::min(room, bytes.size())));
    }
    arrived_.notify_all();
}

std::string SerialPort::receive(size_t max) {
    std::lock_guard lock(mutex_);
    size_t n = std::min(max, rx_.size());
    std::string out(rx_.begin(), rx_.begin() + static_cast<ptrdiff_t>(n));
    rx_.erase(rx_.begin(), rx_.begin() + static_cast<ptrdiff_t>(n));
    return out;
}

size_t SerialPort::wait(size_t count, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, limit, [&] { return rx_.size() >= count; });
    return rx_.size();
}

void SerialPort::reset() {
    std::lock_guard lock(mutex_);
    rx_.clear();
    tx_.clear();
}

} // namespace qorsim
