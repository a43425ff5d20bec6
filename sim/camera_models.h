// The virtual cameras' serial side: one model per kind of camera, each a peer plugged into a
// channel's serial port. A model sees the bytes the board sends and says what it answers; it
// knows nothing of ports, drivers or time.
#pragma once

#include <memory>

#include "serial_port.h"

namespace qorsim {

// The camera a description gives, with its fault wrapped around it.
std::unique_ptr<SerialPeer> make_camera(const CameraDescription &camera);

std::unique_ptr<SerialPeer> make_ascii_camera(const CameraDescription &camera);
std::unique_ptr<SerialPeer> make_basler_camera();
std::unique_ptr<SerialPeer> make_duncan_camera();

} // namespace qorsim
