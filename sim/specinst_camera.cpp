// A Spectral Instruments camera, which boots from the host. A break on the line starts its
// loader, which echoes each byte of the program it is sent, program_bytes of them; then the
// program runs and takes parameters: a command character, echoed, followed by two 32-bit
// numbers, answered "Y" once all eight bytes are in. Out of the box (no break yet) the
// program of the last load runs.

#include "camera_models.h"

namespace qorsim {
namespace {

constexpr int kParameterBytes = 8;

class SpecInstCamera final : public SerialPeer {
  public:
    explicit SpecInstCamera(int program_bytes) : program_bytes_(program_bytes) {}

    std::string receive(std::string_view bytes) override {
        std::string answer;
        for (char c : bytes)
            answer += take(c);
        return answer;
    }

    void line_break() override {
        loading_ = 0;
        in_loader_ = true;
        parameter_left_ = 0;
    }

  private:
    std::string take(char c) {
        if (in_loader_) {
            if (++loading_ == program_bytes_) in_loader_ = false;
            return std::string(1, c);
        }
        if (parameter_left_ > 0) return --parameter_left_ == 0 ? "Y" : "";
        parameter_left_ = kParameterBytes;
        return std::string(1, c);
    }

    const int program_bytes_;
    bool in_loader_ = false;
    int loading_ = 0;        // program bytes the loader has taken
    int parameter_left_ = 0; // bytes of the current parameter's numbers still to come
};

} // namespace

std::unique_ptr<SerialPeer> make_specinst_camera(int program_bytes) {
    return std::make_unique<SpecInstCamera>(program_bytes);
}

} // namespace qorsim
