// A camera driven by text commands, one per line (ended by CR; an LF is ignored). Its command
// set comes from the board description: fixed commands answer their reply, settings store
// the value "<name> <value>" gives them and answer it to "<name>?", and anything else gets the
// error reply. A reply line may hold "\n" to answer several lines; each ends in CR or CR LF.
// Settings keep their values in the board's state, so a later process reads them back.

#include <map>
#include <string>

#include "camera_models.h"

namespace qorsim {
namespace {

class AsciiCamera final : public SerialPeer {
  public:
    AsciiCamera(const CameraDescription &d, std::unique_ptr<SettingStore> settings)
        : d_(d), settings_(std::move(settings)) {
        for (const auto &[name, value] : d.settings)
            initial_[name] = value;
    }

    std::string receive(std::string_view bytes) override {
        std::string answer;
        for (char c : bytes) {
            if (c == '\n') continue;
            if (c != '\r') {
                line_ += c;
                continue;
            }
            answer += reply_lines(command(line_));
            line_.clear();
        }
        return answer;
    }

  private:
    std::string command(const std::string &line) {
        if (line.compare(0, d_.prefix.size(), d_.prefix) != 0) return d_.error_reply;
        std::string cmd = line.substr(d_.prefix.size());
        for (const auto &[text, reply] : d_.commands)
            if (cmd == text) return reply;
        if (!cmd.empty() && cmd.back() == '?') {
            std::string name = cmd.substr(0, cmd.size() - 1);
            auto it = initial_.find(name);
            if (it == initial_.end()) return d_.error_reply;
            return settings_->get(name).value_or(it->second);
        }
        size_t space = cmd.find(' ');
        if (space == std::string::npos || space + 1 == cmd.size()) return d_.error_reply;
        std::string name = cmd.substr(0, space);
        if (!initial_.contains(name)) return d_.error_reply;
        return settings_->set(name, cmd.substr(space + 1)) ? d_.ok_reply : d_.error_reply;
    }

    std::string reply_lines(const std::string &reply) const {
        std::string end = d_.crlf ? "\r\n" : "\r";
        std::string out;
        size_t from = 0;
        for (size_t at; (at = reply.find("\\n", from)) != std::string::npos; from = at + 2)
            out += reply.substr(from, at - from) + end;
        return out + reply.substr(from) + end;
    }

    CameraDescription d_;
    std::unique_ptr<SettingStore> settings_;
    std::map<std::string, std::string> initial_; // the settings and their power-up values
    std::string line_;
};

} // namespace

std::unique_ptr<SerialPeer> make_ascii_camera(const CameraDescription &camera,
                                              std::unique_ptr<SettingStore> settings) {
    return std::make_unique<AsciiCamera>(camera, std::move(settings));
}

} // namespace qorsim
