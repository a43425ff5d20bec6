// Every row of the built-in method table, round trip on memory: the camera of the method
// (method_cameras.h) scrambles a random raster into its raw order (taps, packed pixels, fields,
// Bayer mosaics), the framework runs the method with a record set up from the configuration,
// and the output must be exactly the raster (for the colour methods: exactly the colour
// conversion of the raster mosaic). The same cameras at awkward sizes (odd widths and heights,
// widths not a multiple of the tap count) prove that every pixel a camera sends lands in its
// place.

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <random>
#include <string>

#include "support/method_cameras.h"

namespace {

using namespace pptest;

struct Case {
    std::string name;
    const MethodCamera *camera;
    int w, h;
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

std::vector<Case> cases() {
    std::vector<Case> out;
    for (const MethodCamera &c : method_cameras())
        out.push_back({c.name, &c, 16, 8});
    const struct {
        const char *camera;
        int w, h;
    } awkward[] = {
        {"four_bands", 18, 3},      {"four_bands", 7, 2},
        {"pairs_from_ends", 14, 3}, {"piranha_8", 3, 2},
        {"inv_rt_8", 15, 3},        {"inv_rt_16", 1, 3},
        {"even_rt_16", 15, 3},      {"even_rt_8", 1, 2},
        {"in_out_8", 15, 3},        {"line_taps_8x4_inv_rt", 13, 2},
        {"line_taps_two", 14, 3},   {"ten_bit", 13, 3},
        {"ten_bit", 4, 3},          {"ten_bit", 3, 2},
        {"ten_bit_to_8", 12, 3},    {"hilo_lines", 6, 5},
        {"topmid_lines", 6, 5},     {"quadrant", 8, 5},
    };
    for (const auto &a : awkward)
        out.push_back(
            {std::string(a.camera) + "_w" + std::to_string(a.w) + "_h" + std::to_string(a.h),
             &method_camera(a.camera), a.w, a.h});
    return out;
}

constexpr int kTenBit = 89;

std::vector<uint32_t> random_raster(const Case &c) {
    const MethodCamera &cam = *c.camera;
    std::mt19937 gen(static_cast<uint32_t>(cam.method * 131 + c.w * 7 + c.h));
    std::uniform_int_distribution<uint32_t> value(0, (1u << (cam.bits == 24 ? 8 : cam.bits)) - 1);
    int line = line_samples(cam, c.w);
    std::vector<uint32_t> r(static_cast<size_t>(line) * c.h);
    for (uint32_t &v : r)
        v = value(gen);
    // A 10-bit line's last w % 4 pixels travel without their low bits.
    if (cam.method == kTenBit)
        for (int y = 0; y < c.h; ++y)
            for (int x = c.w / 4 * 4; x < c.w; ++x)
                r[static_cast<size_t>(y) * line + x] &= ~3u;
    return r;
}

class MethodRoundTrip : public ::testing::TestWithParam<Case> {};

TEST_P(MethodRoundTrip, RestoresTheRaster) {
    const Case &c = GetParam();
    const MethodCamera &cam = *c.camera;
    const DaxPostProc *row = dax_lookup_postproc(cam.method, cam.extdepth, cam.depth);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->process, cam.routine) << "the table row for this method and these depths";

    std::vector<uint32_t> raster = random_raster(c);
    Bytes sent = raw_image(cam, raster, c.w, c.h);
    Bytes raw(sent.begin(), sent.end()); // exactly the size the camera sent
    ASSERT_EQ(raw.capacity(), raw.size());

    auto dd = std::make_unique<Dependent>();
    configure(*dd, cam, c.w, c.h);

    constexpr uint8_t kFill = 0xA5;
    identity_colour_tables(cam);
    Bytes before(image_bytes(cam, c.w, c.h), kFill);
    Bytes expected = expected_image(cam, raster, c.w, c.h, before);
    Bytes out = before;
    EXPECT_EQ(dax_deinterlace(nullptr, dd.get(), raw.data(), out.data()), 0);
    EXPECT_EQ(out, expected);
}

INSTANTIATE_TEST_SUITE_P(EveryRow, MethodRoundTrip, ::testing::ValuesIn(cases()),
                         [](const auto &param) { return param.param.name; });

} // namespace
