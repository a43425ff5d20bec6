// A Spectral Instruments camera, which boots from the host. A break on the line starts its
// loader, which echoes each byte of the program it is sent, program_bytes of them; then the
// program runs and takes parameters: a command character, echoed, followed by two 32-bit
// numbers (most significant byte first), answered "Y" once all eight bytes are in. Out of the
// box (no break yet) the program of the last load runs.
//
// Command 'G' sets parameter a to b, kept as "param.<a in hex>" in its setting store. The
// picture state: parameter 8 is the exposure in milliseconds; parameter 0x0B the gain index,
// each step doubling the brightness (0 is unity: 100, 1 is 200, 2 is 400, ...).

#include <cstdio>
#include <string>

#include "camera_models.h"

namespace qorsim {
namespace {

constexpr int kParameterBytes = 8;
constexpr int kExposureParam = 8;
constexpr int kGainParam = 0x0B;

class SpecInstCamera final : public SerialPeer {
  public:
    SpecInstCamera(int program_bytes, std::unique_ptr<SettingStore> settings)
        : program_bytes_(program_bytes), settings_(std::move(settings)) {}

    std::string receive(std::string_view bytes) override {
        std::string answer;
        for (char c : bytes)
            answer += take(c);
        return answer;
    }

    void line_break() override {
        loading_ = 0;
        in_loader_ = true;
        parameter_.clear();
    }

  private:
    std::string take(char c) {
        if (in_loader_) {
            if (++loading_ == program_bytes_) in_loader_ = false;
            return std::string(1, c);
        }
        if (parameter_.empty()) {
            parameter_ = c;
            return std::string(1, c);
        }
        parameter_ += c;
        if (parameter_.size() < 1 + kParameterBytes) return {};
        if (parameter_[0] == 'G') set(number(1), number(5));
        parameter_.clear();
        return "Y";
    }

    uint32_t number(size_t at) const {
        uint32_t v = 0;
        for (size_t i = at; i < at + 4; ++i)
            v = v << 8 | static_cast<uint8_t>(parameter_[i]);
        return v;
    }

    void set(uint32_t param, uint32_t value) {
        char key[24];
        std::snprintf(key, sizeof key, "param.%x", param);
        settings_->set(key, std::to_string(value));
        if (param == kExposureParam)
            settings_->set(kStateExposureUs, std::to_string(uint64_t{value} * 1000));
        if (param == kGainParam && value < 16)
            settings_->set(kStateGain, std::to_string(100u << value));
    }

    const int program_bytes_;
    std::unique_ptr<SettingStore> settings_;
    bool in_loader_ = false;
    int loading_ = 0;       // program bytes the loader has taken
    std::string parameter_; // the command character and the numbers' bytes so far
};

} // namespace

std::unique_ptr<SerialPeer> make_specinst_camera(int program_bytes,
                                                 std::unique_ptr<SettingStore> settings) {
    return std::make_unique<SpecInstCamera>(program_bytes, std::move(settings));
}

} // namespace qorsim
