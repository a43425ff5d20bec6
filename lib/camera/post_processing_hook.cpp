// Where acquisition hands raw images to post-processing, and the dummy device's test image.
// Deinterleaving, unpacking and field merging arrive with the post-processing subsystem, which
// replaces the pass-through below; until then an image with an interleave method reaches the
// caller as the camera sent it.

#include <algorithm>
#include <cstring>

#include "camera/acquisition.h"

bool dax::process_in_place(DaxDev *) { return false; }

void dax::deinterlace(DaxDev *dev, unsigned char *raw, unsigned char *image) {
    if (!raw || !image || raw == image || dev->dd_p->swinterlace == 0) return;
    int n = std::min(dax_get_dmasize(dev), dev->dd_p->imagesize);
    if (n > 0) std::memcpy(image, raw, static_cast<size_t>(n));
}

void dax::size_scratch_buffer(DaxDev *dev) {
    int size = dax_get_dmasize(dev);
    if (size <= 0 || (dev->tmpbuf && dev->tmpbufsize >= static_cast<uint32_t>(size))) return;
    qor_free(dev->tmpbuf);
    dev->tmpbuf = qor_alloc(size);
    dev->tmpbufsize = dev->tmpbuf ? static_cast<uint32_t>(size) : 0;
}

// Stands in for the test-pattern utilities' image until they land: byte i of the image holds
// i mod 251, a prime, so rows of any power-of-two width do not repeat each other.
void dax::dummy_test_image(unsigned char *buf, int width, int height, int depth) {
    if (!buf || width <= 0 || height <= 0) return;
    size_t n = static_cast<size_t>(dax_bytes_per_line(width, depth)) * static_cast<size_t>(height);
    for (size_t i = 0; i < n; ++i)
        buf[i] = static_cast<unsigned char>(i % 251);
}
