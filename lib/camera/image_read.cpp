// A single image read into the caller's buffer, outside the ring: the driver moves one
// transfer's worth and the read returns when it has.

#include <cstdio>

#include "camera/acquisition.h"
#include "image/image_marking.h"

namespace {

using namespace qor::regs;

constexpr int kFlushOnce = 1;
constexpr int kFlushKeep = 5;

// The test image is sized by the record's width, height and depth. `size` is only handed back as
// the byte count, as if a transfer of that length had completed.
int read_dummy(DaxDev *dev, unsigned char *buf, int size) {
    Dependent &dd = *dev->dd_p;
    dax_dmy_data(buf, dd.width, dd.height, dd.depth);
    dax::mark_acquired_image(dd, buf);
    std::printf("dax_read rascnt %d\n", dd.rascnt);
    return size;
}

} // namespace

extern "C" int dax_read(DaxDev *dev, unsigned char *buf, int size) {
    if (!dev || !dev->dd_p) return 0;
    Dependent &dd = *dev->dd_p;
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_read(%d)\n", size);
    dax::stop_dma_state(dev);
    // Taken before the transfer, so that frame_sync_timeout at the end forces a timeout only when
    // the driver has counted none during this read.
    uint32_t t0 = qor_timeouts(dev);
    if (dd.start_delay) qor_msleep(dd.start_delay);
    if (dax::serial_exposure_trigger(dd)) {
        qor_msg(QOR_MSG_CAM_WARN,
                "libdax invalid combination: SPECINST_SERIAL/dax_read/i/f trigger");
        qor_msg(QOR_MSG_CAM_WARN, "should use dax_start_image() or external trigger");
    }
    if (dev->devid == DMY_ID) return read_dummy(dev, buf, size);
    // The transfer length comes from the geometry, not from `size`, so `buf` must have room for
    // what the record describes.
    int n = dax_get_dmasize(dev);
    if (dd.swinterlace) dax_alloc_tmpbuf(dev);
    qor_startdma_reg(dev, kDaxCmd, kDaxCmdEnableGrab);
    if (qor_get_firstflush(dev) != kFlushKeep) qor_set_firstflush(dev, kFlushOnce);
    // With a transfer of 1000 bytes and a slop of 24, the driver is asked for 976.
    if (dd.slop) {
        qor_msg(QOR_MSG_CAM_DEBUG, "adjusting readsize %x by slop %x to %x\n", n, dd.slop,
                n - dd.slop);
        n -= dd.slop;
    }
    // A method that cannot work in place reads into tmpbuf and writes its result to `buf`.
    // Otherwise `into` is `buf` itself, and source and destination are the same.
    bool scratch = dd.swinterlace && !dax_process_inplace(dev) && dev->tmpbuf;
    unsigned char *into = scratch ? dev->tmpbuf : buf;
    int got = qor_read(dev, into, n);
    dd.last_raw = into;
    dd.last_image = buf;
    dd.rascnt = 1;
    if (dd.markras) {
        dd.rascnt = 2;
        dax_mark_ras(buf, 1, dd.width, dd.height, dd.markrasx, dd.markrasy);
    }
    qor_msg(QOR_MSG_CAM_DEBUG, "swinterlace %d\n", dd.swinterlace);
    dax_deinterlace(dev, &dd, into, buf);
    dax::frame_sync_timeout(dev, buf, t0);
    return got;
}
