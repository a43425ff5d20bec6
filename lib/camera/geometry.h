// What the geometry, region-of-interest and buffer files of the camera layer share: the size
// rule of one line, the region-of-interest step that several setters run, and the two facts
// about a handle they all test.
#pragma once

#include "abi/register_map.h"
#include "libdax.h"

namespace dax {

// Bytes of one line of `width` pixels at depth code `depth`: 1, 2 and 4 are packed bit depths,
// 80 is 10-bit pixels packed four to five bytes, anything else takes whole bytes per pixel.
int bytes_per_line(int width, int depth);

// The board has the Camera Link register set (data path, configuration, a window counted in
// taps), or the record says the camera is a Camera Link camera.
bool on_cameralink_path(const DaxDev *dev);

// The interface revisions that have the window registers.
bool has_window_registers(const Dependent &dd);

// Writes the window to the board and the record. With apply_to_size on and the region of
// interest enabled, the image size follows the window and the ring is re-made. 0, or -1 for an
// interface without window registers or (off the Camera Link path) a window outside the camera
// frame, with the record and the registers unchanged.
int set_window(DaxDev *dev, int hskip, int hactv, int vskip, int vactv, bool apply_to_size);

// Sends the handle's record to the driver's copy of the channel's configuration; the driver's
// status.
int store_record(DaxDev *dev);

} // namespace dax
