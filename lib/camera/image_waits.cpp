// Waiting for images on a camera channel. Every wait form comes down to the raw wait, which
// takes images from the ring in order (the dummy device makes its own), and the processed
// wait, which adds post-processing and marking. A timeout shows only in the driver's timeout
// count, so each wait compares it before and after.

#include <cstring>

#include "camera/acquisition.h"
#include "image/image_marking.h"

namespace {

constexpr uint32_t kDummyFilled = 0xAABBCCDD;

// The dummy device reaches no driver: the next ring buffer receives a test image once and is
// marked as filled, so handing it out again costs nothing.
unsigned char *dummy_image(DaxDev *dev) {
    Dependent &dd = *dev->dd_p;
    unsigned char *buf = qor_next_writebuf(dev);
    if (!buf) return nullptr;
    uint32_t first;
    // The marker sits in the first four bytes of the buffer, over the start of the test image, so
    // a buffer must hold at least that much. Copying with memcpy avoids reading the bytes through
    // a pointer of another type.
    std::memcpy(&first, buf, sizeof first);
    if (first != kDummyFilled) dax_dmy_data(buf, dd.width, dd.height, dd.depth);
    std::memcpy(buf, &kDummyFilled, sizeof kDummyFilled);
    dd.last_raw = dd.last_image = buf;
    dax::mark_acquired_image(dd, buf);
    return buf;
}

// The camera answers its serial trigger with the trigger character and its response
// character; a missing or wrong answer is reported and the wait goes on.
void check_trigger_response(DaxDev *dev) {
    const Dependent &dd = *dev->dd_p;
    dax_serial_wait(dev, 2000, dev->devid == 48 ? 0 : 1);
    // One byte more than is read, all zero, so the answer stays terminated when it is printed as a
    // string below.
    char got[3] = {};
    int n = dax_serial_read(dev, got, 2);
    if (n >= 2 && got[0] == dd.serial_trigger[0] && got[1] == dd.serial_response[0]) return;
    qor_msg(QOR_MSG_CAM_DEBUG, "\ndax_posttrigger_specinst: invalid/missing serial?\n");
    qor_msg(QOR_MSG_CAM_DEBUG, "response (sent %c, ret %d s/b %d, resp <%s>)\n",
            dd.serial_trigger[0], n, 2, n > 0 ? got : "");
}

// Common core of the raw and processed waits. The trigger answer is collected first, before the
// dummy branch, so it applies to every device with a serial exposure trigger. A null result means
// that no image was obtained.
unsigned char *wait_raw(DaxDev *dev, int count) {
    uint32_t t0 = qor_timeouts(dev);
    if (dax::serial_exposure_trigger(*dev->dd_p)) check_trigger_response(dev);
    if (dev->devid == DMY_ID) return dummy_image(dev);
    if (dev->ring_buffer_numbufs == 0) {
        qor_msg(QOR_MSG_CAM_ERROR, "dax_wait_images(): the channel has no ring buffers; "
                                   "make them with dax_multibuf first\n");
        return nullptr;
    }
    unsigned char *raw = qor_wait_for_buffers(dev, count);
    // Without post-processing the raw image is also the final one; dax_wait_images replaces
    // last_image afterwards when it has made another.
    dev->dd_p->last_raw = dev->dd_p->last_image = raw;
    dax::frame_sync_timeout(dev, raw, t0);
    return raw;
}

// Images finished and not yet returned.
struct Backlog {
    // Both are running unsigned counts, so their difference stays right when they wrap: cur 2 and
    // last 0xFFFFFFFF give 3.
    uint32_t cur, last;
};

// `message` is a format that must take two integers, the returned count first and the finished
// count second. The pair is read once, so the skip report and the wait that follow work from the
// same numbers.
Backlog backlog(DaxDev *dev, const char *message) {
    Backlog b{qor_done_count(dev), dev->donecount};
    qor_msg(QOR_MSG_CAM_DEBUG, message, b.last, b.cur);
    return b;
}

void report_skipped(const Backlog &b, int *skipped) {
    // The newest finished image is not counted as skipped: with 10 finished and 7 returned, three
    // are pending and 2 is reported. The equal case is separate because the subtraction would
    // otherwise go below zero.
    if (skipped) *skipped = b.cur == b.last ? 0 : static_cast<int>(b.cur - b.last - 1);
}

unsigned char *wait_for(DaxDev *dev, int count, int raw) {
    return raw ? dax_wait_images_raw(dev, count) : dax_wait_images(dev, count);
}

// Callers pass the wait itself as `image`, so the wait is over before donecount is read here.
// After a failed wait, or with a null `ts`, no timestamp is fetched and the caller's variable
// keeps its value.
unsigned char *with_timestamp(DaxDev *dev, unsigned char *image, unsigned *ts) {
    if (image && ts) qor_get_timestamp(dev, ts, dev->donecount - 1);
    return image;
}

} // namespace

extern "C" unsigned char *dax_wait_images_raw(DaxDev *dev, int count) {
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_wait_images_raw(%d)\n", count);
    if (!dev || !dev->dd_p) return nullptr;
    return wait_raw(dev, count);
}

// Adds post-processing to the raw wait. The returned pointer is a ring buffer when the method
// works in place or there is none, and an image from output_buffers otherwise; either way the
// library keeps ownership.
extern "C" unsigned char *dax_wait_images(DaxDev *dev, int count) {
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_wait_images(%d)\n", count);
    if (!dev || !dev->dd_p) return nullptr;
    Dependent &dd = *dev->dd_p;
    // Covers the whole call, including the check inside wait_raw: a timeout counted there changes
    // the count, so the second check below does not force another.
    uint32_t t0 = qor_timeouts(dev);
    if (dd.swinterlace) dax_alloc_tmpbuf(dev);
    unsigned char *raw = wait_raw(dev, count);
    unsigned char *image = raw;
    if (raw && dd.swinterlace) {
        // The output image is picked by the same kind of wrap as the ring: donecount 5 with 4
        // buffers gives entry 1. Testing the buffer count also keeps the modulo from dividing by
        // zero. If there are no output images, `image` stays equal to `raw` and the method writes
        // over its source.
        if (!dax_process_inplace(dev) && dev->output_buffers && dev->ring_buffer_numbufs)
            image = dev->output_buffers[dev->donecount % dev->ring_buffer_numbufs];
        dax_deinterlace(dev, &dd, raw, image);
    }
    // Also runs after a failed wait, which leaves both pointers null instead of pointing at an
    // earlier image.
    dd.last_raw = raw;
    dd.last_image = image;
    // dummy_image has already marked its own buffer, and a second call would mark the same image
    // twice.
    if (raw && dev->devid != DMY_ID) dax::mark_acquired_image(dd, raw);
    dax::frame_sync_timeout(dev, raw, t0);
    return image;
}

extern "C" unsigned char *dax_wait_image(DaxDev *dev) {
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_wait_image()\n");
    return dax_wait_images(dev, 1);
}

extern "C" unsigned char *dax_wait_image_raw(DaxDev *dev) {
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_wait_image()\n");
    return dax_wait_images_raw(dev, 1);
}

// Needs no earlier dax_multibuf, since dax_start_images makes a ring of one buffer when there is
// none. If that fails, the wait finds no ring and returns null.
extern "C" unsigned char *dax_image(DaxDev *dev) {
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_image()\n");
    dax_start_images(dev, 1);
    return dax_wait_images(dev, 1);
}

extern "C" unsigned char *dax_image_raw(DaxDev *dev) {
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_image()\n");
    dax_start_images(dev, 1);
    return dax_wait_images_raw(dev, 1);
}

// Catches up with the camera: with 10 finished and 7 returned it waits for 3, which are already
// there, and gets the newest. With nothing pending it waits for one new image. The `raw` argument,
// not the function name, decides whether post-processing is left out.
extern "C" unsigned char *dax_wait_last_image_raw(DaxDev *dev, int *skipped, int raw) {
    if (!dev || !dev->dd_p) return nullptr;
    Backlog b = backlog(dev, "dax_wait_last_image() last %d cur %d\n");
    report_skipped(b, skipped);
    return wait_for(dev, b.cur == b.last ? 1 : static_cast<int>(b.cur - b.last), raw);
}

extern "C" unsigned char *dax_wait_last_image(DaxDev *dev, int *skipped) {
    return dax_wait_last_image_raw(dev, skipped, 0);
}

// Goes one image past everything already finished: with 10 finished and 7 returned it waits for 4.
// With nothing pending it waits for 2, so the first image to arrive is passed over and the second
// is returned.
extern "C" unsigned char *dax_wait_next_image_raw(DaxDev *dev, int *skipped, int raw) {
    if (!dev || !dev->dd_p) return nullptr;
    Backlog b = backlog(dev, "dax_wait_last_image() last %d cur %d\n");
    report_skipped(b, skipped);
    return wait_for(dev, b.cur == b.last ? 2 : static_cast<int>(b.cur - b.last + 1), raw);
}

extern "C" unsigned char *dax_wait_next_image(DaxDev *dev, int *skipped) {
    return dax_wait_next_image_raw(dev, skipped, 0);
}

extern "C" unsigned char *dax_wait_images_timed_raw(DaxDev *dev, int count, unsigned *ts, int raw) {
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_wait_images_timed_raw(count=%d, doRaw=%d)\n", count, raw);
    if (!dev || !dev->dd_p) return nullptr;
    return with_timestamp(dev, wait_for(dev, count, raw), ts);
}

extern "C" unsigned char *dax_wait_images_timed(DaxDev *dev, int count, unsigned *ts) {
    return dax_wait_images_timed_raw(dev, count, ts, 0);
}

extern "C" unsigned char *dax_wait_image_timed_raw(DaxDev *dev, unsigned *ts, int raw) {
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_wait_image()\n");
    if (!dev || !dev->dd_p) return nullptr;
    return with_timestamp(dev, wait_for(dev, 1, raw), ts);
}

extern "C" unsigned char *dax_wait_image_timed(DaxDev *dev, unsigned *ts) {
    return dax_wait_image_timed_raw(dev, ts, 0);
}

// Chooses its count as dax_wait_last_image_raw does, but has no way to report skipped images; the
// timestamp belongs to the image returned.
extern "C" unsigned char *dax_wait_last_image_timed_raw(DaxDev *dev, unsigned *ts, int raw) {
    if (!dev || !dev->dd_p) return nullptr;
    Backlog b = backlog(dev, "dax_wait_last_image_timed() last %d cur %d\n");
    int count = b.cur == b.last ? 1 : static_cast<int>(b.cur - b.last);
    return with_timestamp(dev, wait_for(dev, count, raw), ts);
}

extern "C" unsigned char *dax_wait_last_image_timed(DaxDev *dev, unsigned *ts) {
    return dax_wait_last_image_timed_raw(dev, ts, 0);
}

// Same as the wait form, so it too blocks when no finished image is pending.
extern "C" unsigned char *dax_last_image_timed_raw(DaxDev *dev, unsigned *ts, int raw) {
    return dax_wait_last_image_timed_raw(dev, ts, raw);
}

extern "C" unsigned char *dax_last_image_timed(DaxDev *dev, unsigned *ts) {
    return dax_wait_last_image_timed_raw(dev, ts, 0);
}
