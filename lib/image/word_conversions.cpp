// 16-bit samples to bytes by a plain shift: the top eight of depth significant bits.

#include "libdax.h"

namespace {

// Depths up to 8 need no shift; a sample has at most 16 bits to shift away.
int shift_for(int depth) {
    int shift = depth - 8;
    if (shift < 0) return 0;
    return shift > 16 ? 16 : shift;
}

void shift_row(const unsigned short *in, unsigned char *out, long count, int shift) {
    for (long i = 0; i < count; ++i)
        out[i] = static_cast<unsigned char>(in[i] >> shift);
}

} // namespace

extern "C" int dvu_word2byte(const unsigned short *in, unsigned char *out, int count, int depth) {
    shift_row(in, out, count, shift_for(depth));
    return 0;
}

extern "C" int ten2one(const unsigned short *in, unsigned char *out, int count) {
    shift_row(in, out, count, 2);
    return 0;
}

// Converts exactly height rows whatever the input pitch: a bound of width * height on the
// input offset would drop the last rows of any image whose pitch exceeds its width.
extern "C" int dvu_word2byte_with_stride(const unsigned short *in, unsigned char *out, int in_pitch,
                                         int out_pitch, int width, int height, int depth) {
    int shift = shift_for(depth);
    for (long y = 0; y < height; ++y)
        shift_row(in + y * in_pitch, out + y * out_pitch, width, shift);
    return 0;
}
