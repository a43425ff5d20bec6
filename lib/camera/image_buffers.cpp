// The ring of image buffers of a camera channel, each the size of one transfer as the
// geometry gives it, and the images post-processing writes beside the ring.

#include "camera/acquisition.h"
#include "camera/geometry.h"

namespace {

constexpr int kHeaderBefore = 1;

void free_output_images(DaxDev *dev) {
    if (!dev->output_buffers) return;
    qor_free(dev->output_buffers);
    qor_free(dev->output_base);
    dev->output_buffers = nullptr;
    dev->output_base = nullptr;
}

// One image per ring buffer in one block. Either allocation failing leaves neither, so that a
// later close, which frees the block only through the pointer table, never leaks it.
void make_output_images(DaxDev *dev) {
    const Dependent &dd = *dev->dd_p;
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_get_imagesize() %d\n", dd.imagesize);
    int64_t total = static_cast<int64_t>(dev->ring_buffer_numbufs) * dd.imagesize;
    if (total <= 0 || total > INT32_MAX) return;
    unsigned char *base = qor_alloc(static_cast<int>(total));
    auto **table = reinterpret_cast<unsigned char **>(
        qor_alloc(static_cast<int>(dev->ring_buffer_numbufs * sizeof(unsigned char *))));
    if (!base || !table) {
        qor_free(base);
        qor_free(table);
        return;
    }
    for (uint32_t i = 0; i < dev->ring_buffer_numbufs; ++i)
        table[i] = base + static_cast<size_t>(i) * static_cast<size_t>(dd.imagesize);
    dev->output_base = base;
    dev->output_buffers = table;
}

// A ring the board could not fill is refused before anything changes: a record without a
// geometry would make buffers of no bytes, and no buffers leave every later wait nothing to
// wait for.
bool ring_makes_sense(DaxDev *dev, int size, int numbufs, const char *caller) {
    const Dependent &dd = *dev->dd_p;
    if (size <= 0) {
        qor_msg(QOR_MSG_CAM_ERROR,
                "%s: image %d x %d at depth %d gives buffers of %d bytes; set the geometry first\n",
                caller, dd.width, dd.height, dd.depth, size);
        return false;
    }
    if (numbufs <= 0) {
        qor_msg(QOR_MSG_CAM_ERROR, "%s: a ring needs at least one buffer, not %d\n", caller,
                numbufs);
        return false;
    }
    return true;
}

} // namespace

extern "C" int dax_multibuf(DaxDev *dev, int numbufs) {
    if (!dev || !dev->dd_p) return -1;
    Dependent &dd = *dev->dd_p;
    int header_before = dd.header_position == kHeaderBefore ? 1 : 0;
    int size = dax_get_fulldma_size(dev, nullptr);
    if (!ring_makes_sense(dev, size, numbufs, "dax_multibuf()")) return -1;
    // New buffers start a new acquisition: continuous mode is set up again at the next start.
    dax::stop_dma_state(dev);
    int rc = qor_configure_block_buffers_mem(dev, size, numbufs, 0, 0, header_before, nullptr);
    free_output_images(dev);
    if (dd.swinterlace != 0) make_output_images(dev);
    return rc;
}

extern "C" int dax_set_buffers_x(DaxDev *dev, int numbufs, int size, unsigned char **bufarray) {
    if (!dev || !dev->dd_p) return -1;
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_set_buffers(%d %x) (size %d)\n", numbufs,
            static_cast<unsigned>(reinterpret_cast<uintptr_t>(bufarray)), size);
    if (!ring_makes_sense(dev, size, numbufs, "dax_set_buffers()")) return -1;
    dax::stop_dma_state(dev);
    return qor_configure_ring_buffers(dev, size, numbufs, 0, bufarray);
}

extern "C" int dax_set_buffers(DaxDev *dev, int numbufs, unsigned char **bufarray) {
    if (!dev || !dev->dd_p) return -1;
    return dax_set_buffers_x(dev, numbufs, dax_get_fulldma_size(dev, nullptr), bufarray);
}

extern "C" unsigned char **dax_buffer_addresses(DaxDev *dev) {
    return dev ? dev->ring_buffers : nullptr;
}

extern "C" unsigned char *dax_get_last_raw(DaxDev *dev) {
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_get_last_raw()\n");
    return dev && dev->dd_p ? dev->dd_p->last_raw : nullptr;
}

extern "C" unsigned char *dax_get_last_image(DaxDev *dev) {
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_get_last_image()\n");
    return dev && dev->dd_p ? dev->dd_p->last_image : nullptr;
}
