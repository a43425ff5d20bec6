// Frame headers: the timecode footer that boards with a timecode unit append to each frame,
// and the frame-sync check that proves each image is one whole frame by its footer's magic and
// frame count.

#include <cstring>

#include "camera/acquisition.h"

namespace {

using namespace qor::regs;

constexpr int kHeaderNone = 0;
constexpr int kHeaderIrig = 3;
constexpr int kFooterAtEndOfDma = 4;
constexpr int kFooterBytes = 32;
constexpr unsigned char kSyncMagic[4] = {'Q', 'O', 'R', 0x01};
constexpr int kEmulateTimeout = 2;

bool has_timecode(uint32_t devid) {
    return devid == 145 || devid == 146 || devid == 147 || devid >= 158;
}

void footer_off(DaxDev *dev) {
    uint32_t v = qor_reg_read(dev, kByteSwap);
    qor_reg_write(dev, kByteSwap, v & ~(kByteSwapTimecodeFooter | kByteSwapFooterMode));
}

// A unit in slave mode takes its time from another board, so only a master is sent the time
// settings. The raw mode goes first: switching it also sets the offset that goes with the
// mode, which would otherwise replace the record's offset.
void irig_footer(DaxDev *dev, int irig_slave, int irig_offset, int irig_raw) {
    Dependent &dd = *dev->dd_p;
    footer_off(dev);
    dd.header_position = kFooterAtEndOfDma;
    dd.header_size = kFooterBytes;
    dd.header_dma = 1;
    qor_reg_write(dev, kByteSwap, qor_reg_read(dev, kByteSwap) | kByteSwapTimecodeFooter);
    dev->spi_reg_base = dax::timecode_base(dev);
    dax_irig_set_slave(dev, irig_slave);
    if (irig_slave == 0) {
        dax_irig_set_bcd(dev, irig_raw);
        dax_irig_set_offset(dev, irig_offset);
    }
    dd.header_type = kHeaderIrig;
}

} // namespace

extern "C" int dax_set_header_type(DaxDev *dev, int type, int irig_slave, int irig_offset,
                                   int irig_raw) {
    if (!dev || !dev->dd_p) return -1;
    Dependent &dd = *dev->dd_p;
    bool supported = has_timecode(dev->devid);
    if (type == kHeaderIrig) {
        if (!supported) return -1;
        irig_footer(dev, irig_slave, irig_offset, irig_raw);
    } else if (type == kHeaderNone) {
        if (supported) {
            footer_off(dev);
            dd.header_position = dd.header_size = dd.header_dma = dd.header_type = 0;
        }
    } else {
        return -1;
    }
    qor_set_dependent(dev, dev->dd_p);
    return 0;
}

extern "C" int dax_enable_framesync(DaxDev *dev, int mode) {
    if (!dev || !dev->dd_p) return -1;
    Dependent &dd = *dev->dd_p;
    dd.framesync_mode = 0;
    if (!has_timecode(dev->devid)) return -1;
    if (mode == 0) {
        dax_set_header_type(dev, kHeaderNone, 0, 0, 0);
        return 0;
    }
    if (dax_set_header_type(dev, kHeaderIrig, 1, 2, 0) != 0) {
        qor_msg(QOR_MSG_CAM_DEBUG, "dax_enable_framesync() FAIL\n");
        return -1;
    }
    dd.framesync_mode = mode;
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_enable_framesync() OK\n");
    return 0;
}

extern "C" int dax_framesync_mode(DaxDev *dev) {
    return dev && dev->dd_p ? dev->dd_p->framesync_mode : 0;
}

extern "C" int dax_check_framesync(DaxDev *dev, unsigned char *image, unsigned *framecnt) {
    if (!dev || !dev->dd_p || !image || dev->dd_p->framesync_mode == 0) return -1;
    const unsigned char *footer = image + dax_get_header_offset(dev);
    bool ok = std::memcmp(footer, kSyncMagic, sizeof kSyncMagic) == 0;
    unsigned count = 0;
    for (int i = 0; i < 4; ++i)
        count |= static_cast<unsigned>(footer[4 + i]) << (8 * i);
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_framesync(): magic %s framecnt %d\n", ok ? "OK " : "BAD",
            static_cast<int>(count));
    if (framecnt) *framecnt = ok ? count : 0;
    return ok ? 0 : 1;
}

void dax::frame_sync_timeout(DaxDev *dev, unsigned char *image, uint32_t t0) {
    if (!image || dev->dd_p->framesync_mode != kEmulateTimeout) return;
    unsigned count;
    if (dax_check_framesync(dev, image, &count) > 0 && qor_timeouts(dev) == t0) qor_do_timeout(dev);
}
