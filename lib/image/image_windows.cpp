// Window records: a rectangle of an image buffer with a table of line pointers, so display
// code can walk any rectangle of any buffer by row. A window owns its record, its line table
// and, when it made it, its pixel buffer; all three go with dvu_free_window.

#include <exception>
#include <vector>

#include "libdax.h"

namespace {

// The record the caller sees, with what it owns behind it. Windows are only ever made here,
// so dvu_free_window may take any DvuWin it is given for one of these.
struct OwnedWindow : DvuWin {
    std::vector<unsigned char> pixels;
    std::vector<unsigned char *> bytes_lines;
    std::vector<unsigned short *> word_lines;
};

int bytes_per_pixel(int depth) { return (depth + 7) / 8; }

// Points every line of the matching table into the current buffer.
void fill_lines(OwnedWindow &w) {
    size_t line = static_cast<size_t>(w.pitch) * static_cast<size_t>(bytes_per_pixel(w.depth));
    for (size_t i = 0; i < w.bytes_lines.size(); ++i)
        w.bytes_lines[i] = w.data + i * line;
    for (size_t i = 0; i < w.word_lines.size(); ++i)
        w.word_lines[i] = reinterpret_cast<unsigned short *>(w.data + i * line);
}

void place(DvuWin &w, int left, int top, int width, int height) {
    w.left = left;
    w.top = top;
    w.right = static_cast<long>(left) + width - 1;
    w.bottom = static_cast<long>(top) + height - 1;
}

OwnedWindow *make_window(unsigned char *buf, int pitch, int rows, int depth) {
    auto *w = new OwnedWindow{};
    w->pitch = pitch;
    w->rows = rows;
    w->depth = depth;
    int b = bytes_per_pixel(depth);
    if (!buf) {
        w->pixels.assign(
            static_cast<size_t>(rows) * static_cast<size_t>(pitch) * static_cast<size_t>(b), 0);
        buf = w->pixels.data();
    }
    w->data = buf;
    if (b == 1 || b == 3) w->bytes_lines.resize(static_cast<size_t>(rows));
    if (b == 2) w->word_lines.resize(static_cast<size_t>(rows));
    if (b == 1) w->lines8 = w->bytes_lines.data();
    if (b == 2) w->lines16 = w->word_lines.data();
    if (b == 3) w->lines24 = w->bytes_lines.data();
    fill_lines(*w);
    return w;
}

} // namespace

extern "C" DvuWin *dvu_init_window(unsigned char *buf, int left, int top, int width, int height,
                                   int pitch, int rows, int depth) {
    if (left < 0 || top < 0 || width < 0 || height < 0 || pitch < 0 || rows < 0 || depth < 1 ||
        depth > 32) {
        qor_msg(QOR_MSG_CAM_ERROR,
                "dvu_init_window: no window of %d x %d at (%d, %d) in %d lines of %d pixels, "
                "depth %d\n",
                width, height, left, top, rows, pitch, depth);
        return nullptr;
    }
    try {
        OwnedWindow *w = make_window(buf, pitch, rows, depth);
        place(*w, left, top, width, height);
        return w;
    } catch (const std::exception &) { // bad_alloc, or length_error past what memory holds
        qor_msg(QOR_MSG_CAM_ERROR, "dvu_init_window: no memory for %d lines of %d pixels\n", rows,
                pitch);
        return nullptr;
    }
}

extern "C" void dvu_reset_window(DvuWin *win, unsigned char *buf, int left, int top, int width,
                                 int height) {
    if (!win) return;
    auto &w = static_cast<OwnedWindow &>(*win);
    if (buf) w.data = buf;
    place(w, left, top, width, height);
    fill_lines(w);
}

extern "C" int dvu_free_window(DvuWin *win) {
    delete static_cast<OwnedWindow *>(win);
    return 0;
}
