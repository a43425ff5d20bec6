// Interlaced cameras deliver a frame as two fields, the even lines and then the odd lines; the
// merge weaves them back into one frame. Some cameras start the first field a few pixels late:
// the offset shifts that field's stream right, zeros filling the gap at its start.

#include <algorithm>
#include <cstring>

#include "image/postproc.h"
#include "image/postproc_simd.h"
#include "libdax.h"

using dax::postproc::copy_line;
using dax::postproc::count;
using dax::postproc::Fast;

extern "C" int deIntlv_merge_fields(const unsigned char *field1, const unsigned char *field2,
                                    int width, int height, int depth, unsigned char *dst,
                                    int offset) {
    int bytes = (depth + 7) / 8;
    if (width <= 0 || height <= 0 || bytes <= 0) return 0;
    if (offset < 0 || offset > width || !field1 || !field2 || !dst) return -1;
    size_t line = count(bytes) * count(width), shift = count(bytes) * count(offset);
    const Fast fast = dax::postproc::fast_loops(line * count(height));
    for (size_t j = 0; j < count(height / 2); ++j) {
        unsigned char *even = dst + 2 * j * line;
        if (j == 0) {
            std::memset(even, 0, shift);
            copy_line(fast, field1, line - shift, even + shift);
        } else {
            copy_line(fast, field1 + j * line - shift, line, even);
        }
        copy_line(fast, field2 + j * line, line, even + line);
    }
    return 0;
}
