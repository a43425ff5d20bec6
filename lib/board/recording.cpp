// Recording: images captured from a camera channel through a ring of buffers, stored as they
// come (or held in memory and saved afterwards, so that the ring is serviced at full rate),
// with every timeout and interface overrun reported by the image index it hit.

#include <cstdio>
#include <cstring>

#include "abi/register_map.h"
#include "board/record_playback_internal.h"

namespace {

using namespace qor::rp;

constexpr double kMega = 1e-6;

bool overrun(QorRecordPlayback *ctx) {
    return qor_reg_read(ctx->dev, qor::regs::kDaxStat) & qor::regs::kDaxStatOverrun;
}

// Waits are bounded by the picture timeout the channel's user set, else by the automatic one
// from the camera's readout and exposure: a camera that stops must not hang the loop.
void bound_waits(QorRecordPlayback *ctx) {
    const Dependent &dd = *ctx->dev->dd_p;
    if (dd.user_timeout_set && dd.user_timeout > 0)
        qor_set_rtimeout(ctx->dev, dd.user_timeout);
    else
        dax_auto_set_timeout(ctx->dev);
}

int write_at(QorRecordPlayback *ctx, const unsigned char *image) {
    int rc = ctx->io->write_image(ctx->io, ctx->file_index % ctx->count, image, ctx->width,
                                  ctx->height, ctx->depth, ctx->image_size);
    ++ctx->file_index;
    return rc;
}

// One image of the capture loop: the wait, one more transfer while any are still wanted, the
// reports and the recovery after a timeout.
void capture_one(QorRecordPlayback *ctx, int i, int *timeouts) {
    unsigned char *image = dax_wait_image_raw(ctx->dev);
    if (ctx->started < ctx->count) {
        dax_start_images(ctx->dev, 1);
        ++ctx->started;
    }
    bool timed_out = new_timeout(ctx, timeouts);
    if (timed_out) std::printf("\nTimeout at %d\n", i);
    if (overrun(ctx)) std::printf("\nOverrun at %d\n", i);
    if (timed_out && ctx->nbufs > 1) recover(ctx, timeouts);
    if (image) qor_record_append_image(ctx, image);
    qor_record_playback_print_status(ctx);
}

} // namespace

extern "C" {

int qor_record_init(QorRecordPlayback *ctx, const char *base_name, int in_memory, int count) {
    if (!ctx || !ctx->io) return -1;
    std::printf("reading %d image%s from '%s'\nwidth %d height %d depth %d\n", count,
                count == 1 ? "" : "s", ctx->camera_type ? ctx->camera_type : "", ctx->width,
                ctx->height, ctx->depth);
    if (count < 1) {
        qor_msg(QOR_MSG_LIB_ERROR, "qor_record_init: %d is not a number of images to record\n",
                count);
        return -1;
    }
    ctx->count = count;
    ctx->in_memory = in_memory ? 1 : 0;
    if (ctx->io->open_stream(ctx->io, base_name, ctx->mode) != 0) {
        std::printf("Failed\n");
        return -1;
    }
    if (ctx->in_memory && !allocate_images(ctx)) return -1;
    return 0;
}

int qor_record(QorRecordPlayback *ctx) {
    if (!ctx || !ctx->dev || !ctx->io) return -1;
    ctx->index = ctx->file_index = 0;
    if (dax_multibuf(ctx->dev, ctx->nbufs) < 0) return -1;
    bound_waits(ctx);
    qor_dtime();
    int first = ctx->dev->dd_p->force_single ? 1 : ctx->nbufs;
    dax_start_images(ctx->dev, first);
    ctx->started = first;
    int timeouts = static_cast<int>(qor_timeouts(ctx->dev));
    for (int i = 0; i < ctx->count; ++i)
        capture_one(ctx, i, &timeouts);
    ctx->capture_time = qor_dtime();
    ctx->save_time = ctx->capture_time;
    if (ctx->in_memory) {
        qor_record_write_images(ctx);
        ctx->save_time = qor_dtime();
    }
    double mb = ctx->count * static_cast<double>(ctx->image_size) * kMega;
    std::printf("\nCapture = %10.3f Save %10.3f Capture speed %10.3f MB/s Save speed %10.3f "
                "MB/s\n",
                ctx->capture_time, ctx->save_time, mb / ctx->capture_time, mb / ctx->save_time);
    return 0;
}

// In memory there are count slots and no more: images past them are not kept.
int qor_record_append_image(QorRecordPlayback *ctx, const unsigned char *image) {
    if (!ctx || !image) return -1;
    int rc = 0;
    if (!ctx->in_memory)
        rc = write_at(ctx, image);
    else if (ctx->images && ctx->index < ctx->count)
        std::memcpy(ctx->images[ctx->index], image, static_cast<size_t>(ctx->image_size));
    ++ctx->index;
    return rc;
}

int qor_record_write_image(QorRecordPlayback *ctx, const unsigned char *image) {
    if (!ctx || !ctx->io || !image) return -1;
    return write_at(ctx, image);
}

int qor_record_write_images(QorRecordPlayback *ctx) {
    if (!ctx || !ctx->images) return -1;
    int rc = 0;
    int last = ctx->index < ctx->count ? ctx->index : ctx->count;
    while (ctx->file_index < last) {
        if (write_at(ctx, ctx->images[ctx->file_index]) != 0) rc = -1;
        qor_record_playback_print_status(ctx);
    }
    return rc;
}

} // extern "C"
