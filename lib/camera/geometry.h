// What the geometry, region-of-interest and buffer files of the camera layer share: the size
// rule of one line and the region-of-interest step that several setters run.
#pragma once

#include "abi/register_map.h"
#include "libdax.h"

namespace dax {

// Bytes of one line of `width` pixels at depth code `depth`: 1, 2 and 4 are packed bit depths,
// 80 is 10-bit pixels packed four to five bytes, anything else takes whole bytes per pixel.
int bytes_per_line(int width, int depth);

// Writes the window to the board and the record. With apply_to_size on and the region of
// interest enabled, the image size follows the window and the ring is re-made. 0, or -1 for an
// interface without window registers or (off the Camera Link path) a window outside the camera
// frame, with the record and the registers unchanged.
int set_window(DaxDev *dev, int hskip, int hactv, int vskip, int vactv, bool apply_to_size);

} // namespace dax
