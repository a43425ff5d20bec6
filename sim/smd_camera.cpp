// An SMD camera: 64 byte registers over the serial line. 0xC0 | r asks for register r, answered
// in one byte; 0x80 | r followed by a byte writes it; a byte below 0x40 followed by a byte
// writes one of the auxiliary registers of the type 0x41 camera (2 and 3 its black level,
// 5 and 6 its gain, low byte first). Writes are not answered. Register 3 holds the camera's
// type, which decides what the others mean; the registers live in the setting store
// ("reg.<r in hex>", "aux.<r in hex>"), so they outlive the process that wrote them.
//
// The picture state each type's registers give:
//   0x11: register 2 bits 0-2 are the exposure code: 7 1 ms, 6 2 ms, 5 4 ms, 4 8 ms, 0-3 the
//         whole 16 ms frame; bit 6 doubles the brightness (gain 200, else 100).
//   0x14: register 2 is the exposure code: 0x7D 0.1 ms, 0x7B 1 ms, 0x77 2 ms, 0x6F 4 ms,
//         0x5F 8 ms, 0x3F 16 ms, 0x00 32 ms; register 1 bit 4 doubles the brightness.
//   0x33: registers 0x0A-0x0C the exposure in microseconds, low byte first; gain as 0x11.
//   0x38: register 2 the exposure in milliseconds; register 0x0A its frame rate divider.
//   0x41: exposure as 0x33; the auxiliary gain the brightness in hundredths (0 is unity).

#include <cstdio>
#include <map>
#include <optional>
#include <string>

#include "camera_models.h"

namespace qorsim {
namespace {

class SmdCamera final : public SerialPeer {
  public:
    SmdCamera(const CameraDescription &d, std::unique_ptr<SettingStore> settings)
        : type_(d.smd_type), settings_(std::move(settings)) {
        for (const auto &[reg, value] : d.registers)
            initial_[reg] = value;
        initial_[3] = type_;
    }

    std::string receive(std::string_view bytes) override {
        std::string answer;
        for (char c : bytes)
            answer += take(static_cast<uint8_t>(c));
        return answer;
    }

  private:
    std::string take(uint8_t b) {
        if (pending_) {
            settings_->set(*pending_, std::to_string(b));
            pending_.reset();
            keep_state();
            return {};
        }
        if (b >= 0xC0) return std::string(1, static_cast<char>(reg(b & 0x3F)));
        if (b >= 0x80) pending_ = key("reg", b & 0x3F);
        if (b < 0x40) pending_ = key("aux", b);
        return {};
    }

    static std::string key(const char *space, int r) {
        char name[16];
        std::snprintf(name, sizeof name, "%s.%02x", space, r);
        return name;
    }

    int stored(const std::string &name, int initial) {
        auto v = settings_->get(name);
        return v ? std::stoi(*v) : initial;
    }
    int reg(int r) { return r == 3 ? type_ : stored(key("reg", r), initial_[r]); }
    int aux(int r) { return stored(key("aux", r), 0); }

    void keep_state() {
        int exposure = -1, gain = -1;
        switch (type_) {
        case 0x11:
            exposure = dalstar_exposure(reg(2) & 7);
            gain = reg(2) & 0x40 ? 200 : 100;
            break;
        case 0x14:
            exposure = coded_exposure(reg(2));
            gain = reg(1) & 0x10 ? 200 : 100;
            break;
        case 0x33:
            exposure = reg(0x0A) | reg(0x0B) << 8 | reg(0x0C) << 16;
            gain = reg(2) & 0x40 ? 200 : 100;
            break;
        case 0x38:
            exposure = reg(2) * 1000;
            break;
        case 0x41:
            exposure = reg(0x0A) | reg(0x0B) << 8 | reg(0x0C) << 16;
            gain = aux(5) | aux(6) << 8;
            if (gain == 0) gain = 100;
            break;
        default:
            break;
        }
        if (exposure >= 0) settings_->set(kStateExposureUs, std::to_string(exposure));
        if (gain >= 0) settings_->set(kStateGain, std::to_string(gain));
    }

    static int dalstar_exposure(int code) {
        switch (code) {
        case 7:
            return 1000;
        case 6:
            return 2000;
        case 5:
            return 4000;
        case 4:
            return 8000;
        default:
            return 16000;
        }
    }

    static int coded_exposure(int code) {
        static const std::map<int, int> kCodes = {{0x7D, 100},  {0x7B, 1000}, {0x77, 2000},
                                                  {0x6F, 4000}, {0x5F, 8000}, {0x3F, 16000},
                                                  {0x00, 32000}};
        auto it = kCodes.find(code);
        return it == kCodes.end() ? -1 : it->second;
    }

    const int type_;
    std::unique_ptr<SettingStore> settings_;
    std::map<int, int> initial_;         // power-up register values
    std::optional<std::string> pending_; // the register the next byte writes
};

} // namespace

std::unique_ptr<SerialPeer> make_smd_camera(const CameraDescription &camera,
                                            std::unique_ptr<SettingStore> settings) {
    return std::make_unique<SmdCamera>(camera, std::move(settings));
}

} // namespace qorsim
