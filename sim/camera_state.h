// What a camera's own settings do to its picture, as its serial side keeps them in the
// channel's setting store: the exposure it applies, its gain and its binning. The image side
// reads them at the start of every frame, so a setting the camera took shows in the next one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "camera_models.h"

namespace qorsim {

// The keys are camera_models.h's kStateExposureUs, kStateGain and kStateBinning.
struct CameraState {
    std::optional<uint32_t> exposure_us; // nothing: the camera's reference exposure
    uint32_t gain = 100;
    uint32_t bin_h = 1, bin_v = 1;
};

// An absent key, or one whose value makes no sense, leaves that setting at unity.
CameraState read_camera_state(SettingStore &store);

} // namespace qorsim
