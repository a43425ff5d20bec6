// Ready-made board sets, written as descriptions so they take the same road as a user's file.

#include <array>
#include <utility>

#include "description.h"

namespace qorsim {
namespace {

// The default set: a three-channel Camera Link frame grabber with an ASCII command camera on
// channel 0 and a configuration PROM behind a boot controller, a Camera Link simulator board
// and a sixteen-channel general-purpose I/O board.
constexpr std::string_view kDefault = R"(
board: dax
device_id: 52
camera: 0 ascii
camera_command: 0 ID? = QOR virtual camera 1.0
camera_command: 0 STATUS? = READY\nTEMP 31
camera_setting: 0 GAI 0
camera_setting: 0 EXP 1000
camera_setting: 0 OFS 0
camera_setting: 0 MODE 0
camera_setting: 0 VIDEO ON
prom: 10
board: dax
device_id: 155
board: fex
device_id: 65
)";

// A Camera Link frame grabber with a timecode unit and a whole camera on channel 0: the ASCII
// serial side of the default set and an image side, a 1024 x 1024 sensor read out at 80 MHz
// (about 70 frames a second), free-running.
constexpr std::string_view kCamera = R"(
board: dax
device_id: 147
camera: 0 ascii
camera_command: 0 ID? = QOR virtual camera 1.0
camera_command: 0 STATUS? = READY\nTEMP 31
camera_setting: 0 GAI 0
camera_setting: 0 EXP 1000
camera_setting: 0 OFS 0
camera_setting: 0 MODE 0
camera_setting: 0 VIDEO ON
camera_image: 0 1024 1024
camera_timing: 0 80 64 16 0
camera_trigger: 0 free
)";

constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kPresets{{
    {"1", kDefault},
    {"default", kDefault},
    // No boards at all: every open fails as on a machine without the driver's boards.
    {"none", ""},
    // Two Camera Link frame grabbers, for programs that drive several units.
    {"dual", "board: dax\ndevice_id: 52\nboard: dax\ndevice_id: 147\n"},
    // A 32-channel I/O board, whose channel enables live in the second memory region.
    {"io32", "board: fex\ndevice_id: 156\n"},
    {"camera", kCamera},
}};

} // namespace

std::optional<std::string_view> preset_text(const std::string &name) {
    for (const auto &[preset, text] : kPresets)
        if (preset == name) return text;
    return std::nullopt;
}

} // namespace qorsim
