// Sun raster writers: 8-bit grey images with an identity colour map, 16-bit samples scaled
// to bytes on the way, and 24-bit colour written as the bytes stand in memory (the Bayer
// conversion's blue, green, red). Every row is padded to an even length.

#include <cerrno>
#include <cstdio>
#include <vector>

#include "image/image_files.h"

namespace {

bool debugging() { return dax_debug_level() != 0; }

// Entry i: i * 255 / 2^bits rounded, in single precision, as the saved files have always
// been scaled.
std::vector<unsigned char> cast_table(int bits) {
    int n = 1 << bits;
    float mult = 255.0f / static_cast<float>(n);
    std::vector<unsigned char> table(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        table[static_cast<size_t>(i)] =
            static_cast<unsigned char>(static_cast<int>(static_cast<float>(i) * mult + 0.5f));
    if (debugging()) {
        std::printf("Cast_tbl: depth (bytes) %d nents %d ncolors %d mult %1.2f\n", bits, 256, n,
                    static_cast<double>(mult));
        for (int i : {0, n / 2, n - 1})
            std::printf("Cast_tbl %d: %d\n", i, table[i]);
    }
    return table;
}

int write_raster16(const char *path, const unsigned short *words, int width, int height, int bits) {
    std::vector<unsigned char> cast, row;
    try {
        cast = cast_table(bits);
        row.resize(2 * static_cast<size_t>(width));
    } catch (const std::bad_alloc &) {
        qor_msg(QOR_MSG_CAM_ERROR, "malloc for cast_tbl failed, size %d\n", 1 << bits);
        return -1;
    }
    dax::ImageFile f(path);
    if (!f.is_open()) return -1;
    dax::write_sun_header(f, static_cast<uint32_t>(width), static_cast<uint32_t>(height), 8);
    dax::write_grey_colour_map(f);
    unsigned mask = (1u << bits) - 1;
    size_t stored = static_cast<size_t>(width + (width & 1));
    for (int y = 0; y < height; ++y) {
        const unsigned short *in = words + static_cast<size_t>(y) * static_cast<size_t>(width);
        for (int x = 0; x < width; ++x)
            row[static_cast<size_t>(x)] = cast[in[x] & mask];
        if (width & 1) row[static_cast<size_t>(width)] = 0;
        f.write(row.data(), stored);
    }
    return f.finish() ? 0 : errno;
}

// Rows of a Sun raster are a whole number of 16-bit words: an odd width's row of 3 * width
// bytes gets a zero byte, without which other readers reject the file. Even widths, the
// common case, are written as they always were, the whole image in one block.
int write_raster24(const char *path, const unsigned char *pixels, int width, int height,
                   long pitch) {
    dax::ImageFile f(path);
    if (!f.is_open()) return -1;
    dax::write_sun_header(f, static_cast<uint32_t>(width), static_cast<uint32_t>(height), 24);
    size_t row = 3 * static_cast<size_t>(width);
    if (pitch == width && !(width & 1)) {
        f.write(pixels, row * static_cast<size_t>(height));
    } else {
        for (int y = 0; y < height; ++y) {
            f.write(pixels + 3 * static_cast<size_t>(y) * static_cast<size_t>(pitch), row);
            f.zeros(static_cast<size_t>(width & 1));
        }
    }
    return f.finish() ? 0 : -1;
}

} // namespace

extern "C" int dvu_write_rasfile(const char *path, const unsigned char *bytes, int width,
                                 int height) {
    if (debugging()) std::printf("before write %d %d\n", width, 3 * height);
    if (!dax::image_to_write(path, bytes, width, height, width)) return -1;
    return dax::write_raster8(path, bytes, width, height, width);
}

extern "C" int dvu_write_image(const char *path, const unsigned char *bytes, int width, int height,
                               int pitch) {
    if (!dax::image_to_write(path, bytes, width, height, pitch)) return -1;
    return dax::write_raster8(path, bytes, width, height, pitch);
}

extern "C" int dvu_write_rasfile16(const char *path, const unsigned short *words, int width,
                                   int height, int bits) {
    if (debugging()) {
        std::printf("writing rasterfile header to %s\n", path ? path : "(null)");
        std::printf("x %d y %d addr %p name %s\n", width, height, static_cast<const void *>(words),
                    path ? path : "(null)");
    }
    if (!dax::image_to_write(path, words, width, height, width)) return -1;
    if (bits < 1 || bits > 16) {
        qor_msg(QOR_MSG_CAM_ERROR, "dvu_write_rasfile16: %d significant bits is outside 1 to 16\n",
                bits);
        return -1;
    }
    return write_raster16(path, words, width, height, bits);
}

extern "C" int dvu_write_image24(const char *path, const unsigned char *pixels, int width,
                                 int height, int pitch) {
    if (!dax::image_to_write(path, pixels, width, height, pitch)) return -1;
    return write_raster24(path, pixels, width, height, pitch);
}

extern "C" int dvu_write_rasfile24(const char *path, const unsigned char *pixels, int width,
                                   int height) {
    if (debugging()) std::printf("before write %d %d\n", width, 3 * height);
    if (!dax::image_to_write(path, pixels, width, height, width)) return -1;
    int rc = write_raster24(path, pixels, width, height, width);
    if (debugging()) std::printf("done ret %d\n", rc == 0 ? 1 : 0); // one block
    return rc;
}
