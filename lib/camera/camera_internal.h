// What the camera layer's files share beyond the public interface.
#pragma once

#include "libdax.h"

namespace dax {

// Reads DAXDEBUG, until an open has once found it set, and applies it.
void read_debug_environment();

// Makes dd the handle's record: the handle takes dd itself when it has none, else dd's bytes
// are copied into the record it has. Returns the handle's record.
Dependent *bind_record(DaxDev *dev, Dependent *dd);

} // namespace dax
