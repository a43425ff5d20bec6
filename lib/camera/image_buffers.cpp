// The ring of image buffers of a camera channel, each the size of one transfer as the
// geometry gives it, and the images post-processing writes beside the ring.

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

} // namespace

extern "C" int dax_multibuf(DaxDev *dev, int numbufs) {
    if (!dev || !dev->dd_p) return -1;
    Dependent &dd = *dev->dd_p;
    int header_before = dd.header_position == kHeaderBefore ? 1 : 0;
    int size = dax_get_fulldma_size(dev, nullptr);
    // New buffers start a new acquisition: continuous mode is set up again at the next start.
    qor_set_continuous(dev, 0);
    dd.started_continuous = 0;
    qor_startdma_reg(dev, qor::regs::kDaxCmd, qor::regs::kDaxCmdEnableGrab);
    int rc = qor_configure_block_buffers_mem(dev, size, numbufs, 0, 0, header_before, nullptr);
    free_output_images(dev);
    if (dd.swinterlace != 0) make_output_images(dev);
    return rc;
}
