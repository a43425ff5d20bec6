// A camera driven by text commands, one per line (ended by CR; an LF is ignored). Its command
// set comes from the board description: fixed commands answer their reply, settings store
// the value "<name> <value>" gives them and answer it to "<name>?", and anything else gets the
// error reply. A reply line may hold "\n" to answer several lines; each ends in CR or CR LF.

#include <map>
#include <string>

#include "camera_models.h"

namespace qorsim {
namespace {

class AsciiCamera final : public SerialPeer {
  public:
    explicit AsciiCamera(const CameraDescription &d) : d_(d) {
        for (const auto &[name, value] : d.settings)
            values_[name] = value;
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
            auto it = values_.find(cmd.substr(0, cmd.size() - 1));
            return it == values_.end() ? d_.error_reply : it->second;
        }
        size_t space = cmd.find(' ');
        if (space == std::string::npos) return d_.error_reply;
        auto it = values_.find(cmd.substr(0, space));
        if (it == values_.end() || space + 1 == cmd.size()) return d_.error_reply;
        it->second = cmd.substr(space + 1);
        return d_.ok_reply;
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
    std::map<std::string, std::string> values_;
    std::string line_;
};

} // namespace

std::unique_ptr<SerialPeer> make_ascii_camera(const CameraDescription &camera) {
    return std::make_unique<AsciiCamera>(camera);
}

} // namespace qorsim
