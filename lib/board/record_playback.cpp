// Record and playback contexts: opening the channel a stream comes from or goes to, the
// in-memory images, the status line and closing.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "abi/register_map.h"
#include "board/record_playback_internal.h"

namespace qor::rp {

// The slots are pointers into one block, and images[0] is its start, which free_images relies on.
// ctx->images is set on success alone.
bool allocate_images(QorRecordPlayback *ctx) {
    // Multiplied in 64 bits because an int would overflow: 100 images of 50,000,000 bytes need
    // 5,000,000,000. Negative factors become huge here and are refused by the sign tests in the
    // next line.
    uint64_t bytes = static_cast<uint64_t>(ctx->count) * static_cast<uint64_t>(ctx->dma_size);
    bool possible = ctx->count > 0 && ctx->dma_size > 0 && bytes <= SIZE_MAX / 2;
    unsigned char *block = possible ? static_cast<unsigned char *>(std::malloc(bytes)) : nullptr;
    auto **slots = block ? static_cast<unsigned char **>(
                               std::calloc(static_cast<size_t>(ctx->count), sizeof(void *)))
                         : nullptr;
    // One test covers an impossible size and either failed allocation; block may be null here,
    // which free accepts.
    if (!slots) {
        std::free(block);
        qor_msg(QOR_MSG_LIB_ERROR,
                "Unable to allocate image buffer memory for in-memory storage\n");
        return false;
    }
    for (int i = 0; i < ctx->count; ++i)
        slots[i] = block + static_cast<size_t>(i) * static_cast<size_t>(ctx->dma_size);
    ctx->images = slots;
    return true;
}

// Several timeouts between two calls are reported as one, because just the rise is tested and the
// new count is kept.
bool new_timeout(QorRecordPlayback *ctx, int *last) {
    int now = static_cast<int>(qor_timeouts(ctx->dev));
    bool grew = now > *last;
    *last = now;
    return grew;
}

// The count is read again at the end, so timeouts counted during the cleanup are not taken for new
// ones by the next new_timeout.
void recover(QorRecordPlayback *ctx, int *last_timeouts) {
    int outstanding = dax_timeout_cleanup(ctx->dev);
    if (outstanding > 0) qor_start_buffers(ctx->dev, static_cast<uint32_t>(outstanding));
    *last_timeouts = static_cast<int>(qor_timeouts(ctx->dev));
}

} // namespace qor::rp

namespace {

using namespace qor::rp;

constexpr int kRingBuffers = 8;
// Holds until a count is set for the run, as qor_record_init does.
constexpr int kDefaultCount = 100;

// Undoes a partial open and returns null for the caller to pass on. A context the caller supplied
// is not freed, just left without a device. There is no store to release, as ctx->io is still null
// at each of these calls.
QorRecordPlayback *fail_open(QorRecordPlayback *ctx, bool allocated) {
    if (ctx->dev) dax_close(ctx->dev);
    ctx->dev = nullptr;
    if (allocated) std::free(ctx);
    return nullptr;
}

// A simulator plays back the active lines its record gives; a camera's image is its height.
int lines_of(const QorRecordPlayback *ctx) {
    const Dependent *dd = ctx->dev->dd_p;
    if (ctx->mode == kPlayback && dd && dd->vactv > 0) return dd->vactv;
    return ctx->height;
}

// The block must go before the table, since its address is read from the table's first slot.
// Clearing the pointer makes a second call harmless.
void free_images(QorRecordPlayback *ctx) {
    if (!ctx->images) return;
    std::free(ctx->images[0]);
    std::free(ctx->images);
    ctx->images = nullptr;
}

} // namespace

extern "C" {

QorRecordPlayback *qor_record_playback_open(QorRecordPlayback *ctx, const char *devname, int unit,
                                            int channel, int mode, QorRawIoFactory factory) {
    // Noted before ctx is replaced, because afterwards nothing tells an allocated context from the
    // caller's own.
    bool allocated = !ctx;
    if (allocated) ctx = static_cast<QorRecordPlayback *>(std::malloc(sizeof *ctx));
    if (!ctx) {
        qor_msg(QOR_MSG_LIB_ERROR, "ERROR: unable to allocate %d bytes\n",
                static_cast<int>(sizeof(QorRecordPlayback)));
        return nullptr;
    }
    // Gives the failure paths null pointers to test. It also wipes a context the caller passes in,
    // so that one must not still be open, or its device, images and store would be lost.
    std::memset(ctx, 0, sizeof *ctx);
    ctx->dev = dax_open_channel(devname, unit, channel);
    if (!ctx->dev) {
        qor_msg(QOR_MSG_LIB_ERROR, "ERROR: unanble to open dax unit %d\n", unit);
        return fail_open(ctx, allocated);
    }
    if (mode == kPlayback && !dax_is_simulator(ctx->dev)) {
        qor_msg(QOR_MSG_LIB_ERROR, "ERROR: unit %d is not a Camera Link Simulator!\n", unit);
        return fail_open(ctx, allocated);
    }
    ctx->mode = mode;
    ctx->width = dax_get_width(ctx->dev);
    ctx->height = dax_get_height(ctx->dev);
    ctx->depth = dax_get_depth(ctx->dev);
    // lines_of reads the mode, height and device, so those must be set by now.
    ctx->lines = lines_of(ctx);
    // Counts whole lines at the channel's pitch: 1024 lines of 2048 bytes make 2,097,152.
    ctx->image_size = ctx->lines * dax_get_pitch(ctx->dev);
    ctx->dma_size = dax_get_dmasize(ctx->dev);
    if (ctx->width == 0 || ctx->image_size <= 0) {
        qor_msg(QOR_MSG_LIB_ERROR, "%s  not initialized\n",
                mode == kPlayback ? "simulator" : "camera");
        return fail_open(ctx, allocated);
    }
    // Images are copied whole into ring buffers and slots of the DMA size.
    if (ctx->image_size > ctx->dma_size) {
        qor_msg(QOR_MSG_LIB_ERROR,
                "an image of %d bytes does not fit the channel's DMA size of %d bytes\n",
                ctx->image_size, ctx->dma_size);
        return fail_open(ctx, allocated);
    }
    ctx->camera_type = dax_camera_type(ctx->dev);
    ctx->nbufs = kRingBuffers;
    ctx->count = kDefaultCount;
    // Without a factory the images go to the built-in file store. The store is just created here;
    // its stream is opened later, by qor_record_init when recording.
    ctx->io = factory ? factory() : new_raw_io();
    if (!ctx->io) return fail_open(ctx, allocated);
    return ctx;
}

void qor_record_playback_print_status(QorRecordPlayback *ctx) {
    if (!ctx || !ctx->dev) return;
    int done = static_cast<int>(qor_done_count(ctx->dev));
    // Transfers started but not yet done: 12 started and 9 done leave 3.
    int pending = ctx->started - done;
    if (ctx->mode == kPlayback)
        std::printf("%3d - %3d = %3d :: file %5d ==> simulator %d\r", ctx->started, done, pending,
                    ctx->index, ctx->file_index);
    else
        std::printf("%3d - %3d = %3d :: capture %5d ==> file %d\r", ctx->started, done, pending,
                    ctx->index, ctx->file_index);
    // The line ends in a carriage return so that the next one overwrites it; without a newline,
    // buffered output might not appear until later.
    std::fflush(stdout);
}

// Releases what the context holds but not the context itself. The pointers are cleared along the
// way, so a second call finds nothing to release.
int qor_record_playback_close(QorRecordPlayback *ctx) {
    if (!ctx) return -1;
    if (ctx->dev) dax_close(ctx->dev);
    ctx->dev = nullptr;
    free_images(ctx);
    // The built-in store's close_stream also frees the store object, so the pointer is dropped
    // afterwards. A store from another factory has to release itself in the same call.
    if (ctx->io) ctx->io->close_stream(ctx->io);
    ctx->io = nullptr;
    return 0;
}

} // extern "C"
