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
//
// The registers live in the camera's setting store ("reg.<command in hex>"), so they outlive
// the process that wrote them, and so does the picture state they give:
//   Basler 202k: register 0xA6 is the exposure in microseconds; 0x80 and 0x82 are the gains of
//   its two channels, in hundredths above unity: the gain is 100 plus their mean.
//   Duncan: command 0x14 (channel, 16-bit value) is the exposure in microseconds and 0x02 the
//   gain in hundredths above unity, whichever channel was written last.

#include <cstdio>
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
    explicit FramedCamera(std::unique_ptr<SettingStore> settings)
        : settings_(std::move(settings)) {}

    // The whole frame's size as its first three bytes announce it.
    virtual size_t frame_size(const std::string &start) const = 0;
    virtual std::string answer_frame(const std::string &frame) = 0;

    std::string reg(uint8_t cmd) {
        std::string hex = settings_->get(key(cmd)).value_or("");
        std::string bytes;
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        return bytes;
    }
    void set_reg(uint8_t cmd, const std::string &bytes) {
        std::string hex;
        for (char c : bytes) {
            char two[3];
            std::snprintf(two, sizeof two, "%02x", static_cast<uint8_t>(c));
            hex += two;
        }
        settings_->set(key(cmd), hex);
    }
    void set_state(const char *key_name, long value) {
        settings_->set(key_name, std::to_string(value));
    }

  private:
    static std::string key(uint8_t cmd) {
        char name[8];
        std::snprintf(name, sizeof name, "reg.%02x", cmd);
        return name;
    }

    std::unique_ptr<SettingStore> settings_;
    std::string pending_;
};

// The value of little-endian bytes.
long little_endian(std::string_view bytes) {
    long v = 0;
    for (size_t i = bytes.size(); i-- > 0;)
        v = v << 8 | static_cast<uint8_t>(bytes[i]);
    return v;
}

class BaslerCamera final : public FramedCamera {
  public:
    explicit BaslerCamera(std::unique_ptr<SettingStore> settings)
        : FramedCamera(std::move(settings)) {}

  private:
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
            set_reg(cmd, f.substr(3, len));
            keep_state(cmd);
            return std::string(1, kAck);
        }
        std::string data = reg(cmd);
        data.resize(len, '\0');
        std::string body = std::string(1, static_cast<char>(cmd)) + static_cast<char>(len) + data;
        return kStx + body + static_cast<char>(xor_of(body)) + kEtx;
    }

    void keep_state(uint8_t cmd) {
        if (cmd == 0xA6) set_state(kStateExposureUs, little_endian(reg(0xA6)));
        if (cmd == 0x80 || cmd == 0x82)
            set_state(kStateGain, 100 + (little_endian(reg(0x80)) + little_endian(reg(0x82))) / 2);
    }
};

class DuncanCamera final : public FramedCamera {
  public:
    explicit DuncanCamera(std::unique_ptr<SettingStore> settings)
        : FramedCamera(std::move(settings)) {}

  private:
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
            set_reg(cmd, body.substr(1));
            // The data of a control write: the channel, then the value.
            long value = body.size() >= 4 ? little_endian(body.substr(2, 2)) : -1;
            if (cmd == 0x14 && value >= 0) set_state(kStateExposureUs, value);
            if (cmd == 0x02 && value >= 0) set_state(kStateGain, 100 + value);
            return frame(body.substr(0, 1));
        }
        return frame(body + reg(cmd));
    }
};

} // namespace

std::unique_ptr<SerialPeer> make_basler_camera(std::unique_ptr<SettingStore> settings) {
    return std::make_unique<BaslerCamera>(std::move(settings));
}
std::unique_ptr<SerialPeer> make_duncan_camera(std::unique_ptr<SettingStore> settings) {
    return std::make_unique<DuncanCamera>(std::move(settings));
}

} // namespace qorsim
