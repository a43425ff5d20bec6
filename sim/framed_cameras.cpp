// Cameras that speak checked binary frames, each with a small register space addressed by
// command byte. Bytes before a frame's STX are skipped, as a camera resynchronises.
//
// Basler frames: STX, command, descriptor (bit 7 set: read; low bits: data length 1 to 4),
// that many data bytes (ignored by a read), the XOR of command to data, ETX. A write is stored and
// acknowledged with ACK; a read is answered by a frame with the stored bytes; a frame whose check
// or end is wrong gets NAK.
//
// Duncan frames: STX, the body length as 16 bits little-endian, the body (command byte, then
// the data of a write), and minus the body's sum. A write is stored and answered by a frame
// whose body is the command; a read (command alone) by a frame of the command and the stored
// bytes; a failed checksum by a frame whose body is NAK.

#include <array>
#include <map>
#include <string>
#include <string_view>

#include "camera_models.h"

namespace qorsim {
namespace {

constexpr char kStx = 0x02;
constexpr char kEtx = 0x03;
constexpr char kAck = 0x06;
constexpr char kNak = 0x15;

uint8_t byte_at(const std::string &s, size_t i) { return static_cast<uint8_t>(s[i]); }

uint8_t xor_of(std::string_view bytes) {
    uint8_t x = 0;
    for (char c : bytes)
        x ^= static_cast<uint8_t>(c);
    return x;
}

// Splits what arrives into frames and answers each whole one; what comes before a frame's
// STX is dropped, a frame still arriving is kept for the next bytes.
class FramedCamera : public SerialPeer {
  public:
    std::string receive(std::string_view bytes) override {
        pending_ += bytes;
        std::string answer;
        for (;;) {
            size_t stx = pending_.find(kStx);
            pending_.erase(0, stx == std::string::npos ? pending_.size() : stx);
            size_t size = pending_.size() < 3 ? 0 : frame_size(pending_);
            if (size == 0 || pending_.size() < size) return answer;
            answer += answer_frame(pending_.substr(0, size));
            pending_.erase(0, size);
        }
    }

  protected:
    // The whole frame's size as its first three bytes announce it.
    virtual size_t frame_size(const std::string &start) const = 0;
    virtual std::string answer_frame(const std::string &frame) = 0;

    std::map<uint8_t, std::string> registers_;

  private:
    std::string pending_;
};

class BaslerCamera final : public FramedCamera {
    size_t frame_size(const std::string &start) const override {
        return 5 + (byte_at(start, 2) & 0x7f);
    }

    std::string answer_frame(const std::string &f) override {
        bool read = byte_at(f, 2) & 0x80;
        size_t len = byte_at(f, 2) & 0x7f;
        std::string_view checked(f.data() + 1, f.size() - 3);
        if (xor_of(checked) != byte_at(f, f.size() - 2) || f.back() != kEtx || len < 1 || len > 4)
            return std::string(1, kNak);
        uint8_t cmd = byte_at(f, 1);
        if (!read) {
            registers_[cmd] = f.substr(3, len);
            return std::string(1, kAck);
        }
        std::string data = registers_[cmd];
        data.resize(len, '\0');
        std::string body = std::string(1, static_cast<char>(cmd)) + static_cast<char>(len) + data;
        return kStx + body + static_cast<char>(xor_of(body)) + kEtx;
    }
};

class DuncanCamera final : public FramedCamera {
    size_t frame_size(const std::string &start) const override {
        return 4 + (byte_at(start, 1) | byte_at(start, 2) << 8);
    }

    static uint8_t checksum(const std::string &body) {
        unsigned sum = 0;
        for (char c : body)
            sum += static_cast<uint8_t>(c);
        return static_cast<uint8_t>(0x100 - (sum & 0xff));
    }

    static std::string frame(const std::string &body) {
        std::string f(1, kStx);
        f += static_cast<char>(body.size() & 0xff);
        f += static_cast<char>(body.size() >> 8);
        return f + body + static_cast<char>(checksum(body));
    }

    std::string answer_frame(const std::string &f) override {
        std::string body = f.substr(3, f.size() - 4);
        if (body.empty() || checksum(body) != byte_at(f, f.size() - 1))
            return frame(std::string(1, kNak));
        uint8_t cmd = byte_at(body, 0);
        if (body.size() > 1) {
            registers_[cmd] = body.substr(1);
            return frame(body.substr(0, 1));
        }
        return frame(body + registers_[cmd]);
    }
};

} // namespace

std::unique_ptr<SerialPeer> make_basler_camera() { return std::make_unique<BaslerCamera>(); }
std::unique_ptr<SerialPeer> make_duncan_camera() { return std::make_unique<DuncanCamera>(); }

} // namespace qorsim
