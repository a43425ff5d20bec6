// Ready-made board sets, written as descriptions so they take the same road as a user's file.

#include <array>
#include <utility>

#include "description.h"

namespace qorsim {
namespace {

// The default set: a three-channel Camera Link frame grabber with an ASCII command camera on
// channel 0 and a configuration PROM behind a boot controller, a Camera Link simulator board
// whose pixel clock comes from an Si570 behind its serial device controller, and a
// sixteen-channel general-purpose I/O board (with an AV9110 clock, as its model has). A cable
// runs from the simulator's channel 0 to the grabber's channel 2: frames played on dax1 are
// acquired on dax0_2.
constexpr std::string_view kDefault = R"(
board: dax
device_id: 52
camera: 0 ascii
camera_command: 0 ID? = QOR virtual camera 1.0
camera_command: 0 STATUS? = READY\nTEMP 31
camera_setting: 0 GAI 0
camera_setting: 0 SHT 1000
camera_setting: 0 OFS 0
camera_setting: 0 MODE 0
camera_setting: 0 VIDEO ON
prom: 10
board: dax
device_id: 155
serial_device: 0x70 0 si570
board: fex
device_id: 65
cable: dax1 0 dax0 2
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
camera_setting: 0 SHT 1000
camera_setting: 0 OFS 0
camera_setting: 0 MODE 0
camera_setting: 0 VIDEO ON
camera_image: 0 1024 1024
camera_timing: 0 80 64 16 0
camera_trigger: 0 free
)";

// A serial camera of every family the camera controls know, three to a grabber, each with its
// maker's command set and the picture state its settings give (roles and scales are this
// set's own: the Cohu and Pulnix shutter indexes count 1 ms and 100 us, the Toshiba's 50 us).
//   dax0: 0 generic ASCII (EXP in ms, GAIN=%d in hundredths, BIN), 1 SMD type 0x11,
//         2 Spectral Instruments
//   dax1: 0 Basler 202k, 1 Duncan, 2 Cohu
//   dax2: 0 Toshiba, 1 Adimec, 2 Pulnix TM-6710
//   dax3: 0 Hamamatsu (4880 time and C8484 gain), 1 SU320
//   dax4: 0 Kodak, 1 DVC (hexadecimal values), 2 Atmel, each answering its status query
constexpr std::string_view kFamilies = R"(
board: dax
device_id: 52
camera: 0 ascii
camera_setting: 0 EXP 10 role=exposure_us*1000
camera_setting: 0 GAIN 100 GAIN=%d role=gain
camera_setting: 0 OFS 0
camera_setting: 0 BIN 11 role=binning
camera: 1 smd 0x11
camera_register: 1 2 0x07
camera: 2 specinst
board: dax
device_id: 52
camera: 0 basler
camera: 1 duncan
camera: 2 ascii
camera_framing: 2 stx
camera_ok: 2 ok
camera_setting: 2 E2 0 \x01cE2,%d\x81 role=exposure_us*1000
camera_setting: 2 B1 0 \x01cB1,%d\x81
camera_setting: 2 B0 0 \x01cB0,%d\x81
camera_command: 2 \x01cT0\x81 = ok
board: dax
device_id: 52
camera: 0 ascii
camera_framing: 0 stx
camera_ok: 0 \x06
camera_setting: 0 SH 0 68%02X role=exposure_us*50
camera_setting: 0 GN 0 64%02X role=gain
camera_command: 0 6E01 = \x06
camera: 1 ascii
camera_setting: 1 IT 1000 @IT%d role=exposure_us
camera_setting: 1 GA 100 @GA%d role=gain
camera_setting: 1 BL 0 @BL%d;%d
camera: 2 ascii
camera_setting: 2 SM 0 :SM%d role=exposure_us*100
camera_setting: 2 GM 0 :GM%02X
board: dax
device_id: 52
camera: 0 ascii
camera_setting: 0 EXP 0000:00.010 "EXP %t" role=exposure_us*1000
camera_setting: 0 CEG L
camera_setting: 0 CEO 0
camera: 1 ascii
camera_ok: 1 INT OK 0123456789ab
camera_setting: 1 INT 0 INT%d role=exposure_us*10
board: dax
device_id: 52
camera: 0 ascii
camera_setting: 0 MDE CS
camera_setting: 0 EXE 100 role=exposure_us*63
camera_setting: 0 DGN 0
camera_setting: 0 BKE 0
camera_setting: 0 BNS 1 role=binning
camera_status: 0 STS?
camera: 1 ascii
camera_setting: 1 MDE NOR
camera_setting: 1 EXP 10 "EXP %x" role=exposure_us*1000
camera_setting: 1 GAI 0 "GAI %x"
camera_setting: 1 OFS 0 "OFS %x"
camera_setting: 1 BIN 11 role=binning
camera_status: 1 STA
camera: 2 ascii
camera_setting: 2 T 1 T=%d
camera_setting: 2 I 100 "I= %d" role=exposure_us*1000
camera_setting: 2 G 0 "G= %d"
camera_setting: 2 B 0 B=%d
camera_status: 2 !=3
)";

constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kPresets{{
    {"1", kDefault},
    {"default", kDefault},
    // No boards at all: every open fails as on a machine without the driver's boards.
    {"none", ""},
    // Two Camera Link frame grabbers, for programs that drive several units.
    {"dual", "board: dax\ndevice_id: 52\nboard: dax\ndevice_id: 147\n"},
    // A 32-channel I/O board, whose channel enables live in the second memory region.
    {"io32", "board: fex\ndevice_id: 156\n"},
    {"camera", kCamera},
    {"families", kFamilies},
    // Boards of three families, with PROMs of different straps, for board detection.
    {"mixed", "board: fex\ndevice_id: 65\nboard: fex\ndevice_id: 39\n"
              "board: dax\ndevice_id: 52\nprom: 10\nprom_straps: 2\nboard: dax\ndevice_id: 155\n"
              "board: dax\ndevice_id: 147\nprom: 10\nprom_straps: 1\nboard: vuna\ndevice_id: 0\n"},
}};

} // namespace

std::optional<std::string_view> preset_text(const std::string &name) {
    for (const auto &[preset, text] : kPresets)
        if (preset == name) return text;
    return std::nullopt;
}

} // namespace qorsim
