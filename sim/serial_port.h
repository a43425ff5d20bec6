// The serial port of one channel: the bytes the board transmits on the Camera Link serial
// lines and the bytes it has received, each in a bounded queue, and whatever is plugged into
// the far end. The port knows nothing of driver commands; the peer knows nothing of queues.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "description.h"

namespace qorsim {

class SerialPort;

// The device at the far end of the lines: a camera, a remote unit, a loopback plug. It gets
// every block the board transmits and answers through SerialPort::deliver.
class SerialPeer {
  public:
    virtual ~SerialPeer() = default;
    virtual void receive(std::string_view bytes, SerialPort &port) = 0;
};

class SerialPort {
  public:
    static constexpr size_t kQueueSize = 4096;

    void attach(std::unique_ptr<SerialPeer> peer);

    // Queues bytes for the line, as many as there is room for, and lets the peer take them;
    // returns the number queued. A port with nothing plugged in sends into the void.
    size_t transmit(std::string_view bytes);
    // Free room in the transmit queue.
    size_t transmit_space();
    // Bytes arriving from the peer; what does not fit the receive queue is lost, as a UART
    // overruns.
    void deliver(std::string_view bytes);
    // Takes up to max received bytes.
    std::string receive(size_t max);
    // Waits until at least count bytes have arrived or the limit passes; returns how many are
    // waiting.
    size_t wait(size_t count, std::chrono::milliseconds limit);
    // Drops everything queued either way.
    void reset();

  private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<char> rx_;
    std::deque<char> tx_;
    std::shared_ptr<SerialPeer> peer_;
};

std::unique_ptr<SerialPeer> make_peer(const SerialPeerDescription &peer);

} // namespace qorsim
