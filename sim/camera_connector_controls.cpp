// The test controls of what a camera does besides its video: the settings its frames show, its
// trigger input and its cable.

#include "board_set.h"
#include "camera_settings.h"
#include "channel_runtime.h"
#include "qorsim.h"
#include "register_file.h"
#include "register_map.h"

namespace qorsim {
namespace {

using namespace qor::regs;

std::shared_ptr<Unit> board_with_channel(const std::string &board, int channel) {
    std::shared_ptr<Unit> unit = find_named_board(board);
    if (!unit || channel < 0 || channel >= unit->description().channels) return nullptr;
    return unit;
}

} // namespace

bool set_camera_state(const std::string &board, int channel, const std::string &key,
                      const std::string &value) {
    std::shared_ptr<Unit> unit = board_with_channel(board, channel);
    return unit && stored_settings(*unit, channel)->set(key, value);
}

// The interface decides under the unit's lock whether the edge is one it acts on; the pulse
// reaches the camera after the lock is let go, as the camera's DMA engine comes first in the
// lock order.
void set_trigger_input(const std::string &board, int channel, bool high) {
    std::shared_ptr<Unit> unit = board_with_channel(board, channel);
    std::string error;
    UnitState *state = unit ? unit->state(&error) : nullptr;
    if (!state) return;
    bool pulse;
    {
        UnitState::Lock lock = state->lock();
        StateData &d = state->data();
        uint32_t util2 = read_register(d, decode_register(kUtil2).value());
        uint32_t util3 = read_register(d, decode_register(kDaxUtil3).value());
        bool edge =
            unit->connectors().drive_trigger_input(channel, high, util3 & kDaxUtil3TriggerInvert);
        pulse = edge && (util2 & (kUtil2PhotoTrigger | kUtil2FieldIdTrigger));
    }
    if (pulse) camera_heard_trigger(board, channel, CameraImageDescription::Trigger::Start);
}

void plug_camera(const std::string &board, int channel, bool plugged) {
    std::shared_ptr<Unit> unit = board_with_channel(board, channel);
    if (!unit) return;
    unit->connectors().set_plugged(channel, plugged);
    camera_plugged(board, channel, plugged);
}

} // namespace qorsim
