// Windows bitmap writers: 8-bit grey with a 256-entry grey palette and 24-bit colour, both
// with rows stored bottom-up (a positive height) and padded to four bytes.

#include <cstdint>
#include <vector>

#include "image/image_files.h"

namespace {

constexpr uint32_t kFileHeader = 14;
constexpr uint32_t kInfoHeader = 40;
constexpr uint32_t kPalette = 1024;
constexpr uint32_t kGreyResolution = 2925; // pixels per metre, about 74 per inch

void put16(std::vector<unsigned char> &h, uint32_t v) {
    h.push_back(static_cast<unsigned char>(v));
    h.push_back(static_cast<unsigned char>(v >> 8));
}

void put32(std::vector<unsigned char> &h, uint32_t v) {
    put16(h, v & 0xFFFF);
    put16(h, v >> 16);
}

struct BmpLayout {
    uint32_t width, height, bits, row, data_offset, resolution, colours;
};

void write_headers(dax::ImageFile &f, const BmpLayout &l) {
    uint32_t image = l.row * l.height;
    std::vector<unsigned char> h{'B', 'M'};
    put32(h, l.data_offset + image);
    put32(h, 0);
    put32(h, l.data_offset);
    put32(h, kInfoHeader);
    put32(h, l.width);
    put32(h, l.height);
    put16(h, 1);
    put16(h, l.bits);
    put32(h, 0);
    put32(h, image);
    put32(h, l.resolution);
    put32(h, l.resolution);
    put32(h, l.colours);
    put32(h, l.colours);
    f.write(h.data(), h.size());
}

// A row of a BMP file is a whole number of 32-bit words.
uint32_t stored_row(int width, int bits) {
    return 4 * ((static_cast<uint32_t>(width) * static_cast<uint32_t>(bits) + 31) / 32);
}

// The file's sizes are 32-bit fields; larger images cannot be described.
bool fits(const char *path, int width, int height, int bits) {
    uint64_t bytes =
        uint64_t{4} * ((uint64_t(width) * uint64_t(bits) + 31) / 32) * uint64_t(height);
    if (bytes + kFileHeader + kInfoHeader + kPalette <= UINT32_MAX) return true;
    qor_msg(QOR_MSG_CAM_ERROR, "'%s': %d x %d pixels do not fit in a BMP file\n", path, width,
            height);
    return false;
}

} // namespace

extern "C" int dvu_write_bmp(const char *path, const unsigned char *bytes, int width, int height) {
    if (!dax::image_to_write(path, bytes, width, height, width) || !fits(path, width, height, 8))
        return -1;
    dax::ImageFile f(path);
    if (!f.is_open()) return -1;
    BmpLayout l{uint32_t(width),
                uint32_t(height),
                8,
                stored_row(width, 8),
                kFileHeader + kInfoHeader + kPalette,
                kGreyResolution,
                256};
    write_headers(f, l);
    for (uint32_t i = 0; i < 256; ++i) {
        unsigned char entry[4] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
        f.write(entry, sizeof entry);
    }
    for (int y = height - 1; y >= 0; --y) {
        f.write(bytes + size_t(y) * size_t(width), size_t(width));
        f.zeros(l.row - uint32_t(width));
    }
    return f.finish() ? 0 : -1;
}

// The pad bytes of a 24-bit row repeat the row's first bytes, as the files have always been
// written; readers skip them.
extern "C" int dvu_write_bmp_24(const char *path, const unsigned char *pixels, int width,
                                int height) {
    if (!dax::image_to_write(path, pixels, width, height, width) || !fits(path, width, height, 24))
        return -1;
    dax::ImageFile f(path);
    if (!f.is_open()) return -1;
    BmpLayout l{uint32_t(width),
                uint32_t(height),
                24,
                stored_row(width, 24),
                kFileHeader + kInfoHeader,
                0,
                0};
    write_headers(f, l);
    size_t data = 3 * size_t(width);
    for (int y = height - 1; y >= 0; --y) {
        const unsigned char *row = pixels + size_t(y) * data;
        f.write(row, data);
        f.write(row, l.row - data);
    }
    return f.finish() ? 0 : -1;
}
