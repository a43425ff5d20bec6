// What the camera layer's files share beyond the public interface.
#pragma once

namespace dax {

// Reads DAXDEBUG, until an open has once found it set, and applies it.
void read_debug_environment();

} // namespace dax
