// The serial side of a camera that a text on its serial line triggers.
#pragma once

#include <memory>
#include <string>

#include "serial_port.h"

namespace qorsim {

// Puts a listener for `text` in front of camera (which may be null: nothing else answers).
std::unique_ptr<SerialPeer> listen_for_trigger(std::unique_ptr<SerialPeer> camera,
                                               const std::string &board, int channel,
                                               const std::string &text);

} // namespace qorsim
