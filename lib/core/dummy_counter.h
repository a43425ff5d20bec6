// The dummy device's stand-in for the driver's counts: one process-wide count of buffers
// started on dummy handles, which also serves as their done and todo counts, since a buffer
// the dummy device starts is done at once.
#pragma once

#include <cstdint>

#include "libqor.h"

namespace qor {

uint32_t dummy_count();
void add_dummy_count(uint32_t n);

// The done count of a handle: the driver's, or the dummy count for a dummy handle whose
// configuration record is bound (0 otherwise).
uint32_t done_count(QorDev *dev);

} // namespace qor
