// The values live as "<name> <value>" lines in the channel's slot of the unit's state, read
// and changed under the unit's lock so that processes sharing the board see whole values.

#include "camera_settings.h"

#include <cstring>
#include <sstream>

namespace qorsim {
namespace {

class StoredSettings final : public SettingStore {
  public:
    StoredSettings(Unit &unit, int channel) : unit_(unit), channel_(channel) {}

    std::optional<std::string> get(const std::string &name) override {
        UnitState *s = state();
        if (!s) return std::nullopt;
        auto lock = s->lock();
        std::istringstream lines(text(*s));
        for (std::string line; std::getline(lines, line);)
            if (line.starts_with(name + ' ')) return line.substr(name.size() + 1);
        return std::nullopt;
    }

    bool set(const std::string &name, const std::string &value) override {
        UnitState *s = state();
        if (!s) return false;
        auto lock = s->lock();
        std::istringstream lines(text(*s));
        std::string kept;
        for (std::string line; std::getline(lines, line);)
            if (!line.starts_with(name + ' ')) kept += line + '\n';
        kept += name + ' ' + value + '\n';
        char *slot = s->data().cameras[channel_].lines;
        if (kept.size() >= kCameraSettingsSize) return false;
        std::memcpy(slot, kept.c_str(), kept.size() + 1);
        return true;
    }

  private:
    UnitState *state() {
        std::string error;
        return unit_.state(&error);
    }
    std::string text(UnitState &s) {
        const char *slot = s.data().cameras[channel_].lines;
        return std::string(slot, strnlen(slot, kCameraSettingsSize));
    }

    Unit &unit_;
    int channel_;
};

} // namespace

std::unique_ptr<SettingStore> stored_settings(Unit &unit, int channel) {
    return std::make_unique<StoredSettings>(unit, channel);
}

} // namespace qorsim
