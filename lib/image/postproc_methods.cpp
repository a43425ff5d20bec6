// The built-in method table: for each method code and pair of pixel types, the routine that
// turns the camera's raw image into a raster image; and each routine in the table's shape,
// taking what it needs beyond the image from the post-processing record.

#include "image/postproc.h"
#include "image/postproc_simd.h"
#include "libdax.h"

namespace {

using Routine = DaxPostProcFunc;

// The fields not set here keep their value-initialised state, so a table row carries only its key
// and its routine. Settings that some routines read, such as order, interlace or intlv_taps, must
// therefore come from the record handed to the routine at call time.
constexpr DaxPostProc row(int method, int in, int out, Routine routine) {
    DaxPostProc r{};
    r.func_type = method;
    r.src_type = in;
    r.dst_type = out;
    r.process = routine;
    return r;
}

constexpr int P8 = DAX_PIXEL_8;
constexpr int P16 = DAX_PIXEL_16;
constexpr int P24 = DAX_PIXEL_24;

// Searched from the start: the first row matching method and both pixel types wins.
const DaxPostProc built_in_postproc[] = {
    row(4, P8, P8, pp_deIntlv_ES10_8),
    row(49, P8, P24, pp_deIntlv_ES10_8_BGGR),
    row(8, P16, P16, pp_ES10deIntlv_16),
    row(38, P16, P16, pp_ES10deIntlv_16_odd),
    row(44, P16, P16, pp_ES10deIntlv_16_hilo),
    row(6, P8, P8, pp_merge_fields),
    row(6, P16, P16, pp_merge_fields),
    row(6, P24, P24, pp_merge_fields),
    row(11, P16, P24, pp_convert_bayer_image_16_BGR),
    row(9, P8, P24, pp_convert_bayer_image_8_BGR),
    row(35, P8, P8, pp_deIntlv_dalsa_4ch_8),
    row(84, P8, P8, pp_deIntlv_dalsa_ls_4ch_8),
    row(37, P8, P8, pp_deIntlv_inv_rt_8),
    row(37, P16, P16, pp_deIntlv_inv_rt_16),
    row(73, P8, P24, pp_deIntlv_inv_rt_8_BGR),
    row(73, P16, P24, pp_deIntlv_inv_rt_16_BGR),
    row(58, P8, P8, pp_deIntlv_2ch_even_rt_8),
    row(58, P16, P16, pp_deIntlv_2ch_even_rt_16),
    row(53, P8, P8, pp_deIntlv_piranha_8),
    // This camera sends bytes whatever depth the configuration gives.
    row(53, P16, P8, pp_deIntlv_piranha_8),
    row(45, P16, P16, pp_deIntlv_specinst_4ch_16),
    row(46, P16, P16, pp_deIntlv_quad_16),
    row(47, P8, P8, pp_deIntlv_4ch_ill_8),
    row(47, P16, P16, pp_deIntlv_4ch_ill_16),
    row(59, P24, P16, pp_deIntlv_2ch_inv_rt_24_12),
    row(60, P24, P16, pp_deIntlv_2ch_24_12),
    row(61, P8, P8, pp_deIntlv_1_8_msb7),
    row(62, P8, P8, pp_deIntlv_1_8_msb0),
    row(63, P24, P24, pp_bgr_2_rgb),
    row(74, P8, P8, pp_deintlv_line_taps_8x4),
    row(76, P8, P8, pp_deintlv_line_taps_8x4_inv_rt),
    row(85, P16, P16, pp_deintlv_hilo_line16),
    row(86, P16, P16, pp_deintlv_topmid_line16),
    row(88, P16, P16, pp_deintlv_midtop_line16),
    row(87, P8, P8, pp_deintlv_midtop_line8),
    row(80, P16, P16, pp_deintlv_line_topbottom16),
    row(81, P8, P8, pp_deintlv_line_topbottom8),
    row(82, P16, P16, pp_deintlv_line_inout16),
    row(83, P8, P8, pp_deintlv_line_inout8),
    row(89, P8, P16, pp_deIntlv_10bit_8tap_packed),
    row(90, P8, P8, pp_deIntlv_10bit_8tap_to_8bit),
    row(0, 0, 0, nullptr),
};

// This reinterprets the buffer and converts no samples, so T has to agree with the pixel types of
// the row that names the calling routine. Three-byte pixels are handled as u8.
template <typename T> T *as(void *p) { return static_cast<T *>(p); }
using u8 = unsigned char;
using u16 = unsigned short;

} // namespace

extern "C" {

// Rounds a bit depth up to the pixel type that can hold it: 10 and 12 both give the 16-bit type,
// and 1 gives the 8-bit one. Zero and negative depths also land in the 8-bit type, since only
// upper limits are tested.
int dax_pixel_type_from_depth(int depth) {
    if (depth <= 8) return DAX_PIXEL_8;
    if (depth <= 16) return DAX_PIXEL_16;
    if (depth <= 24) return DAX_PIXEL_24;
    // No table row uses this type, so it serves to make lookups for deeper pixels fail.
    return DAX_PIXEL_WIDE;
}

// Both depths are reduced to pixel types before matching, so method 11 with depths 12 and 24 finds
// the 16-bit Bayer row, while the same method with source depth 8 finds nothing. The result points
// into the constant table and must not be freed.
const DaxPostProc *dax_lookup_postproc(int method, int src_depth, int dst_depth) {
    int in = dax_pixel_type_from_depth(src_depth);
    int out = dax_pixel_type_from_depth(dst_depth);
    // The closing row with method 0 is the only end mark, so it must stay last and no real method
    // may use code 0. Asking for method 0 yields null, because the loop stops before comparing
    // that row.
    for (const DaxPostProc *r = built_in_postproc; r->func_type != 0; ++r)
        if (r->func_type == method && r->src_type == in && r->dst_type == out) return r;
    return nullptr;
}

// The record is left unnamed in routines that need nothing from it; it is there so that every
// routine fits the table's function type. The inner routine's result is passed back unchanged.
int pp_deIntlv_ES10_8(void *s, int w, int h, void *d, DaxPostProc *) {
    return deIntlv_ES10_8(as<u8>(s), w, h, as<u8>(d));
}
int pp_ES10deIntlv_16(void *s, int w, int h, void *d, DaxPostProc *) {
    return deIntlv_ES10_16(as<u16>(s), w, h, as<u16>(d));
}
int pp_ES10deIntlv_16_odd(void *s, int w, int h, void *d, DaxPostProc *) {
    return deIntlv_ES10_16_odd(as<u16>(s), w, h, as<u16>(d));
}
int pp_ES10deIntlv_16_hilo(void *s, int w, int h, void *d, DaxPostProc *) {
    return deIntlv_ES10_16_hilo(as<u16>(s), w, h, as<u16>(d));
}

// The second field lies `interlace` bytes into the raw image.
int pp_merge_fields(void *s, int w, int h, void *d, DaxPostProc *rec) {
    // Logged ahead of the check below, so a rejected interlace value still shows up in the debug
    // output.
    qor_msg(QOR_MSG_CAM_DEBUG, "deIntlv_merge_fields() interlace %d offset %d\n", rec->interlace,
            rec->image_offset);
    // A negative offset would put the second field before the start of the raw image. Zero is
    // accepted and makes both fields start at the same address.
    if (rec->interlace < 0) return -1;
    const u8 *raw = as<u8>(s);
    // One routine serves the 8-, 16- and 24-bit rows, so it works on byte pointers and learns the
    // pixel size from the record's src_depth. The offset is in bytes at every depth: a second
    // field that follows 240 lines of 640 16-bit pixels needs an interlace of 307200.
    return deIntlv_merge_fields(raw, raw + rec->interlace, w, h, rec->src_depth, as<u8>(d),
                                rec->image_offset);
}

int pp_convert_bayer_image_16_BGR(void *s, int w, int h, void *d, DaxPostProc *rec) {
    // The 16-bit pixel type covers depths 9 to 16, so the type alone can't tell how many bits are
    // in use; the record's src_depth supplies that.
    return convert_bayer_image_16_BGR(as<u16>(s), w, h, w, as<u8>(d), rec->order, rec->src_depth);
}
int pp_convert_bayer_image_8_BGR(void *s, int w, int h, void *d, DaxPostProc *rec) {
    return convert_bayer_image_8_BGR(as<u8>(s), w, h, w, as<u8>(d), rec->order);
}
int pp_deIntlv_dalsa_4ch_8(void *s, int w, int h, void *d, DaxPostProc *) {
    return deIntlv_dalsa_4ch_8(as<u8>(s), w, h, as<u8>(d));
}
int pp_deIntlv_dalsa_ls_4ch_8(void *s, int w, int h, void *d, DaxPostProc *) {
    return deIntlv_dalsa_ls_4ch_8(as<u8>(s), w, h, as<u8>(d));
}
int pp_deIntlv_inv_rt_8(void *s, int w, int h, void *d, DaxPostProc *) {
    return deIntlv_inv_rt_8(as<u8>(s), w, h, as<u8>(d));
}
int pp_deIntlv_inv_rt_16(void *s, int w, int h, void *d, DaxPostProc *) {
    // Shares its method code with the 8-bit routine above; the source and destination depths given
    // to the lookup decide between them.
    return deIntlv_inv_rt_16(as<u16>(s), w, h, as<u16>(d));
}
int pp_deIntlv_inv_rt_8_BGR(void *s, int w, int h, void *d, DaxPostProc *rec) {
    return deIntlv_inv_rt_8_BGR(as<u8>(s), w, h, as<u8>(d), rec->order);
}
int pp_deIntlv_inv_rt_16_BGR(void *s, int w, int h, void *d, DaxPostProc *rec) {
    return deIntlv_inv_rt_16_BGR(as<u16>(s), w, h, as<u8>(d), rec->order, rec->src_depth);
}
int pp_deIntlv_2ch_even_rt_8(void *s, int w, int h, void *d, DaxPostProc *) {
    return deIntlv_2ch_even_rt_8(as<u8>(s), w, h, as<u8>(d));
}
int pp_deIntlv_2ch_even_rt_16(void *s, int w, int h, void *d, DaxPostProc *) {
    return deIntlv_2ch_even_rt_16(as<u16>(s), w, h, as<u16>(d));
}
int pp_deIntlv_piranha_8(void *s, int w, int h, void *d, DaxPostProc *) {
    // Reached from two rows of the table, and the source is read as bytes in both cases, even when
    // the configuration claims 16-bit pixels.
    return deIntlv_piranha_8(as<u8>(s), w, h, as<u8>(d));
}
int pp_deIntlv_specinst_4ch_16(void *s, int w, int h, void *d, DaxPostProc *) {
    return deIntlv_specinst_4ch_16(as<u16>(s), w, h, as<u16>(d));
}
int pp_deIntlv_quad_16(void *s, int w, int h, void *d, DaxPostProc *) {
    return deIntlv_quad_16(as<u16>(s), w, h, as<u16>(d));
}
int pp_deIntlv_4ch_ill_8(void *s, int w, int h, void *d, DaxPostProc *) {
    return deIntlv_4ch_ill_8(as<u8>(s), w, h, as<u8>(d));
}
int pp_deIntlv_4ch_ill_16(void *s, int w, int h, void *d, DaxPostProc *) {
    return deIntlv_4ch_ill_16(as<u16>(s), w, h, as<u16>(d));
}
int pp_deIntlv_2ch_inv_rt_24_12(void *s, int w, int h, void *d, DaxPostProc *) {
    // The source is passed as bytes because its row has 24-bit pixels, while the output is 16-bit
    // words. A destination depth of 12 finds this row, as it rounds up to the 16-bit type.
    return deIntlv_2ch_inv_rt_24_12(as<u8>(s), w, h, as<u16>(d));
}
int pp_deIntlv_2ch_24_12(void *s, int w, int h, void *d, DaxPostProc *) {
    return deIntlv_2ch_24_12(as<u8>(s), w, h, as<u16>(d));
}
int pp_deIntlv_1_8_msb7(void *s, int w, int h, void *d, DaxPostProc *) {
    return deIntlv_1_8_msb7(as<u8>(s), w, h, as<u8>(d));
}
int pp_deIntlv_1_8_msb0(void *s, int w, int h, void *d, DaxPostProc *) {
    return deIntlv_1_8_msb0(as<u8>(s), w, h, as<u8>(d));
}

// Three bytes a pixel, the first and last exchanged.
int pp_bgr_2_rgb(void *s, int w, int h, void *d, DaxPostProc *) {
    // Must come before the unsigned pixel count is formed, which cannot represent a negative size.
    // An empty image counts as success and leaves the destination untouched.
    if (w <= 0 || h <= 0) return 0;
    // The two buffers must not overlap. Swapping in place would fail even in the plain loop: bytes
    // 1 2 3 would become 3 2 3, as the first byte is overwritten before it is read.
    const u8 *__restrict src = as<u8>(s);
    u8 *__restrict dst = as<u8>(d);
    // The frame is treated as one run of pixels, which requires that neither image has padding
    // between its lines.
    size_t pixels = dax::postproc::count(w) * dax::postproc::count(h);
    const dax::postproc::Fast fast = dax::postproc::fast_loops(3 * pixels);
    // Starts where the vector loop stopped, or at 0 when the level in use has no swap3. With
    // 32-byte vectors and 100 pixels, steps of 10 end at pixel 90. The last step has also written
    // two unswapped bytes of pixel 90, so the plain loop must resume exactly there to replace
    // them.
    for (size_t i = dax::postproc::run(fast, &dax::postproc::FastLoops::swap3, src, pixels, dst);
         i < pixels; ++i) {
        dst[3 * i] = src[3 * i + 2];
        dst[3 * i + 1] = src[3 * i + 1];
        dst[3 * i + 2] = src[3 * i];
    }
    return 0;
}

int pp_deintlv_line_taps_8x4(void *s, int w, int h, void *d, DaxPostProc *rec) {
    // The tap count and tap list must be filled in the record beforehand, as the table's rows
    // leave them unset.
    return deintlv_line_taps_8x4(as<u8>(s), w, h, as<u8>(d), rec->n_intlv_taps, rec->intlv_taps);
}
int pp_deintlv_line_taps_8x4_inv_rt(void *s, int w, int h, void *d, DaxPostProc *) {
    return deIntlv_line_taps_8x4_inv_rt(as<u8>(s), w, h, as<u8>(d));
}
int pp_deintlv_hilo_line16(void *s, int w, int h, void *d, DaxPostProc *) {
    return deIntlv_HiLo_Line16(as<u16>(s), w, h, as<u16>(d));
}
int pp_deintlv_topmid_line16(void *s, int w, int h, void *d, DaxPostProc *) {
    return deIntlv_TopMid_Line16(as<u16>(s), w, h, as<u16>(d));
}
int pp_deintlv_midtop_line16(void *s, int w, int h, void *d, DaxPostProc *) {
    return deIntlv_MidTop_Line16(as<u16>(s), w, h, as<u16>(d));
}
int pp_deintlv_midtop_line8(void *s, int w, int h, void *d, DaxPostProc *) {
    return deIntlv_MidTop_Line8(as<u8>(s), w, h, as<u8>(d));
}
int pp_deintlv_line_topbottom16(void *s, int w, int h, void *d, DaxPostProc *) {
    return deIntlv_TopBottom16(as<u16>(s), w, h, as<u16>(d));
}
int pp_deintlv_line_topbottom8(void *s, int w, int h, void *d, DaxPostProc *) {
    return deIntlv_TopBottom8(as<u8>(s), w, h, as<u8>(d));
}
int pp_deintlv_line_inout16(void *s, int w, int h, void *d, DaxPostProc *) {
    return deIntlv_InOut16(as<u16>(s), w, h, as<u16>(d));
}
int pp_deintlv_line_inout8(void *s, int w, int h, void *d, DaxPostProc *) {
    return deIntlv_InOut8(as<u8>(s), w, h, as<u8>(d));
}
int pp_deIntlv_10bit_8tap_packed(void *s, int w, int h, void *d, DaxPostProc *) {
    // The row's source type is 8-bit although the samples are ten bits wide, so the lookup needs a
    // source depth of 8 or less; a depth of 10 would round up to the 16-bit type and match no row.
    return deIntlv_10bit_8tap_packed(as<u8>(s), w, h, as<u16>(d));
}
int pp_deIntlv_10bit_8tap_to_8bit(void *s, int w, int h, void *d, DaxPostProc *) {
    return deIntlv_10bit_8tap_to_8bit(as<u8>(s), w, h, as<u8>(d));
}

} // extern "C"
