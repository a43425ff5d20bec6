// Playback: the images of a raw file sent into a Camera Link simulator through its output ring,
// over and over if asked. Every ring buffer is filled and started at once; then each buffer the
// board has sent is refilled with the next image and started again, until the passes asked for
// have been started. A wait that times out refills nothing, since the buffer it names may still
// be going out.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "board/record_playback_internal.h"

namespace {

using namespace qor::rp;

constexpr double kMega = 1e-6;
// A channel without a write timeout waits this long for a buffer, or ten frame times when
// they are longer: a simulator that never sends must not hang the loop.
constexpr int kMinWaitMs = 2000;
constexpr int kWaitFrames = 10;

int read_at(QorRecordPlayback *ctx, int index, unsigned char *dst) {
    int width = ctx->width, height = ctx->height, depth = ctx->depth, size = ctx->image_size;
    return ctx->io->read_image(ctx->io, index, dst, &width, &height, &depth, &size);
}

void bound_waits(QorRecordPlayback *ctx) {
    if (qor_get_wtimeout(ctx->dev) > 0) return;
    double frame_ms = dax_cls_frame_time(ctx->dev);
    int ms = static_cast<int>(std::min(std::ceil(kWaitFrames * frame_ms), 3.6e6));
    qor_set_wtimeout(ctx->dev, std::max(kMinWaitMs, ms));
}

void print_speeds(QorRecordPlayback *ctx, double playback_time) {
    double mb = ctx->count * static_cast<double>(ctx->dma_size) * kMega;
    std::printf("\nPlayback = %10.3f Load %10.3f Playback speed %10.3f MB/s Load speed %10.3f "
                "MB/s\n",
                playback_time, ctx->save_time, mb / playback_time, mb / ctx->save_time);
}

// A file that is not a whole number of images was recorded for another geometry, or cut
// short: its images would go out torn or shifted, so it is refused rather than played.
bool whole_images(QorRecordPlayback *ctx) {
    if (ctx->file_size % ctx->image_size == 0) return true;
    qor_msg(QOR_MSG_LIB_WARN, "Warning: file size not multiple of image size\n");
    qor_msg(QOR_MSG_LIB_ERROR,
            "'%s' holds %lld bytes, not a whole number of %d-byte images: not played\n",
            ctx->io->file_name, static_cast<long long>(ctx->file_size), ctx->image_size);
    return false;
}

// Whether another transfer is wanted: always when looping for ever.
bool more_wanted(const QorRecordPlayback *ctx, int64_t total) {
    return ctx->loops == 0 || ctx->started < total;
}

void play_one(QorRecordPlayback *ctx, int64_t total, int *timeouts) {
    unsigned char *buffer = qor_wait_for_buffers(ctx->dev, 1);
    bool sent = buffer && ctx->dev->last_wait_ret < 2;
    if (sent && more_wanted(ctx, total)) {
        qor_playback_next_image(ctx, buffer);
        qor_record_playback_print_status(ctx);
        qor_start_buffers(ctx->dev, 1);
        ++ctx->started;
    }
    if (new_timeout(ctx, timeouts) && ctx->nbufs > 1) recover(ctx, timeouts);
}

} // namespace

extern "C" {

int qor_playback_init(QorRecordPlayback *ctx, const char *base_name, int in_memory, int loops) {
    if (!ctx || !ctx->io) return -1;
    std::printf("writing %d image%s from '%s'\nwidth %d height %d depth %d\n", ctx->count,
                ctx->count == 1 ? "" : "s", ctx->camera_type ? ctx->camera_type : "", ctx->width,
                ctx->height, ctx->depth);
    ctx->loops = loops < 0 ? 0 : loops;
    ctx->in_memory = in_memory ? 1 : 0;
    ctx->count = 0; // nothing to play until the file is known good
    if (ctx->io->open_stream(ctx->io, base_name, 1) != 0) {
        std::printf("Failed\n");
        return -1;
    }
    ctx->file_size = ctx->io->stream_size(ctx->io);
    if (!whole_images(ctx)) return -1;
    int64_t images = ctx->file_size / ctx->image_size;
    if (images == 0 || images > INT32_MAX) {
        qor_msg(QOR_MSG_LIB_ERROR,
                "Unable to allocate image buffer memory for in-memory storage\n");
        return -1;
    }
    ctx->count = static_cast<int>(images);
    if (ctx->in_memory && !allocate_images(ctx)) {
        ctx->count = 0;
        return -1;
    }
    if (!ctx->in_memory) return 0;
    qor_dtime();
    int rc = qor_playback_read_images(ctx);
    ctx->save_time = qor_dtime();
    return rc;
}

int qor_playback(QorRecordPlayback *ctx) {
    if (!ctx || !ctx->dev || !ctx->io || ctx->count < 1) return -1;
    if (qor_configure_ring_buffers(ctx->dev, ctx->dma_size, ctx->nbufs, 1, nullptr) != 0) return -1;
    bound_waits(ctx);
    ctx->file_index = 0;
    for (int i = 0; i < ctx->nbufs; ++i)
        qor_playback_next_image(ctx, ctx->dev->ring_buffers[i]);
    qor_dtime();
    qor_start_buffers(ctx->dev, static_cast<uint32_t>(ctx->nbufs));
    ctx->started = ctx->nbufs;
    int64_t total = static_cast<int64_t>(ctx->count) * ctx->loops;
    int timeouts = static_cast<int>(qor_timeouts(ctx->dev));
    for (int64_t i = 0; ctx->loops == 0 || i < total; ++i) {
        play_one(ctx, total, &timeouts);
        if ((i + 1) % ctx->count == 0 || i + 1 == total) print_speeds(ctx, qor_dtime());
    }
    return 0;
}

int qor_playback_next_image(QorRecordPlayback *ctx, unsigned char *dst) {
    if (!ctx || !dst || ctx->count < 1) return -1;
    if (!ctx->in_memory || !ctx->images) return qor_playback_read_image(ctx, dst);
    std::memcpy(dst, ctx->images[ctx->file_index % ctx->count],
                static_cast<size_t>(ctx->image_size));
    ++ctx->file_index;
    return 0;
}

int qor_playback_read_image(QorRecordPlayback *ctx, unsigned char *dst) {
    if (!ctx || !ctx->io || !dst || ctx->count < 1) return -1;
    int rc = read_at(ctx, ctx->file_index % ctx->count, dst);
    ++ctx->file_index;
    return rc;
}

// A short read fails the load: an image that is not all there is not played as one.
int qor_playback_read_images(QorRecordPlayback *ctx) {
    if (!ctx || !ctx->images) return -1;
    while (ctx->index < ctx->count) {
        if (read_at(ctx, ctx->file_index, ctx->images[ctx->index]) != 0) return -1;
        ++ctx->index;
        ++ctx->file_index;
        qor_record_playback_print_status(ctx);
    }
    return 0;
}

} // extern "C"
