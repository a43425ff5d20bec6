// What the bitfile reader, search and loader share inside the library.
#pragma once

#include <cstdint>

namespace qor::bitfile {

// Opens a regular file for reading and gives its size; -1 with errno set otherwise (EISDIR for
// a directory or device, which a read would fail on or hang).
int open_regular(const char *path, int64_t *size);

} // namespace qor::bitfile
