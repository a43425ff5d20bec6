// Multi-tap colour cameras: the raw mosaic is first put back in raster order, then converted
// to colour. The inverted-right forms deinterleave where the raw image lies, so the raw buffer
// holds the raster mosaic afterwards; the line-pair form works in a scratch image of its own.

#include "image/postproc.h"
#include "libdax.h"

using dax::postproc::count;

extern "C" {

int deIntlv_inv_rt_8_BGR(unsigned char *src, int width, int height, unsigned char *dst, int order) {
    if (deIntlv_inv_rt_8(src, width, height, src) != 0) return -1;
    return convert_bayer_image_8_BGR(src, width, height, width, dst, order);
}

int deIntlv_inv_rt_16_BGR(unsigned short *src, int width, int height, unsigned char *dst, int order,
                          int depth) {
    if (deIntlv_inv_rt_16(src, width, height, src) != 0) return -1;
    return convert_bayer_image_16_BGR(src, width, height, width, dst, order, depth);
}

// The scratch image belongs to the call, so that two handles may convert at once.
int pp_deIntlv_ES10_8_BGGR(void *src, int width, int height, void *dst, DaxPostProc *rec) {
    if (width <= 0 || height <= 0) return 0;
    auto mosaic = dax::postproc::scratch<unsigned char>(count(width) * count(height));
    if (!mosaic) return -1;
    deIntlv_ES10_8(static_cast<const unsigned char *>(src), width, height, mosaic.get());
    return convert_bayer_image_8_BGR(mosaic.get(), width, height, width,
                                     static_cast<unsigned char *>(dst), rec->order);
}

} // extern "C"
