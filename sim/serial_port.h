// The serial port of one channel: the bytes the board transmits on the Camera Link serial
// lines and the bytes it has received, and whatever is plugged into the far end. The port
// keeps the line's time: a byte takes ten bit times at the rate the board's UART runs at, so
// the transmit buffer drains at that rate and a camera's answer arrives once it has been
// sent. The port knows nothing of driver commands; the peer knows nothing of queues or time.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "description.h"

namespace qorsim {

// The device at the far end of the lines: a camera, a remote unit, a loopback plug.
class SerialPeer {
  public:
    virtual ~SerialPeer() = default;
    // Takes the bytes the board sent (a command may arrive over several blocks) and returns
    // what the device answers once they are in, or nothing.
    virtual std::string receive(std::string_view bytes) = 0;
    // Whether the device is at the end of the UART line, whose rate paces both ways. Plugs and
    // remote units on the serial path answer at once.
    virtual bool on_the_line() const { return true; }
    // How long the device thinks before it starts to answer.
    virtual std::chrono::milliseconds answer_delay() const { return {}; }
    // The one rate the device's UART runs at, or 0 when it follows the line's.
    virtual int baud() const { return 0; }
    // The board held its transmit line at space: a break, which resets some devices.
    virtual void line_break() {}
};

// One block the board transmitted, and when it reached the port, in microseconds since the
// port was made (the board's own clock).
struct TransmitBlock {
    int64_t board_time_us;
    std::string bytes;
};

class SerialPort {
  public:
    static constexpr size_t kQueueSize = 4096;
    using Clock = std::chrono::steady_clock;

    // line_baud: the rate the board's UART runs at now.
    explicit SerialPort(std::function<int()> line_baud, size_t transmit_space = kQueueSize);

    void attach(std::unique_ptr<SerialPeer> peer);
    // Unplugs the peer and hands it back, or null when nothing is plugged in.
    std::unique_ptr<SerialPeer> detach();

    // Queues bytes for the line, as many as there is room for, and hands them to the peer;
    // returns the number queued. A port with nothing plugged in sends into the void.
    size_t transmit(std::string_view bytes);
    // Bytes the far end sends unprompted; they arrive now, after any answer still on the line.
    void deliver(std::string bytes);
    // Free room in the transmit buffer: what the line has not yet sent takes room.
    size_t transmit_space();
    // Takes up to max received bytes.
    std::string receive(size_t max);
    // Waits until at least count bytes have arrived, the wait character has (when it is on),
    // or the limit passes; returns how many are waiting.
    size_t wait(size_t count, std::chrono::milliseconds limit);
    // The character that ends a wait as soon as it arrives.
    void set_wait_character(uint8_t ch, bool on);
    // Drops everything queued either way.
    void reset();
    // Tells the peer the board sent a break.
    void line_break();

    // For tests: the blocks transmitted (the most recent kRecordedBlocks), and callers asleep in
    // wait() now.
    static constexpr size_t kRecordedBlocks = 4096;
    std::vector<TransmitBlock> transmitted();
    uint32_t blocked_waiters();

  private:
    struct Incoming {
        Clock::time_point due; // when the last byte has crossed the line
        std::string bytes;
    };
    int line_rate();
    Clock::duration char_time();
    size_t in_flight(Clock::time_point now);
    void arrive(Clock::time_point now);
    bool wait_over(size_t count) const;

    std::function<int()> line_baud_;
    size_t transmit_capacity_;
    Clock::time_point epoch_ = Clock::now();
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<char> rx_;
    std::deque<Incoming> incoming_;
    Clock::time_point line_free_ = epoch_; // the transmitter is busy until then
    std::vector<TransmitBlock> transmitted_;
    uint8_t wait_char_ = 0;
    bool wait_char_on_ = false;
    uint32_t waiters_ = 0;
    std::unique_ptr<SerialPeer> peer_;
    std::atomic<bool> break_pending_ = false;
};

} // namespace qorsim
