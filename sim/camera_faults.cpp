// A faulty camera is a sound one behind a wrapper: it hears every command but never answers,
// answers with one byte of each reply garbled, as a noisy line would, or thinks for a while
// before it answers, answers NAK to everything, echoes one byte too many or cuts its answers
// one byte short. A camera of fixed rate is one behind another.

#include "camera_models.h"

namespace qorsim {
namespace {

constexpr char kNak = 0x15;

class FaultyCamera final : public SerialPeer {
  public:
    FaultyCamera(std::unique_ptr<SerialPeer> camera, const CameraDescription &d)
        : camera_(std::move(camera)), fault_(d.fault), late_(d.late_ms) {}

    std::string receive(std::string_view bytes) override {
        std::string answer = camera_->receive(bytes);
        if (answer.empty()) return answer;
        switch (fault_) {
        case CameraDescription::Fault::Silent:
            return {};
        case CameraDescription::Fault::Garble:
            // The middle byte: inside a frame's body, never its start, so its check fails.
            answer[answer.size() / 2] = static_cast<char>(answer[answer.size() / 2] ^ 0x5a);
            break;
        case CameraDescription::Fault::Nak:
            return std::string(1, kNak);
        case CameraDescription::Fault::Extra:
            answer += answer.back();
            break;
        case CameraDescription::Fault::Short:
            answer.pop_back();
            break;
        default:
            break;
        }
        return answer;
    }
    std::chrono::milliseconds answer_delay() const override { return late_; }
    void line_break() override { camera_->line_break(); }

  private:
    std::unique_ptr<SerialPeer> camera_;
    CameraDescription::Fault fault_;
    std::chrono::milliseconds late_;
};

// A camera whose UART runs at one rate only, as most do until told another.
class FixedRateCamera final : public SerialPeer {
  public:
    FixedRateCamera(std::unique_ptr<SerialPeer> camera, int baud)
        : camera_(std::move(camera)), baud_(baud) {}

    std::string receive(std::string_view bytes) override { return camera_->receive(bytes); }
    std::chrono::milliseconds answer_delay() const override { return camera_->answer_delay(); }
    int baud() const override { return baud_; }
    void line_break() override { camera_->line_break(); }

  private:
    std::unique_ptr<SerialPeer> camera_;
    int baud_;
};

std::unique_ptr<SerialPeer> sound_camera(const CameraDescription &d,
                                         std::unique_ptr<SettingStore> settings) {
    switch (d.kind) {
    case CameraDescription::Kind::Basler:
        return make_basler_camera(std::move(settings));
    case CameraDescription::Kind::Duncan:
        return make_duncan_camera(std::move(settings));
    case CameraDescription::Kind::SpecInst:
        return make_specinst_camera(d.program_bytes, std::move(settings));
    case CameraDescription::Kind::Smd:
        return make_smd_camera(d, std::move(settings));
    case CameraDescription::Kind::Ascii:
        break;
    }
    return make_ascii_camera(d, std::move(settings));
}

} // namespace

std::unique_ptr<SerialPeer> make_camera(const CameraDescription &camera,
                                        std::unique_ptr<SettingStore> settings) {
    std::unique_ptr<SerialPeer> peer = sound_camera(camera, std::move(settings));
    if (camera.fault != CameraDescription::Fault::None)
        peer = std::make_unique<FaultyCamera>(std::move(peer), camera);
    if (camera.baud != 0) peer = std::make_unique<FixedRateCamera>(std::move(peer), camera.baud);
    return peer;
}

} // namespace qorsim
