// The dummy device's test image, which stands in for the test-pattern utilities' image until
// they land: byte i of the image holds i mod 251, a prime, so rows of any power-of-two width do
// not repeat each other.

#include "camera/acquisition.h"

void dax::dummy_test_image(unsigned char *buf, int width, int height, int depth) {
    if (!buf || width <= 0 || height <= 0) return;
    size_t n = static_cast<size_t>(dax_bytes_per_line(width, depth)) * static_cast<size_t>(height);
    for (size_t i = 0; i < n; ++i)
        buf[i] = static_cast<unsigned char>(i % 251);
}
