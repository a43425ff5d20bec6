// The virtual cameras' serial side: one model per kind of camera, each a peer plugged into a
// channel's serial port. A model sees the bytes the board sends and says what it answers; it
// knows nothing of ports, drivers or time.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "serial_port.h"

namespace qorsim {

// Where a camera keeps the values of its settings, which outlive the process that set them.
class SettingStore {
  public:
    virtual ~SettingStore() = default;
    // The value stored, or nothing when none has been since the board's state was made.
    virtual std::optional<std::string> get(const std::string &name) = 0;
    // False when the store has no room left.
    virtual bool set(const std::string &name, const std::string &value) = 0;
};

// What a camera does to its pictures, kept in its SettingStore beside its own settings after
// every change, for the image side to read. Values are decimal text; a key that is absent
// means unity (gain), the described exposure, or no binning.
//   the exposure the camera now applies, in microseconds, by the model's own rule;
inline constexpr const char *kStateExposureUs = "state.exposure_us";
//   its gain as a brightness factor in hundredths (100 = unity), by the model's own rule;
inline constexpr const char *kStateGain = "state.gain";
//   its binning as "HxV" (horizontal by vertical factor), for families that bin.
inline constexpr const char *kStateBinning = "state.binning";

// Whether an ASCII camera's setting can be set by commands of this pattern: literal text with
// one or more conversions of the value (%d, %x, %X with flags and width, %t for a time
// MMMM:SS.mmm in milliseconds) that all give the same value; %% is a plain '%'.
bool setting_pattern_valid(const std::string &pattern);

// What a description plugs into a serial port: a camera keeps its settings in `settings`.
std::unique_ptr<SerialPeer> make_peer(const SerialPeerDescription &peer,
                                      std::unique_ptr<SettingStore> settings);

// The camera a description gives, with its fault wrapped around it.
std::unique_ptr<SerialPeer> make_camera(const CameraDescription &camera,
                                        std::unique_ptr<SettingStore> settings);

std::unique_ptr<SerialPeer> make_ascii_camera(const CameraDescription &camera,
                                              std::unique_ptr<SettingStore> settings);
std::unique_ptr<SerialPeer> make_basler_camera(std::unique_ptr<SettingStore> settings);
std::unique_ptr<SerialPeer> make_duncan_camera(std::unique_ptr<SettingStore> settings);
std::unique_ptr<SerialPeer> make_specinst_camera(int program_bytes,
                                                 std::unique_ptr<SettingStore> settings);
std::unique_ptr<SerialPeer> make_smd_camera(const CameraDescription &camera,
                                            std::unique_ptr<SettingStore> settings);

} // namespace qorsim
