// Saving acquired images as files a viewer opens: the format chosen by the name's extension
// or an option, a numbered name for each image of a sequence, and deep samples brought down
// to bytes by the automatic stretch or a shift the user picks.
#pragma once

#include <string>

#include "libdax.h"

namespace dax_tool {

enum class ImageFormat { Raw, Raster, Bmp };

struct SaveSpec {
    ImageFormat format = ImageFormat::Raw;
    // The file name around the image number, which is printed zero-padded to `digits`.
    std::string before, after;
    int digits = 4;
    int shift = -1; // 9- to 16-bit samples: -1 stretches each image, else sample >> shift
};

// Understands a save name: with one "%d" (or "%0Nd") it is the pattern of the sequence's
// names ("%%" is a percent sign); otherwise the number goes before the extension as
// "_0000". The format is `format` when given ("ras", "bmp", "raw"), else the extension's, else
// raw; a plain name ends in the format's extension. False, with the reason, when the name
// or the format cannot be used.
bool parse_save_name(const std::string &name, const std::string &format, SaveSpec *spec,
                     std::string *why);

// The name of the n-th saved image.
std::string save_path(const SaveSpec &spec, long n);

// False, with the reason, when images of this depth cannot be saved in the format the save
// names.
bool can_save(const SaveSpec &spec, int depth, std::string *why);

// Writes the image the channel delivered (its width, height and depth) to path; the library
// reports a failure. True when the file was written.
bool save_image(const SaveSpec &spec, DaxDev *dev, unsigned char *image, const std::string &path);

} // namespace dax_tool
