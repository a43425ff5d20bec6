// The cameras behind every row of the built-in post-processing table: for each, the method and
// depths a camera file gives, and how the camera reads its sensor out (sensor_readout.h), as
// its data sheet would say it. The round trips on memory and through acquisition both scramble
// a raster with these readouts and expect the library to restore it, so the library's routines
// are held against the cameras' geometry, not against their own index arithmetic.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "libdax.h"
#include "sim/sensor_readout.h"

namespace pptest {

using Bytes = std::vector<uint8_t>;

// What the library makes of the raster: the raster itself; its Bayer colour conversion; the
// upper eight bits of each 10-bit pixel; one-bit pixels as 0 and 255.
enum class Output { Raster, Bayer, UpperEight, Bits };

struct MethodCamera {
    std::string name;
    int method, extdepth, depth;
    DaxPostProcFunc routine; // the table row's routine for the method and depths
    std::string readout;     // readout statements; a line holds w samples, the frame h lines
    int bits;                // of the camera's pixels; 24: three bytes a pixel, each a sample
    Output output = Output::Raster;
    int phase = 1; // Bayer: red row first * 2 + green pixel first
};

// A camera for every row of the method table, the Bayer conversions in all four phases.
const std::vector<MethodCamera> &method_cameras();
const MethodCamera &method_camera(const std::string &name);

// Samples a line of a w-pixel image holds: three for each pixel of three bytes.
int line_samples(const MethodCamera &c, int w);
// Bytes of a sample as the camera sends it, unpacked.
int sample_bytes(const MethodCamera &c);
qorsim::SensorReadout readout(const MethodCamera &c);

// The camera's readout as description lines for its image on channel 0.
std::string readout_lines(const MethodCamera &c);
// Colour tables that leave each sample as it is, at the camera's bits.
void identity_colour_tables(const MethodCamera &c);

// The record fields post-processing reads for a w x h image: method, depths, Bayer phase, the
// camera's own taps for the method that takes them from the configuration, the distance to
// the second field.
void configure(Dependent &dd, const MethodCamera &c, int w, int h);

// Bytes of the image the library makes for a w x h image.
size_t image_bytes(const MethodCamera &c, int w, int h);
// The link bytes of raster (line_samples x h values) from camera c.
Bytes raw_image(const MethodCamera &c, const std::vector<uint32_t> &raster, int w, int h);
// The image the library must make from raster. The Bayer conversion leaves a border unwritten:
// it keeps the bytes of `before` there.
Bytes expected_image(const MethodCamera &c, const std::vector<uint32_t> &raster, int w, int h,
                     const Bytes &before);

} // namespace pptest
