// What the camera interface of a board was told, read from its registers, for the models that
// sit behind it.
#pragma once

#include <cstdint>

#include "qorsim.h"
#include "unit_state.h"

namespace qorsim {

// The caller holds the unit's lock.
CameraInterface read_camera_interface(uint32_t devid, StateData &state);
// Whether the interface ends each frame with the timecode footer. The caller holds the lock.
bool timecode_footer_on(StateData &state);

} // namespace qorsim
