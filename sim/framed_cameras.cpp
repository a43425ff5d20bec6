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

#include "camera_models.h"

namespace qorsim {
namespace {

constexpr char kStx = 0x02;
constexpr char kEtx = 0x03;
constexpr char kAck = 0x06;
constexpr char kNak = 0x15;

uint8_t byte_at(const std::string &s, size_t i) { return static_cast<uint8_t>(s[i]); }

// Drops what comes before the next STX.
void skip_to_start(std::string &pending) {
    size_t stx = pending.find(kStx);
    pending.erase(0, stx == std::string::npos ? pending.size() : stx);
}

class BaslerCamera final : public SerialPeer {
  public:
    std::string receive(std::string_view bytes) override {
        pending_ += bytes;
        std::string answer;
        for (;;) {
            skip_to_start(pending_);
            if (pending_.size() < 3) return answer;
            bool read = byte_at(pending_, 2) & 0x80;
            size_t len = byte_at(pending_, 2) & 0x7f;
            size_t frame = 5 + len;
            if (pending_.size() < frame) return answer;
            answer += answer_frame(pending_.substr(0, frame), read, len);
            pending_.erase(0, frame);
        }
    }

  private:
    std::string answer_frame(const std::string &f, bool read, size_t len) {
        uint8_t bcc = 0;
        for (size_t i = 1; i + 2 < f.size(); ++i)
            bcc ^= byte_at(f, i);
        if (bcc != byte_at(f, f.size() - 2) || f.back() != kEtx || len < 1 || len > 4)
            return std::string(1, kNak);
        uint8_t cmd = byte_at(f, 1);
        if (!read) {
            registers_[cmd] = f.substr(3, len);
            return std::string(1, kAck);
        }
        std::string data = registers_[cmd];
        data.resize(len, '\0');
        std::string body = std::string(1, static_cast<char>(cmd)) + static_cast<char>(len) + data;
        uint8_t check = 0;
        for (char c : body)
            check ^= static_cast<uint8_t>(c);
        return kStx + body + static_cast<char>(check) + kEtx;
    }

    std::string pending_;
    std::map<uint8_t, std::string> registers_;
};

class DuncanCamera final : public SerialPeer {
  public:
    std::string receive(std::string_view bytes) override {
        pending_ += bytes;
        std::string answer;
        for (;;) {
            skip_to_start(pending_);
            if (pending_.size() < 3) return answer;
            size_t n = byte_at(pending_, 1) | byte_at(pending_, 2) << 8;
            if (pending_.size() < n + 4) return answer;
            answer += answer_frame(pending_.substr(3, n), byte_at(pending_, n + 3));
            pending_.erase(0, n + 4);
        }
    }

  private:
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

    std::string answer_frame(const std::string &body, uint8_t check) {
        if (body.empty() || checksum(body) != check) return frame(std::string(1, kNak));
        uint8_t cmd = byte_at(body, 0);
        if (body.size() > 1) {
            registers_[cmd] = body.substr(1);
            return frame(body.substr(0, 1));
        }
        return frame(body + registers_[cmd]);
    }

    std::string pending_;
    std::map<uint8_t, std::string> registers_;
};

} // namespace

std::unique_ptr<SerialPeer> make_basler_camera() { return std::make_unique<BaslerCamera>(); }
std::unique_ptr<SerialPeer> make_duncan_camera() { return std::make_unique<DuncanCamera>(); }

} // namespace qorsim
