// What the image-file writers and the window reader share: a file being written that
// remembers whether every byte reached it, the Sun raster header, and the checks every writer
// makes of the image it is given.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "libdax.h"

namespace dax {

constexpr uint32_t kSunMagic = 0x59A66A95;
constexpr int kSunHeaderSize = 32;

// A file created for writing. A write that fails is remembered, so a writer writes straight
// through and asks once at the end; finish() closes the file (a full disk often shows only
// then) and removes a regular file that did not get all its bytes, so no half image is left
// to be taken for a whole one.
class ImageFile {
  public:
    // Reports "Can't open destination data file" with the reason when it cannot be created.
    explicit ImageFile(const char *path);
    ~ImageFile();
    ImageFile(const ImageFile &) = delete;
    ImageFile &operator=(const ImageFile &) = delete;

    bool is_open() const { return file_ != nullptr; }
    FILE *stream() { return file_; }
    void write(const void *bytes, size_t n);
    void zeros(size_t n);
    // True when every byte was written and the file closed cleanly; otherwise reports the
    // reason and removes the file. errno keeps the reason of the failure.
    bool finish();

  private:
    std::string path_;
    FILE *file_ = nullptr;
    bool ok_ = true;
    int error_ = 0;
};

// The eight header words, most significant byte first: depth 8 with the grey colour map,
// depth 24 without one. length is width * height for both (the format's writers always
// have), not the byte count.
void write_sun_header(ImageFile &f, uint32_t width, uint32_t height, uint32_t depth);
// The 768-byte grey identity colour map of 8-bit files.
void write_grey_colour_map(ImageFile &f);

// True for an image with pixels and a pitch that covers its width; otherwise reports why the
// file is not written.
bool image_to_write(const char *path, const void *data, int width, int height, int pitch);

// 8-bit Sun raster of height rows of width bytes, rows pitch bytes apart.
int write_raster8(const char *path, const unsigned char *bytes, int width, int height, long pitch);

} // namespace dax
