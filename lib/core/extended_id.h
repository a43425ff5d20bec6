// The extended board id: a bit-serial device on the mezzanine, read through three lines of the
// board-id register.
#pragma once

#include "libqor.h"

namespace qor {

// Reads the id, revision and extended words into dev->mezz, retrying as the device needs;
// sets the id and word count to -1 when no attempt succeeds.
void read_extended_id(QorDev *dev);

} // namespace qor
