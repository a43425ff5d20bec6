// Byte counts of the channel's images, from the geometry in the handle's record: the line
// pitch, the image, one DMA transfer (with a header that travels inside it and the packed
// formats some interleave methods deliver), the ring buffer that holds a transfer and what
// post-processing keeps beside it, and the header's place in the buffer.

#include <cstdint>

#include "camera/geometry.h"

namespace {

// Header positions: before the image and after it lie outside the DMA; the three between
// travel inside it.
constexpr int kHeaderBefore = 1;
constexpr int kHeaderBegin = 2;
constexpr int kHeaderEnd = 4;
constexpr int kHeaderAfter = 5;

// Interleave methods whose camera data arrives packed: 12-bit pixels two to three bytes, and
// 10-bit pixels four to five bytes.
constexpr int kPacked12 = 59;
constexpr int kPacked10 = 89;
constexpr int kPacked10To8 = 90;

constexpr int kRawIoBlock = 512;

bool header_within(const Dependent &dd) {
    return dd.header_position >= kHeaderBegin && dd.header_position <= kHeaderEnd;
}

bool header_outside(const Dependent &dd) {
    return dd.header_position == kHeaderBefore || dd.header_position == kHeaderAfter;
}

int extra_header(const Dependent &dd) {
    return dd.header_size != 0 && dd.header_dma == 0 && header_outside(dd) ? dd.header_size : 0;
}

int dma_size(const Dependent &dd) {
    int header = header_within(dd) ? dd.header_size : 0;
    int64_t w = dd.width, h = dd.height;
    int64_t data;
    if (dd.swinterlace == kPacked12)
        data = w * h * 3 / 2;
    else if (dd.swinterlace == kPacked10 || dd.swinterlace == kPacked10To8)
        data = (w + w / 4) * h;
    else
        data = h * dax::bytes_per_line(dd.width, dd.depth < dd.extdepth ? dd.depth : dd.extdepth);
    return static_cast<int>(header + data);
}

} // namespace

namespace dax {

int bytes_per_line(int width, int depth) {
    switch (depth) {
    case 1:
        return width >> 3;
    case 2:
        return width >> 2;
    case 4:
        return width >> 1;
    case 80:
        return width + width / 4;
    default:
        return static_cast<int>(static_cast<int64_t>(width) * ((depth + 7) / 8));
    }
}

} // namespace dax

extern "C" {

int dax_bytes_per_line(int width, int depth) { return dax::bytes_per_line(width, depth); }

int dax_get_width(DaxDev *dev) {
    int v = dev->dd_p ? dev->dd_p->width : 0;
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_get_width() %d\n", v);
    return v;
}

int dax_get_height(DaxDev *dev) {
    int v = dev->dd_p ? dev->dd_p->height : 0;
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_get_height() %d\n", v);
    return v;
}

int dax_get_depth(DaxDev *dev) {
    int v = dev->dd_p ? dev->dd_p->depth : 0;
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_get_depth() %d\n", v);
    return v;
}

int dax_get_extdepth(DaxDev *dev) {
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_get_extdepth() %d\n", dev->dd_p->extdepth);
    return dev->dd_p->extdepth;
}

int dax_get_cam_width(DaxDev *dev) {
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_get_cam_width() %d\n", dev->dd_p->cam_width);
    return dev->dd_p->cam_width;
}

int dax_get_cam_height(DaxDev *dev) {
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_get_cam_height() %d\n", dev->dd_p->cam_height);
    return dev->dd_p->cam_height;
}

int dax_get_frame_height(DaxDev *dev) { return dev->dd_p->frame_height; }

int dax_get_pitch(DaxDev *dev) {
    int v = dev->dd_p ? dax::bytes_per_line(dev->dd_p->width, dev->dd_p->depth) : 0;
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_get_pitch() %d\n", v);
    return v;
}

int dax_get_imagesize(DaxDev *dev) {
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_get_imagesize() %d\n", dev->dd_p->imagesize);
    return dev->dd_p->imagesize;
}

int dax_get_bytes_per_image(DaxDev *dev) {
    const Dependent &dd = *dev->dd_p;
    return static_cast<int>(static_cast<int64_t>(dd.height) *
                            dax::bytes_per_line(dd.width, dd.depth));
}

int dax_get_dmasize(DaxDev *dev) { return dma_size(*dev->dd_p); }

int dax_get_rawio_size(DaxDev *dev) {
    int size = dma_size(*dev->dd_p);
    return size % kRawIoBlock == 0 ? size : (size / kRawIoBlock) * kRawIoBlock + kRawIoBlock;
}

// The ring buffer holds one transfer. When the transfer is not the image itself (a header
// inside it, packed camera data, an image that post-processing makes from it), what the image needs
// is counted in `extra` for the caller that keeps it beside the ring.
int dax_get_fulldma_size(DaxDev *dev, int *extra) {
    const Dependent &dd = *dev->dd_p;
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_get_imagesize() %d\n", dd.imagesize);
    int more = extra_header(dd) + dd.slop;
    int size = dd.imagesize;
    if (dd.header_dma != 0 && header_within(dd)) size = dd.imagesize + dd.header_size;
    int dma = dma_size(dd);
    // A method that writes its image beside the raw one needs room for both.
    if (dma != size || (dd.swinterlace != 0 && dax_process_inplace(dev) == 0)) {
        more += size;
        size = dma;
    }
    if (extra) *extra = more;
    return size;
}

int dax_get_allocated_size(DaxDev *dev) {
    Dependent &dd = *dev->dd_p;
    dd.imagesize =
        static_cast<int>(static_cast<int64_t>(dd.height) * dd.width * ((dd.depth + 7) / 8));
    int size = dd.slop + dd.imagesize + dd.header_size;
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_get_allocated_size() %d\n", size);
    return size;
}

int dax_image_size(DaxDev *dev) {
    const Dependent &dd = *dev->dd_p;
    int size = dd.imagesize;
    if (dd.slop != 0) {
        int adjusted = size - dd.slop;
        qor_msg(QOR_MSG_CAM_DEBUG, "dax_image_size: adjusting size %x by slop %x to %x\n", size,
                dd.slop, adjusted);
        size = adjusted;
    }
    if (dd.header_dma != 0) size += dd.header_size;
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_image_size() %d\n", size);
    return size;
}

int dax_slop(DaxDev *dev) { return dev->dd_p->slop; }

int dax_set_slop(DaxDev *dev, int slop) {
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_set_slop()\n");
    dev->dd_p->slop = slop;
    return 0;
}

int dax_get_header_size(DaxDev *dev) { return dev->dd_p->header_size; }
int dax_get_header_position(DaxDev *dev) { return dev->dd_p->header_position; }
int dax_get_header_dma(DaxDev *dev) { return dev->dd_p->header_dma; }
int dax_get_header_within(DaxDev *dev) { return header_within(*dev->dd_p) ? 1 : 0; }
int dax_extra_headersize(DaxDev *dev) { return extra_header(*dev->dd_p); }

// Where the header starts, relative to the image data.
int dax_get_header_offset(DaxDev *dev) {
    Dependent &dd = *dev->dd_p;
    switch (dd.header_position) {
    case kHeaderBefore:
        dd.header_offset = -dd.header_size;
        break;
    case kHeaderBegin:
        dd.header_offset = 0;
        break;
    case kHeaderEnd:
        dd.header_offset = dma_size(dd) - dd.header_size;
        break;
    case kHeaderAfter:
        dd.header_offset = dd.imagesize;
        break;
    default:
        break;
    }
    return dd.header_offset;
}

int dax_set_header_size(DaxDev *dev, int size) {
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_set_header_size()\n");
    dev->dd_p->header_size = size;
    return 0;
}

int dax_set_header_position(DaxDev *dev, int position) {
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_set_header_position(%d)\n", position);
    dev->dd_p->header_position = position;
    return 0;
}

int dax_set_header_offset(DaxDev *dev, int offset) {
    dev->dd_p->header_offset = offset;
    return 0;
}

int dax_set_header_dma(DaxDev *dev, int dma) {
    dev->dd_p->header_dma = dma;
    return 0;
}

int dax_force_single(DaxDev *dev) { return dev->dd_p->force_single; }
int dax_variable_size(DaxDev *dev) { return dev->dd_p->variable_size; }

int dax_interlace_method(DaxDev *dev) {
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_interlace_method()\n");
    return dev->dd_p->swinterlace;
}

unsigned short dax_get_interlaced(DaxDev *dev) {
    auto v = static_cast<unsigned short>(dev->dd_p->interlace);
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_get_interlaced() %u\n", static_cast<unsigned>(v));
    return v;
}

} // extern "C"
