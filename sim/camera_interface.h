// What the camera interface of a board was told, read from its registers, for the models that
// sit behind it.
#pragma once

#include <cstdint>
#include <optional>

#include "qorsim.h"
#include "unit_state.h"

namespace qorsim {

// What the grabber drives on a camera's timing lines, from its registers.
struct GrabberTiming {
    // The exposure the grabber times on the first control line, when the mode control hands
    // it the exposure and the interface does not just pulse the camera's trigger.
    std::optional<uint32_t> timed_exposure_us;
    // A trigger source is on: the control line pulses at the trigger input's edges, not at
    // each transfer's start.
    bool external_trigger = false;
    bool trigger_inverted = false; // the trigger input is active low
    // The frame-rate generator pulses the control line every period; 0 when it is off.
    uint32_t frame_period_us = 0;
    // Frame valid is stretched to last the period: no frame is shorter; 0 when it is off.
    uint32_t frame_valid_stretch_us = 0;
    bool invert = false; // the interface flips every bit of the pixel data
};

// The caller holds the unit's lock.
CameraInterface read_camera_interface(uint32_t devid, StateData &state);
GrabberTiming read_grabber_timing(StateData &state);
// Whether the interface ends each frame with the timecode footer. The caller holds the lock.
bool timecode_footer_on(StateData &state);

} // namespace qorsim
