// The bytes a post-processing method's raw image takes for width x height, as the camera sends
// it: the packed methods' lines hold 12-bit pairs in three bytes, 10-bit pixels five in four
// bytes, one-bit pixels eight a byte; the others in_bytes a sample.
#pragma once

#include <cstddef>

inline size_t raw_size(int code, size_t in_bytes, size_t w, size_t h) {
    switch (code) {
    case 59:
    case 60:
        return 3 * (w / 2) * h;
    case 89:
    case 90:
        return (w + w / 4) * h;
    case 61:
    case 62:
        return w / 8 * h;
    default:
        return in_bytes * w * h;
    }
}
