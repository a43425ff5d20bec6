// Windows as Sun raster files: a window's rectangle written as an 8-bit raster (deeper
// windows stretched to bytes first), and an 8-bit raster read back into a new window.
//
// The reader takes files from anywhere, so it believes no header field until the file's size
// backs it: an image is allocated only when the file really holds every row the header
// announces, which also bounds the allocation by the file, never by a header's claim.

#include <cstdint>
#include <cstdio>
#include <memory>

#include <sys/stat.h>

#include "image/image_files.h"

namespace {

struct Closer {
    void operator()(FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, Closer>;

struct SunHeader {
    uint32_t magic, width, height, depth, length, type, map_type, map_length;
};

uint32_t word_at(const unsigned char *p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

bool read_header(FILE *f, const char *path, SunHeader *h) {
    unsigned char b[dax::kSunHeaderSize];
    if (std::fread(b, 1, sizeof b, f) != sizeof b) {
        qor_msg(QOR_MSG_CAM_ERROR, "%s is too short for a sun raster header\n", path);
        return false;
    }
    uint32_t *fields[] = {&h->magic,  &h->width, &h->height,   &h->depth,
                          &h->length, &h->type,  &h->map_type, &h->map_length};
    for (int i = 0; i < 8; ++i)
        *fields[i] = word_at(b + 4 * i);
    if (h->magic == dax::kSunMagic) return true;
    qor_msg(QOR_MSG_CAM_ERROR, "%s not a sun raster file - exiting\n", path);
    return false;
}

// Rows are stored whole bytes a pixel, padded to an even length.
uint64_t stored_row(const SunHeader &h) {
    uint64_t row = uint64_t{h.width} * ((uint64_t{h.depth} + 7) / 8);
    return row + (row & 1);
}

// The window record keeps sizes in int and long; a header may only describe what fits.
bool header_usable(const SunHeader &h, const char *path, uint64_t file_size) {
    if (h.depth != 8) {
        qor_msg(QOR_MSG_CAM_ERROR, "%s: only 8-bit sun raster files are read, not depth %u\n", path,
                h.depth);
        return false;
    }
    if (h.width == 0 || h.height == 0 || h.width > INT32_MAX - 1 || h.height > INT32_MAX) {
        qor_msg(QOR_MSG_CAM_ERROR, "%s: a sun raster of %u x %u pixels cannot be read\n", path,
                h.width, h.height);
        return false;
    }
    uint64_t needed = dax::kSunHeaderSize + uint64_t{h.map_length} + stored_row(h) * h.height;
    if (needed <= file_size) return true;
    qor_msg(QOR_MSG_CAM_ERROR,
            "%s: its header announces %llu bytes but the file holds %llu; it is cut short\n", path,
            static_cast<unsigned long long>(needed), static_cast<unsigned long long>(file_size));
    return false;
}

bool regular_file_size(FILE *f, const char *path, uint64_t *size) {
    struct stat st {};
    if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode)) {
        *size = static_cast<uint64_t>(st.st_size);
        return true;
    }
    qor_msg(QOR_MSG_CAM_ERROR, "%s is not a regular file\n", path);
    return false;
}

DvuWin *read_rows(FILE *f, const char *path, const SunHeader &h) {
    int row = static_cast<int>(stored_row(h));
    DvuWin *win =
        dvu_init_window(nullptr, 0, 0, static_cast<int>(h.width), static_cast<int>(h.height), row,
                        static_cast<int>(h.height), static_cast<int>(h.depth));
    if (!win) return nullptr;
    for (long y = 0; y < win->rows; ++y) {
        if (std::fread(win->lines8[y], 1, static_cast<size_t>(row), f) == static_cast<size_t>(row))
            continue;
        qor_msg(QOR_MSG_CAM_ERROR, "%s: row %ld of %ld could not be read\n", path, y, win->rows);
        dvu_free_window(win);
        return nullptr;
    }
    return win;
}

bool rectangle_inside(const DvuWin &w, const char *path) {
    if (w.left >= 0 && w.top >= 0 && w.left <= w.right && w.top <= w.bottom && w.right < w.pitch &&
        w.bottom < w.rows && w.right - w.left < INT32_MAX && w.bottom - w.top < INT32_MAX)
        return true;
    qor_msg(QOR_MSG_CAM_ERROR,
            "dvu_write_window: columns %ld to %ld, rows %ld to %ld lie outside the window's %ld "
            "lines of %ld pixels; '%s' not written\n",
            w.left, w.right, w.top, w.bottom, w.rows, w.pitch, path);
    return false;
}

} // namespace

extern "C" int dvu_write_window(const char *path, DvuWin *win) {
    if (!win || !path) return -1;
    if (dax_debug_level())
        std::printf("before write %ld %ld\n", win->right - win->left + 1,
                    3 * (win->bottom - win->top + 1));
    if (win->depth > 16 || win->depth < 1 || !(win->lines8 || win->lines16)) {
        if (dax_debug_level()) std::printf("dvu_write_window does not yet support 24 bit images\n");
        return -1;
    }
    if (!rectangle_inside(*win, path)) return -1;
    int w = static_cast<int>(win->right - win->left + 1);
    int h = static_cast<int>(win->bottom - win->top + 1);
    if (win->lines8)
        return dax::write_raster8(path, win->lines8[win->top] + win->left, w, h, win->pitch);
    std::unique_ptr<DvuWin, int (*)(DvuWin *)> bytes(dvu_init_window(nullptr, 0, 0, w, h, w, h, 8),
                                                     dvu_free_window);
    if (!bytes) return -1;
    // A constant rectangle has no range to stretch and stays as the zeroed window.
    dvu_winscale(win, bytes.get(), 0, 255, 1);
    return dax::write_raster8(path, bytes->data, w, h, w);
}

extern "C" DvuWin *dvu_read_window(const char *path) {
    File f(path ? std::fopen(path, "rb") : nullptr);
    if (!f) {
        qor_msg_printf_perror(QOR_MSG_CAM_ERROR, "Can't open source window file '%s' for reading",
                              path ? path : "(null)");
        return nullptr;
    }
    SunHeader h{};
    uint64_t size = 0;
    if (!regular_file_size(f.get(), path, &size) || !read_header(f.get(), path, &h) ||
        !header_usable(h, path, size))
        return nullptr;
    if (std::fseek(f.get(), static_cast<long>(h.map_length), SEEK_CUR) != 0) {
        qor_msg_printf_perror(QOR_MSG_CAM_ERROR, "%s: cannot skip the colour map", path);
        return nullptr;
    }
    return read_rows(f.get(), path, h);
}
