// A camera that takes a text on its serial line as its trigger hears every byte the board
// sends; the listener sits in front of the camera's serial side and tells the image side each
// time the trigger text has arrived, even when it came split over several blocks.

#include "trigger_listener.h"

#include "channel_runtime.h"

namespace qorsim {
namespace {

class TriggerListener final : public SerialPeer {
  public:
    TriggerListener(std::unique_ptr<SerialPeer> camera, std::string board, int channel,
                    std::string text)
        : camera_(std::move(camera)), board_(std::move(board)), channel_(channel),
          text_(std::move(text)) {}

    std::string receive(std::string_view bytes) override {
        for (char c : bytes) {
            heard_ += c;
            if (heard_.size() > text_.size()) heard_.erase(0, 1);
            if (heard_ == text_)
                camera_heard_trigger(board_, channel_, CameraImageDescription::Trigger::Serial);
        }
        return camera_ ? camera_->receive(bytes) : std::string();
    }
    bool on_the_line() const override { return camera_ ? camera_->on_the_line() : true; }
    std::chrono::milliseconds answer_delay() const override {
        return camera_ ? camera_->answer_delay() : std::chrono::milliseconds{};
    }

  private:
    std::unique_ptr<SerialPeer> camera_;
    std::string board_;
    int channel_;
    std::string text_;
    std::string heard_; // the last bytes, as many as the text has
};

} // namespace

std::unique_ptr<SerialPeer> listen_for_trigger(std::unique_ptr<SerialPeer> camera,
                                               const std::string &board, int channel,
                                               const std::string &text) {
    return std::make_unique<TriggerListener>(std::move(camera), board, channel, text);
}

} // namespace qorsim
