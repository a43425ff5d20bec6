// Fuzz target for the window reader: any bytes as a Sun raster file must give a window or
// null, never a crash, overrun or an allocation larger than the file. A window that is read
// must be whole (every line readable) and must survive being written and read back unchanged.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "libdax.h"
#include "scratch_file.h"

namespace {

using fuzz::ScratchFile;

bool same_pixels(const DvuWin *a, const DvuWin *b) {
    for (long y = 0; y <= a->bottom; ++y)
        for (long x = 0; x <= a->right; ++x)
            if (a->lines8[y][x] != b->lines8[y][x]) return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static ScratchFile input("window-fuzz-in");
    static ScratchFile output("window-fuzz-out");
    input.hold(data, size);
    DvuWin *w = dvu_read_window(input.path.c_str());
    if (!w) return 0;
    if (w->depth != 8 || !w->lines8 || w->pitch % 2 || w->rows != w->bottom + 1 ||
        w->pitch < w->right + 1)
        std::abort();
    if (dvu_write_window(output.path.c_str(), w) != 0) std::abort();
    DvuWin *back = dvu_read_window(output.path.c_str());
    if (!back || back->right != w->right || back->bottom != w->bottom || !same_pixels(w, back))
        std::abort();
    dvu_free_window(back);
    dvu_free_window(w);
    return 0;
}
