// Post-processing on a handle: choosing the routine for the configured method, keeping it with
// its parameters in a record the handle owns, running it on each image, and the buffers it
// needs. The record is a snapshot of the configuration taken at setup; width and height are
// read from the configuration at every run, since the region of interest may change them.

#include <algorithm>
#include <cstdlib>

#include "image/postproc.h"
#include "libdax.h"

namespace {

Dependent *record_of(DaxDev *dev, Dependent *dd) {
    if (dd) return dd;
    return dev ? dev->dd_p : nullptr;
}

bool names_module(const Dependent &dd) { return dd.interlace_module[0] != '\0'; }

// The handle owns its record: installing a new one frees the one it replaces.
void install(DaxDev *dev, DaxPostProc *rec) {
    if (!dev) return;
    std::free(dev->pInterleaver);
    dev->pInterleaver = rec;
}

DaxPostProc *new_record(const DaxPostProc *from) {
    auto *rec = static_cast<DaxPostProc *>(std::calloc(1, sizeof(DaxPostProc)));
    if (rec && from) *rec = *from;
    return rec;
}

void copy_taps(DaxPostProc &rec, int n, const DaxInterleaveTap *taps) {
    rec.n_intlv_taps = std::clamp(n, 0, DAX_MAX_INTLV_TAPS);
    if (taps) std::copy_n(taps, rec.n_intlv_taps, rec.intlv_taps);
}

int frame_height(const Dependent &dd) { return dd.frame_height != 0 ? dd.frame_height : dd.height; }

} // namespace

extern "C" {

DaxPostProc *dax_setup_postproc(DaxDev *dev, Dependent *dd, const DaxPostProc *rec) {
    dd = record_of(dev, dd);
    if (!dd) return nullptr;
    const DaxPostProc *from = rec;
    bool module = names_module(*dd) && !rec;
    if (!module && dd->swinterlace != 0 && !rec)
        from = dax_lookup_postproc(dd->swinterlace, dd->extdepth, dd->depth);
    if (!module && !from) {
        // A method without a routine leaves nothing behind that would keep running the
        // previous method's routine on later images.
        install(dev, nullptr);
        return nullptr;
    }
    DaxPostProc *made = new_record(module ? nullptr : from);
    if (!made) return nullptr;
    install(dev, made);
    dax_update_postproc(dev, dd, made);
    if (made->setup_hook) made->setup_hook(dev, made);
    return made;
}

int dax_update_postproc(DaxDev *dev, Dependent *dd, DaxPostProc *rec) {
    dd = record_of(dev, dd);
    if (!rec && dev) rec = static_cast<DaxPostProc *>(dev->pInterleaver);
    if (!dd || !rec) return -1;
    rec->interlace = dd->interlace;
    rec->order = dd->kbs_red_row_first * 2 | dd->kbs_green_pixel_first;
    rec->frame_height = dd->frame_height;
    rec->src_type = dax_pixel_type_from_depth(dd->extdepth);
    rec->src_depth = dd->extdepth;
    rec->dst_type = dax_pixel_type_from_depth(dd->depth);
    rec->depth = dd->depth;
    rec->image_offset = dd->image_offset;
    copy_taps(*rec, dd->n_intlv_taps, dd->intlv_taps);
    return 0;
}

int dax_set_postproc(DaxPostProc *rec, int depth, int extdepth, int frame_height, int interlace,
                     int image_offset, int order, int n_taps, const DaxInterleaveTap *taps) {
    if (!rec) return -1;
    rec->depth = depth;
    rec->dst_type = dax_pixel_type_from_depth(depth);
    rec->src_depth = extdepth;
    rec->src_type = dax_pixel_type_from_depth(extdepth);
    rec->frame_height = frame_height;
    rec->interlace = interlace;
    rec->image_offset = image_offset;
    rec->order = order;
    if (n_taps != 0) copy_taps(*rec, n_taps, taps);
    return 0;
}

// Without a handle nobody would own a record made here, so the table row runs from a copy.
int dax_deinterlace(DaxDev *dev, Dependent *dd, void *src, void *dst) {
    dd = record_of(dev, dd);
    if (!dd) return -1;
    DaxPostProc local{};
    DaxPostProc *rec = dev ? static_cast<DaxPostProc *>(dev->pInterleaver) : nullptr;
    if (!rec && dd->swinterlace != 0) {
        if (dev) {
            rec = dax_setup_postproc(dev, dd, nullptr);
        } else if (names_module(*dd)) {
            rec = &local;
        } else if (const DaxPostProc *row =
                       dax_lookup_postproc(dd->swinterlace, dd->extdepth, dd->depth)) {
            local = *row;
            rec = &local;
        }
        if (rec == &local) dax_update_postproc(nullptr, dd, &local);
    }
    if (!rec) return 0;
    return deIntlv_buffers(rec, src, dst, dd->width, frame_height(*dd));
}

int deIntlv_buffers(DaxPostProc *rec, void *src, void *dst, int width, int height) {
    if (!rec || !rec->process || !src || !dst) return -1;
    return rec->process(src, width, height, dst, rec);
}

int dax_process_inplace(DaxDev *dev) {
    if (!dev) return 1;
    auto *rec = static_cast<DaxPostProc *>(dev->pInterleaver);
    if (rec && rec->inplace_query) return rec->inplace_query(dev);
    return !dev->dd_p || dev->dd_p->swinterlace == 0 ? 1 : 0;
}

unsigned char *dax_get_interleave_data(DaxDev *dev, unsigned char *raw, int index) {
    if (dax_process_inplace(dev)) return raw;
    if (!dev->output_buffers || index < 0 ||
        static_cast<uint32_t>(index) >= dev->ring_buffer_numbufs)
        return nullptr;
    return dev->output_buffers[index];
}

DaxPostProc *dax_set_interlace(DaxDev *dev, int method) {
    if (!dev || !dev->dd_p) return nullptr;
    dev->dd_p->swinterlace = method;
    return dax_setup_postproc(dev, dev->dd_p, nullptr);
}

void dax_alloc_tmpbuf(DaxDev *dev) {
    if (!dev || !dev->dd_p || dev->dd_p->swinterlace == 0) return;
    int size = std::max(dax_get_dmasize(dev), dev->dd_p->imagesize);
    if (size < 0) size = 0;
    if (static_cast<uint32_t>(size) == dev->tmpbufsize && (dev->tmpbuf || size == 0)) return;
    qor_free(dev->tmpbuf);
    dev->tmpbuf = size > 0 ? qor_alloc(size) : nullptr;
    dev->tmpbufsize = dev->tmpbuf ? static_cast<uint32_t>(size) : 0;
}

int dax_load_postproc_module(void) { return 0; }
int dax_unload_postproc_module(void) { return 0; }

} // extern "C"
