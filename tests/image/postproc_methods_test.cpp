// Every row of the built-in method table, round trip: a virtual camera on memory scrambles a
// known raster into the raw order the method's cameras deliver (taps, packed pixels, fields,
// Bayer mosaics), the framework runs the method with a record set up from the configuration,
// and the output must be exactly the raster (for the colour methods: exactly the colour
// conversion of the raster mosaic). Rows at awkward sizes (odd widths and heights, widths not
// a multiple of the tap count) prove that every pixel the camera sends lands in its place.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "libdax.h"
#include "postproc_support.h"

namespace {

using namespace pptest;

enum class Output { Raster, Bayer };

struct Case {
    const char *name;
    int method, extdepth, depth;
    DaxPostProcFunc routine;
    int w, h;
    int bytes, bits; // raster pixels; bits 0: one-bit pixels as 0 and 255
    std::function<Bytes(const Raster &)> camera;
    Output output = Output::Raster;
    std::function<void(Dependent &, const Raster &)> configure = nullptr;
};

Indices span(int from, int to) {
    Indices out;
    int step = from <= to ? 1 : -1;
    for (int v = from; v != to + step; v += step)
        out.push_back(static_cast<size_t>(v));
    return out;
}

std::function<Bytes(const Raster &)> order(std::function<Indices(const Raster &)> camera) {
    return [camera](const Raster &r) { return in_order(r, camera(r)); };
}

Bytes identity(const Raster &r) { return serialise(r); }

// Lines alternate sample by sample: even rows with odd rows, top half with bottom half...
auto even_odd = order([](const Raster &r) {
    Indices even, odd;
    for (int y = 0; y < r.h; y += 2)
        even.push_back(static_cast<size_t>(y)), odd.push_back(static_cast<size_t>(y + 1));
    return line_pairs(r, even, odd);
});
auto odd_even = order([](const Raster &r) {
    Indices even, odd;
    for (int y = 0; y < r.h; y += 2)
        even.push_back(static_cast<size_t>(y)), odd.push_back(static_cast<size_t>(y + 1));
    return line_pairs(r, odd, even);
});
auto top_and_lower_half = order(
    [](const Raster &r) { return line_pairs(r, span(0, r.h / 2 - 1), span(r.h / 2, r.h - 1)); });
auto top_and_bottom = order([](const Raster &r) {
    return line_pairs(r, span(0, r.h / 2 - 1), span(r.h - 1, r.h - r.h / 2));
});
// ...or whole lines alternate between two taps.
auto top_then_lower_lines = order([](const Raster &r) {
    int upper = (r.h + 1) / 2;
    return whole_lines(r, span(0, upper - 1), upper < r.h ? span(upper, r.h - 1) : Indices{});
});
auto top_and_bottom_up_lines = order([](const Raster &r) {
    int upper = (r.h + 1) / 2;
    return whole_lines(r, span(0, upper - 1), upper < r.h ? span(r.h - 1, upper) : Indices{});
});
auto middle_out_lines = order(
    [](const Raster &r) { return whole_lines(r, span(r.h / 2 - 1, 0), span(r.h / 2, r.h - 1)); });

auto ends_inward = order([](const Raster &r) { return two_taps_per_line(r, 0); });
auto start_and_middle = order([](const Raster &r) { return two_taps_per_line(r, 1); });
auto middle_outward = order([](const Raster &r) { return two_taps_per_line(r, 2); });
auto pairs_from_ends = order([](const Raster &r) { return four_taps_per_line(r, 0); });
auto four_bands = order([](const Raster &r) { return four_taps_per_line(r, 1); });
auto bands_last_two_inward = order([](const Raster &r) { return four_taps_per_line(r, 2); });

// Two-row taps: 0 top from the left, 1 bottom from the left, 2 top from the right, 3 bottom
// from the right, in the order the taps send.
template <int A, int B, int C, int D> Bytes two_rows(const Raster &r) {
    const int layout[4] = {A, B, C, D};
    return in_order(r, two_row_taps(r, layout));
}

std::vector<DaxInterleaveTap> band_taps(int w) {
    int q = w / 4;
    return {{0, 0, 1, 0, 0, 0, 0},
            {q, 0, 1, 0, 0, 0, 0},
            {3 * q - 1, 0, -1, 0, 0, 0, 0},
            {w - 1, 0, -1, 0, 0, 0, 0}};
}
std::vector<DaxInterleaveTap> end_taps(int w) {
    return {{0, 0, 1, 0, 0, 0, 0}, {w - 1, 0, -1, 0, 0, 0, 0}};
}

std::function<void(Dependent &, const Raster &)>
with_taps(std::function<std::vector<DaxInterleaveTap>(int)> taps) {
    return [taps](Dependent &dd, const Raster &r) {
        std::vector<DaxInterleaveTap> t = taps(r.w);
        dd.n_intlv_taps = static_cast<int>(t.size());
        for (size_t k = 0; k < t.size(); ++k)
            dd.intlv_taps[k] = t[k];
    };
}
std::function<Bytes(const Raster &)>
line_tap_camera(std::function<std::vector<DaxInterleaveTap>(int)> taps) {
    return [taps](const Raster &r) { return in_order(r, line_taps(r, taps(r.w))); };
}

void field_distance(Dependent &dd, const Raster &r) { dd.interlace = r.h / 2 * r.w * r.bytes; }

// The 8-bit output of method 90 is a 10-bit camera's upper eight bits.
Bytes ten_bit_camera_of_bytes(const Raster &r) {
    Raster ten = r;
    for (size_t i = 0; i < ten.px.size(); ++i)
        ten.px[i] = ten.px[i] << 2 | (i * 7 % 4);
    return pack_10bit(ten);
}

Bytes packed_pairs(const Raster &r) { return pack_12bit_pairs(r, false); }
Bytes packed_pairs_inverted(const Raster &r) { return pack_12bit_pairs(r, true); }
Bytes bits_msb7(const Raster &r) { return pack_bits(r, true); }
Bytes bits_msb0(const Raster &r) { return pack_bits(r, false); }
Bytes fields(const Raster &r) { return two_fields(r, 0); }

const Case kCases[] = {
    // name, method, extdepth, depth, routine, w, h, raster bytes, bits, camera
    {"es10_8", 4, 8, 8, pp_deIntlv_ES10_8, 16, 8, 1, 8, even_odd},
    {"es10_8_bggr", 49, 8, 24, pp_deIntlv_ES10_8_BGGR, 16, 8, 1, 8, even_odd, Output::Bayer},
    {"es10_16", 8, 12, 12, pp_ES10deIntlv_16, 16, 8, 2, 12, even_odd},
    {"es10_16_odd", 38, 16, 16, pp_ES10deIntlv_16_odd, 16, 8, 2, 16, odd_even},
    {"es10_16_hilo", 44, 12, 12, pp_ES10deIntlv_16_hilo, 16, 8, 2, 12, top_and_lower_half},
    {"fields_8", 6, 8, 8, pp_merge_fields, 16, 8, 1, 8, fields, Output::Raster, field_distance},
    {"fields_16", 6, 12, 12, pp_merge_fields, 16, 8, 2, 12, fields, Output::Raster,
     field_distance},
    {"fields_24", 6, 24, 24, pp_merge_fields, 16, 8, 3, 24, fields, Output::Raster,
     field_distance},
    {"bayer_16", 11, 12, 24, pp_convert_bayer_image_16_BGR, 16, 8, 2, 12, identity,
     Output::Bayer},
    {"bayer_8", 9, 8, 24, pp_convert_bayer_image_8_BGR, 16, 8, 1, 8, identity, Output::Bayer},
    {"four_bands", 35, 8, 8, pp_deIntlv_dalsa_4ch_8, 16, 4, 1, 8, four_bands},
    {"pairs_from_ends", 84, 8, 8, pp_deIntlv_dalsa_ls_4ch_8, 16, 4, 1, 8, pairs_from_ends},
    {"inv_rt_8", 37, 8, 8, pp_deIntlv_inv_rt_8, 16, 4, 1, 8, ends_inward},
    {"inv_rt_16", 37, 12, 12, pp_deIntlv_inv_rt_16, 16, 4, 2, 12, ends_inward},
    {"inv_rt_8_bgr", 73, 8, 24, pp_deIntlv_inv_rt_8_BGR, 16, 8, 1, 8, ends_inward,
     Output::Bayer},
    {"inv_rt_16_bgr", 73, 12, 24, pp_deIntlv_inv_rt_16_BGR, 16, 8, 2, 12, ends_inward,
     Output::Bayer},
    {"even_rt_8", 58, 8, 8, pp_deIntlv_2ch_even_rt_8, 16, 4, 1, 8, start_and_middle},
    {"even_rt_16", 58, 16, 16, pp_deIntlv_2ch_even_rt_16, 16, 4, 2, 16, start_and_middle},
    {"piranha_8", 53, 8, 8, pp_deIntlv_piranha_8, 16, 4, 1, 8, pairs_from_ends},
    {"piranha_bytes_at_12", 53, 12, 8, pp_deIntlv_piranha_8, 16, 4, 1, 8, pairs_from_ends},
    {"specinst", 45, 16, 16, pp_deIntlv_specinst_4ch_16, 16, 8, 2, 16, two_rows<1, 3, 0, 2>},
    {"quadrant", 46, 12, 12, pp_deIntlv_quad_16, 16, 8, 2, 12, two_rows<0, 2, 1, 3>},
    {"illunis_8", 47, 8, 8, pp_deIntlv_4ch_ill_8, 16, 8, 1, 8, two_rows<0, 1, 2, 3>},
    {"illunis_16", 47, 12, 12, pp_deIntlv_4ch_ill_16, 16, 8, 2, 12, two_rows<3, 2, 1, 0>},
    {"packed_12_inv_rt", 59, 24, 12, pp_deIntlv_2ch_inv_rt_24_12, 16, 4, 2, 12,
     packed_pairs_inverted},
    {"packed_12", 60, 24, 12, pp_deIntlv_2ch_24_12, 16, 4, 2, 12, packed_pairs},
    {"bits_msb7", 61, 8, 8, pp_deIntlv_1_8_msb7, 32, 4, 1, 0, bits_msb7},
    {"bits_msb0", 62, 8, 8, pp_deIntlv_1_8_msb0, 32, 4, 1, 0, bits_msb0},
    {"bgr_to_rgb", 63, 24, 24, pp_bgr_2_rgb, 16, 4, 3, 24, swap_bgr},
    {"line_taps_four", 74, 8, 8, pp_deintlv_line_taps_8x4, 16, 4, 1, 8,
     line_tap_camera(band_taps), Output::Raster, with_taps(band_taps)},
    {"line_taps_8x4_inv_rt", 76, 8, 8, pp_deintlv_line_taps_8x4_inv_rt, 16, 4, 1, 8,
     bands_last_two_inward},
    {"hilo_lines", 85, 12, 12, pp_deintlv_hilo_line16, 16, 8, 2, 12, top_and_bottom_up_lines},
    {"topmid_lines", 86, 12, 12, pp_deintlv_topmid_line16, 16, 8, 2, 12, top_then_lower_lines},
    {"midtop_lines_16", 88, 16, 16, pp_deintlv_midtop_line16, 16, 8, 2, 16, middle_out_lines},
    {"midtop_lines_8", 87, 8, 8, pp_deintlv_midtop_line8, 16, 8, 1, 8, middle_out_lines},
    {"top_bottom_16", 80, 12, 12, pp_deintlv_line_topbottom16, 16, 8, 2, 12, top_and_bottom},
    {"top_bottom_8", 81, 8, 8, pp_deintlv_line_topbottom8, 16, 8, 1, 8, top_and_bottom},
    {"in_out_16", 82, 12, 12, pp_deintlv_line_inout16, 16, 4, 2, 12, middle_outward},
    {"in_out_8", 83, 8, 8, pp_deintlv_line_inout8, 16, 4, 1, 8, middle_outward},
    {"ten_bit", 89, 8, 10, pp_deIntlv_10bit_8tap_packed, 16, 4, 2, 10, pack_10bit},
    {"ten_bit_to_8", 90, 8, 8, pp_deIntlv_10bit_8tap_to_8bit, 16, 4, 1, 8,
     ten_bit_camera_of_bytes},

    // Awkward sizes: every pixel the camera sends still lands in its place.
    {"four_bands_w18", 35, 8, 8, pp_deIntlv_dalsa_4ch_8, 18, 3, 1, 8, four_bands},
    {"four_bands_w7", 35, 8, 8, pp_deIntlv_dalsa_4ch_8, 7, 2, 1, 8, four_bands},
    {"pairs_from_ends_w14", 84, 8, 8, pp_deIntlv_dalsa_ls_4ch_8, 14, 3, 1, 8, pairs_from_ends},
    {"pairs_from_ends_w3", 53, 8, 8, pp_deIntlv_piranha_8, 3, 2, 1, 8, pairs_from_ends},
    {"inv_rt_8_w15", 37, 8, 8, pp_deIntlv_inv_rt_8, 15, 3, 1, 8, ends_inward},
    {"inv_rt_16_w1", 37, 12, 12, pp_deIntlv_inv_rt_16, 1, 3, 2, 12, ends_inward},
    {"even_rt_16_w15", 58, 12, 12, pp_deIntlv_2ch_even_rt_16, 15, 3, 2, 12, start_and_middle},
    {"even_rt_8_w1", 58, 8, 8, pp_deIntlv_2ch_even_rt_8, 1, 2, 1, 8, start_and_middle},
    {"in_out_8_w15", 83, 8, 8, pp_deintlv_line_inout8, 15, 3, 1, 8, middle_outward},
    {"line_taps_8x4_inv_rt_w13", 76, 8, 8, pp_deintlv_line_taps_8x4_inv_rt, 13, 2, 1, 8,
     bands_last_two_inward},
    {"line_taps_two", 74, 8, 8, pp_deintlv_line_taps_8x4, 14, 3, 1, 8,
     line_tap_camera(end_taps), Output::Raster, with_taps(end_taps)},
    {"ten_bit_w13", 89, 8, 10, pp_deIntlv_10bit_8tap_packed, 13, 3, 2, 10, pack_10bit},
    {"ten_bit_w4", 89, 8, 10, pp_deIntlv_10bit_8tap_packed, 4, 3, 2, 10, pack_10bit},
    {"ten_bit_w3", 89, 8, 10, pp_deIntlv_10bit_8tap_packed, 3, 2, 2, 10, pack_10bit},
    {"ten_bit_to_8_w12", 90, 8, 8, pp_deIntlv_10bit_8tap_to_8bit, 12, 3, 1, 8,
     ten_bit_camera_of_bytes},
    {"hilo_lines_h5", 85, 12, 12, pp_deintlv_hilo_line16, 6, 5, 2, 12, top_and_bottom_up_lines},
    {"topmid_lines_h5", 86, 12, 12, pp_deintlv_topmid_line16, 6, 5, 2, 12, top_then_lower_lines},
    {"quadrant_h5", 46, 12, 12, pp_deIntlv_quad_16, 8, 5, 2, 12,
     [](const Raster &r) {
         const int layout[4] = {0, 2, 1, 3};
         return in_order(r, concat({two_row_taps(r, layout), rows(r, r.h / 2, r.h / 2)}));
     }},
};

constexpr int kTenBit = 89;

Raster raster_for(const Case &c) {
    uint32_t seed = static_cast<uint32_t>(c.method * 131 + c.w * 7 + c.h);
    if (c.bits != 0) {
        Raster r = random_raster(c.w, c.h, c.bytes, c.bits, seed);
        // A 10-bit line's last w % 4 pixels travel without their low bits.
        if (c.method == kTenBit)
            for (int y = 0; y < r.h; ++y)
                for (int x = r.w / 4 * 4; x < r.w; ++x)
                    r.px[r.at(x, y)] &= ~3u;
        return r;
    }
    Raster r = random_raster(c.w, c.h, 1, 1, seed);
    for (uint32_t &v : r.px)
        v *= 255;
    return r;
}

// The colour methods' promise: the conversion of the raster mosaic, border as it was.
Bytes bayer_of(const Raster &r, int order, int depth, uint8_t fill) {
    Bytes raster = serialise(r);
    Bytes out(static_cast<size_t>(r.w) * r.h * 3, fill);
    if (r.bytes == 1)
        convert_bayer_image_8_BGR(raster.data(), r.w, r.h, r.w, out.data(), order);
    else
        convert_bayer_image_16_BGR(reinterpret_cast<const unsigned short *>(raster.data()), r.w,
                                   r.h, r.w, out.data(), order, depth);
    return out;
}

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class MethodRoundTrip : public ::testing::TestWithParam<Case> {};

TEST_P(MethodRoundTrip, RestoresTheRaster) {
    const Case &c = GetParam();
    const DaxPostProc *row = dax_lookup_postproc(c.method, c.extdepth, c.depth);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->process, c.routine) << "the table row for this method and these depths";

    Raster r = raster_for(c);
    Bytes sent = c.camera(r);
    Bytes raw(sent.begin(), sent.end()); // exactly the size the camera sent
    ASSERT_EQ(raw.capacity(), raw.size());

    auto dd = std::make_unique<Dependent>();
    dd->width = c.w;
    dd->height = c.h;
    dd->depth = c.depth;
    dd->extdepth = c.extdepth;
    dd->swinterlace = c.method;
    dd->kbs_red_row_first = 0;
    dd->kbs_green_pixel_first = 1;
    if (c.configure) c.configure(*dd, r);

    constexpr uint8_t kFill = 0xA5;
    double unit[3] = {1.0, 1.0, 1.0};
    set_bayer_parameters(c.bytes == 1 ? 8 : c.bits, unit, 0, 0, 1, 1.0);
    Bytes expected = c.output == Output::Bayer ? bayer_of(r, 1, c.extdepth, kFill) : serialise(r);
    Bytes out(expected.size(), kFill);
    EXPECT_EQ(dax_deinterlace(nullptr, dd.get(), raw.data(), out.data()), 0);
    EXPECT_EQ(out, expected);
}

INSTANTIATE_TEST_SUITE_P(EveryRow, MethodRoundTrip, ::testing::ValuesIn(kCases),
                         [](const auto &param) { return std::string(param.param.name); });

} // namespace
