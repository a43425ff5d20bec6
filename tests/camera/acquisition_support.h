// What the acquisition tests share: a camera channel set up for a small frame of the virtual
// camera, and the check that an image is a given frame of it, whole.
#pragma once

#include <string>

#include "libdax.h"
#include "sim/frame_pattern.h"
#include "support/camera_channel.h"

// Sensor and image of the test cameras: small, so that thousands of frames pass quickly.
constexpr int kSensorWidth = 64;
constexpr int kSensorHeight = 16;
constexpr int kWidth = 64;
constexpr int kHeight = 8;

// A description with a frame grabber without a timecode unit (dax0, id 52) and one with
// (dax1, id 147), each with the camera's image side on channel 0; extra lines follow each
// camera_image line, for both boards.
std::string camera_boards(const std::string &extra = "");

// Channel 0 of unit with the image kWidth x kHeight at 8 bits told to the board, continuous as
// given, a picture timeout of timeout_ms and a ring of buffers buffers.
Channel acquisition_channel(int unit, bool continuous, int buffers, int timeout_ms = 10000);

// How the test camera's frames lie in a buffer.
qorsim::FrameLayout test_layout(bool footer = false);

// True when image holds camera frame `frame`, whole.
bool holds_frame(const unsigned char *image, uint32_t frame, bool footer = false);
