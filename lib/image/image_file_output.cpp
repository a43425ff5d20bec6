// Writing image files: the file that remembers failed writes, the checks of an image before a
// file is created, raw dumps and the writers' error reporting.

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

#include "image/image_files.h"

namespace dax {

ImageFile::ImageFile(const char *path) : path_(path ? path : "") {
    if (path) file_ = std::fopen(path, "wb");
    if (!file_)
        qor_msg_printf_perror(QOR_MSG_CAM_ERROR,
                              "Can't open destination data file '%s' for writing", path_.c_str());
}

// Closes a file that finish() never reached, for instance on an early return; such a file stays on
// disk and a failed flush goes unreported.
ImageFile::~ImageFile() {
    if (file_) std::fclose(file_);
}

// The first failure is latched with its errno and turns later writes into no-ops, so callers can
// write a whole image unchecked and ask finish() once.
void ImageFile::write(const void *bytes, size_t n) {
    if (!file_ || !ok_ || n == 0) return;
    if (std::fwrite(bytes, 1, n, file_) != n) {
        ok_ = false;
        error_ = errno;
    }
}

// Goes out in pieces of at most four bytes: n = 6 writes 4, then 2. The count drops even after a
// failed write, so the loop ends.
void ImageFile::zeros(size_t n) {
    static const unsigned char kZeros[4] = {};
    while (n > 0) {
        size_t k = n < sizeof kZeros ? n : sizeof kZeros;
        write(kZeros, k);
        n -= k;
    }
}

bool ImageFile::finish() {
    if (!file_) return false;
    struct stat st {};
    // Must come before fclose, which invalidates the descriptor.
    bool regular = fstat(fileno(file_), &st) == 0 && S_ISREG(st.st_mode);
    // Closing flushes buffered data, so a full disk may show only here; an earlier write error
    // keeps precedence as the cause.
    if (std::fclose(file_) != 0 && ok_) {
        ok_ = false;
        error_ = errno;
    }
    // Keeps the destructor from closing the file twice.
    file_ = nullptr;
    if (ok_) return true;
    // Only a file this writer made is removed: a path may name a device.
    if (regular) unlink(path_.c_str());
    // unlink may have changed errno, which the report reads; it is set again afterwards for the
    // caller.
    errno = error_;
    qor_msg_printf_perror(QOR_MSG_CAM_ERROR, "Can't write destination data file '%s'",
                          path_.c_str());
    errno = error_;
    return false;
}

void write_sun_header(ImageFile &f, uint32_t width, uint32_t height, uint32_t depth) {
    bool mapped = depth == 8;
    const uint32_t words[8] = {kSunMagic,      width, height,           depth,
                               width * height, 1,     mapped ? 1u : 0u, mapped ? 768u : 0u};
    unsigned char bytes[kSunHeaderSize];
    for (int i = 0; i < 8; ++i)
        dvu_long_to_charbuf(words[i], bytes + 4 * i);
    f.write(bytes, sizeof bytes);
}

// Three whole 256-byte ramps, one per colour, make up the 768 bytes that the header announces for
// depth 8.
void write_grey_colour_map(ImageFile &f) {
    unsigned char ramp[256];
    for (int i = 0; i < 256; ++i)
        ramp[i] = static_cast<unsigned char>(i);
    for (int colour = 0; colour < 3; ++colour)
        f.write(ramp, sizeof ramp);
}

bool image_to_write(const char *path, const void *data, int width, int height, int pitch) {
    if (path && data && width > 0 && height > 0 && pitch >= width) return true;
    qor_msg(QOR_MSG_CAM_ERROR, "no image to write to '%s': %d x %d pixels, pitch %d, buffer %p\n",
            path ? path : "(null)", width, height, pitch, data);
    return false;
}

// Each row is padded to an even number of bytes: width 5 takes 6 bytes in the file, whatever the
// pitch in memory.
int write_raster8(const char *path, const unsigned char *bytes, int width, int height, long pitch) {
    ImageFile f(path);
    if (!f.is_open()) return -1;
    write_sun_header(f, static_cast<uint32_t>(width), static_cast<uint32_t>(height), 8);
    write_grey_colour_map(f);
    for (int y = 0; y < height; ++y) {
        f.write(bytes + static_cast<size_t>(y) * static_cast<size_t>(pitch),
                static_cast<size_t>(width));
        f.zeros(static_cast<size_t>(width & 1));
    }
    return f.finish() ? 0 : -1;
}

} // namespace dax

// Most significant byte first on any host: 0x01020304 is stored as 01 02 03 04.
extern "C" uint32_t dvu_long_to_charbuf(uint32_t value, unsigned char *buf) {
    for (int i = 0; i < 4; ++i)
        buf[i] = static_cast<unsigned char>(value >> (24 - 8 * i));
    return value;
}

extern "C" void dvu_perror(const char *text) { std::perror(text); }

// A size of zero or less, or null data, gives an empty file and success. After a failed write the
// partial file stays, unlike with ImageFile.
extern "C" int dvu_write_raw(int size, const void *data, const char *path) {
    FILE *f = path ? std::fopen(path, "wb") : nullptr;
    if (!f) {
        std::perror(path ? path : "(null)");
        return -1;
    }
    size_t n = size > 0 && data ? static_cast<size_t>(size) : 0;
    bool ok = std::fwrite(data, 1, n, f) == n;
    // Saved before fclose can overwrite it.
    int err = errno;
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok) return 0;
    errno = err;
    std::perror(path);
    return -1;
}
