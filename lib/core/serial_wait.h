// The driver's serial wait with its status, for callers that must tell a wait that timed out
// with nothing waiting from a driver that failed (which would otherwise look the same).
#pragma once

#include <cstdint>

#include "libqor.h"

namespace qor {

// Driver command 58: waits up to msec for count characters; *waiting receives the number
// waiting (0 when the command fails). Returns the transport status.
int serial_wait(QorDev *dev, int msec, int count, uint32_t *waiting);

} // namespace qor
