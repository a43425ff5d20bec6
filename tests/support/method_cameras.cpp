/*
 * Keeps a table of cameras, each pairing a library routine with the order in which the camera
 * sends its samples, and derives both sides of a round trip from it. raw_image scrambles a raster
 * by that readout, configure fills the record the library reads, and expected_image builds the
 * result to compare with straight from the raster, without the readout. line_samples and
 * sample_bytes give the raw side its dimensions. The readout strings are parsed anew on each call
 * of readout, which throws on one that does not parse.
 */
#include "method_cameras.h"

#include <stdexcept>

namespace pptest {
namespace {

// Lines alternate sample by sample: even rows with odd rows, the upper half with the lower,
// the top with the bottom...
constexpr const char *kEvenOdd = "tap 0 1 w 0 2 h/2; tap 0 1 w 1 2 h/2";
// The order of the statements is the order of the samples, so here the odd row's sample comes
// first. For h = 4 the first tap covers rows 1 and 3, the second rows 0 and 2.
constexpr const char *kOddEven = "tap 0 1 w 1 2 h/2; tap 0 1 w 0 2 h/2";
constexpr const char *kUpperLower = "tap 0 1 w 0 1 h/2; tap 0 1 w h/2 1 h/2";
// The second tap starts at the last row and climbs: for h = 4 row 0 is paired with row 3, then row
// 1 with row 2.
constexpr const char *kTopBottom = "tap 0 1 w 0 1 h/2; tap 0 1 w h-1 -1 h/2";
// ...or whole lines alternate between two taps...
constexpr const char *kTopThenLowerLines = "tap 0 1 w 0 1 h-h/2; tap 0 1 w h-h/2 1 h/2; turn w";
// The first tap takes the extra row of an odd height: for h = 5 it covers rows 0, 1, 2 and the
// second rows 4, 3.
constexpr const char *kTopAndBottomUpLines = "tap 0 1 w 0 1 h-h/2; tap 0 1 w h-1 -1 h/2; turn w";
// Here the extra row falls to the second tap: for h = 5 the first covers rows 1, 0 and the second
// rows 2, 3, 4.
constexpr const char *kMiddleOutLines = "tap 0 1 w h/2-1 -1 h/2; tap 0 1 w h/2 1 h-h/2; turn w";
// ...or the camera sends all even lines, then all odd ones.
constexpr const char *kFields = "tap 0 1 w 0 2 h/2; after tap 0 1 w 1 2 h/2";

// Two taps within a line; for an odd width the second tap has the extra pixel.
constexpr const char *kEndsInward = "tap 0 1 w/2 0 1 h; tap w-1 -1 w-w/2 0 1 h";
constexpr const char *kStartAndMiddle = "tap 0 1 w/2 0 1 h; tap w/2 1 w-w/2 0 1 h";
// Both taps start beside the middle: for w = 5 the first sends pixels 1, 0 and the second 2, 3, 4.
constexpr const char *kMiddleOutward = "tap w/2-1 -1 w/2 0 1 h; tap w/2 1 w-w/2 0 1 h";

// Four taps within a line, in bands of w/4; a width that is no multiple of four leaves pixels
// no band covers, which go out after the bands.
constexpr const char *kPairsFromEnds = "tap 0 2 w/4 0 1 h; tap 1 2 w/4 0 1 h; "
                                       "tap w-2 -2 w/4 0 1 h; tap w-1 -2 w/4 0 1 h; "
                                       "then tap 2w/4 1 w-4w/4 0 1 h";
// 4w/4 has to mean four times the whole number w/4, not w, or the closing tap would always be
// empty. For w = 10 the bands start at 0, 2, 4 and 6, and the closing tap sends pixels 8 and 9.
constexpr const char *kFourBands = "tap 0 1 w/4 0 1 h; tap w/4 1 w/4 0 1 h; "
                                   "tap 2w/4 1 w/4 0 1 h; tap 3w/4 1 w/4 0 1 h; "
                                   "then tap 4w/4 1 w-4w/4 0 1 h";
// The last two bands run backwards: for w = 10 the third sends pixels 5, 4 and the fourth 7, 6,
// before 8 and 9 follow.
constexpr const char *kBandsLastTwoInward = "tap 0 1 w/4 0 1 h; tap w/4 1 w/4 0 1 h; "
                                            "tap 3w/4-1 -1 w/4 0 1 h; tap 4w/4-1 -1 w/4 0 1 h; "
                                            "then tap 4w/4 1 w-4w/4 0 1 h";
// Taps the configuration describes to the library as well.
constexpr const char *kBandTaps = "tap 0 1 w/4 0 1 h; tap w/4 1 w/4 0 1 h; "
                                  "tap 3w/4-1 -1 w/4 0 1 h; tap w-1 -1 w/4 0 1 h";
// Neither this form nor the one above has a closing tap, so they cover whole lines only for a
// width that is a multiple of two here and of four above.
constexpr const char *kEndTaps = "tap 0 1 w/2 0 1 h; tap w-1 -1 w/2 0 1 h";

// Four taps over a pair of rows (the top row i and the bottom row h-1-i), half a row each,
// from the left or from the right edge; for an odd height the middle row goes out last.
const std::string kTopLeft = "tap 0 1 w/2 0 1 h/2; ";
const std::string kTopRight = "tap w-1 -1 w/2 0 1 h/2; ";
const std::string kBottomLeft = "tap 0 1 w/2 h-1 -1 h/2; ";
const std::string kBottomRight = "tap w-1 -1 w/2 h-1 -1 h/2; ";
// For h = 5 the four taps cover rows 0 and 1 with rows 4 and 3, and the last statement sends row
// 2; for an even height its count is 0. The pieces must stay defined above their sums, because
// these strings are built at start-up in the order of their definitions.
const std::string kQuadrants =
    kTopLeft + kTopRight + kBottomLeft + kBottomRight + "after tap 0 1 w h/2 1 h-2h/2";
// These three orders have no statement for a middle row or column, so they cover the image only
// when width and height are even. Each ends in a separator with nothing behind it, which
// readout_lines skips.
const std::string kBottomThenTop = kBottomLeft + kBottomRight + kTopLeft + kTopRight;
const std::string kLeftThenRight = kTopLeft + kBottomLeft + kTopRight + kBottomRight;
const std::string kRightThenLeft = kBottomRight + kTopRight + kBottomLeft + kTopLeft;

// Packed pixels; the inverted-right form pairs the right tap's pixel with the left tap's.
constexpr const char *kPacked12InvertedRight = "tap w-1 -1 w/2 0 1 h; tap 0 1 w/2 0 1 h; pack 12";
// A colour camera that sends red, green, blue, where memory holds blue, green, red.
constexpr const char *kRgb = "tap 2 3 w/3 0 1 h; tap 1 3 w/3 0 1 h; tap 0 3 w/3 0 1 h";

constexpr Output kBayer = Output::Bayer;

// A row that stops early takes the struct's defaults, Output::Raster and phase 1; es10_8_bggr, for
// one, is a Bayer row of phase 1. The table must come after the strings it copies, for the same
// start-up order.
const std::vector<MethodCamera> kCameras = {
    // name, method, extdepth, depth, routine, readout, bits, output, Bayer phase
    {"es10_8", 4, 8, 8, pp_deIntlv_ES10_8, kEvenOdd, 8},
    {"es10_8_bggr", 49, 8, 24, pp_deIntlv_ES10_8_BGGR, kEvenOdd, 8, kBayer},
    {"es10_16", 8, 12, 12, pp_ES10deIntlv_16, kEvenOdd, 12},
    {"es10_16_odd", 38, 16, 16, pp_ES10deIntlv_16_odd, kOddEven, 16},
    {"es10_16_hilo", 44, 12, 12, pp_ES10deIntlv_16_hilo, kUpperLower, 12},
    {"fields_8", 6, 8, 8, pp_merge_fields, kFields, 8},
    {"fields_16", 6, 12, 12, pp_merge_fields, kFields, 12},
    {"fields_24", 6, 24, 24, pp_merge_fields, kFields, 24},
    {"bayer_16_phase0", 11, 12, 24, pp_convert_bayer_image_16_BGR, "", 12, kBayer, 0},
    {"bayer_16_phase1", 11, 12, 24, pp_convert_bayer_image_16_BGR, "", 12, kBayer, 1},
    {"bayer_16_phase2", 11, 10, 24, pp_convert_bayer_image_16_BGR, "", 10, kBayer, 2},
    {"bayer_16_phase3", 11, 16, 24, pp_convert_bayer_image_16_BGR, "", 16, kBayer, 3},
    {"bayer_8_phase0", 9, 8, 24, pp_convert_bayer_image_8_BGR, "", 8, kBayer, 0},
    {"bayer_8_phase1", 9, 8, 24, pp_convert_bayer_image_8_BGR, "", 8, kBayer, 1},
    {"bayer_8_phase2", 9, 8, 24, pp_convert_bayer_image_8_BGR, "", 8, kBayer, 2},
    {"bayer_8_phase3", 9, 8, 24, pp_convert_bayer_image_8_BGR, "", 8, kBayer, 3},
    {"four_bands", 35, 8, 8, pp_deIntlv_dalsa_4ch_8, kFourBands, 8},
    {"pairs_from_ends", 84, 8, 8, pp_deIntlv_dalsa_ls_4ch_8, kPairsFromEnds, 8},
    {"inv_rt_8", 37, 8, 8, pp_deIntlv_inv_rt_8, kEndsInward, 8},
    {"inv_rt_16", 37, 12, 12, pp_deIntlv_inv_rt_16, kEndsInward, 12},
    {"inv_rt_8_bgr", 73, 8, 24, pp_deIntlv_inv_rt_8_BGR, kEndsInward, 8, kBayer},
    {"inv_rt_16_bgr", 73, 12, 24, pp_deIntlv_inv_rt_16_BGR, kEndsInward, 12, kBayer, 2},
    {"even_rt_8", 58, 8, 8, pp_deIntlv_2ch_even_rt_8, kStartAndMiddle, 8},
    {"even_rt_16", 58, 16, 16, pp_deIntlv_2ch_even_rt_16, kStartAndMiddle, 16},
    {"piranha_8", 53, 8, 8, pp_deIntlv_piranha_8, kPairsFromEnds, 8},
    {"piranha_bytes_at_12", 53, 12, 8, pp_deIntlv_piranha_8, kPairsFromEnds, 8},
    {"specinst", 45, 16, 16, pp_deIntlv_specinst_4ch_16, kBottomThenTop, 16},
    {"quadrant", 46, 12, 12, pp_deIntlv_quad_16, kQuadrants, 12},
    {"illunis_8", 47, 8, 8, pp_deIntlv_4ch_ill_8, kLeftThenRight, 8},
    {"illunis_16", 47, 12, 12, pp_deIntlv_4ch_ill_16, kRightThenLeft, 12},
    {"packed_12_inv_rt", 59, 24, 12, pp_deIntlv_2ch_inv_rt_24_12, kPacked12InvertedRight, 12},
    {"packed_12", 60, 24, 12, pp_deIntlv_2ch_24_12, "pack 12", 12},
    {"bits_msb7", 61, 1, 8, pp_deIntlv_1_8_msb7, "pack 1top", 1, Output::Bits},
    {"bits_msb0", 62, 1, 8, pp_deIntlv_1_8_msb0, "pack 1bottom", 1, Output::Bits},
    {"bgr_to_rgb", 63, 24, 24, pp_bgr_2_rgb, kRgb, 24},
    {"line_taps_four", 74, 8, 8, pp_deintlv_line_taps_8x4, kBandTaps, 8},
    {"line_taps_two", 74, 8, 8, pp_deintlv_line_taps_8x4, kEndTaps, 8},
    {"line_taps_8x4_inv_rt", 76, 8, 8, pp_deintlv_line_taps_8x4_inv_rt, kBandsLastTwoInward, 8},
    {"hilo_lines", 85, 12, 12, pp_deintlv_hilo_line16, kTopAndBottomUpLines, 12},
    {"topmid_lines", 86, 12, 12, pp_deintlv_topmid_line16, kTopThenLowerLines, 12},
    {"midtop_lines_16", 88, 16, 16, pp_deintlv_midtop_line16, kMiddleOutLines, 16},
    {"midtop_lines_8", 87, 8, 8, pp_deintlv_midtop_line8, kMiddleOutLines, 8},
    {"top_bottom_16", 80, 12, 12, pp_deintlv_line_topbottom16, kTopBottom, 12},
    {"top_bottom_8", 81, 8, 8, pp_deintlv_line_topbottom8, kTopBottom, 8},
    {"in_out_16", 82, 12, 12, pp_deintlv_line_inout16, kMiddleOutward, 12},
    {"in_out_8", 83, 8, 8, pp_deintlv_line_inout8, kMiddleOutward, 8},
    {"ten_bit", 89, 8, 10, pp_deIntlv_10bit_8tap_packed, "pack 10", 10},
    {"ten_bit_to_8", 90, 8, 8, pp_deIntlv_10bit_8tap_to_8bit, "pack 10", 10, Output::UpperEight},
};

constexpr int kLineTapsMethod = 74;
// The method for which configure also sets the distance to the second field.
constexpr int kFieldMethod = 6;

// Samples of one or two bytes, the low byte first as the camera sends them.
Bytes samples(const std::vector<uint32_t> &values, int bytes) {
    Bytes out(values.size() * bytes);
    uint8_t *at = out.data();
    for (uint32_t v : values) {
        *at++ = static_cast<uint8_t>(v);
        // 0x0ABC becomes BC 0A. With one byte a sample the upper bits are dropped.
        if (bytes == 2) *at++ = static_cast<uint8_t>(v >> 8);
    }
    return out;
}

// Runs the library's own Bayer conversion on the unscrambled raster, so a round trip through a
// combined routine is compared with the plain conversion of the same mosaic.
Bytes bayer_image(const MethodCamera &c, const std::vector<uint32_t> &raster, int w, int h,
                  const Bytes &before) {
    Bytes mosaic = samples(raster, sample_bytes(c));
    // Starting from the earlier contents keeps them wherever the conversion writes nothing, so the
    // border compares equal.
    Bytes out = before;
    out.resize(static_cast<size_t>(w) * h * 3);
    if (sample_bytes(c) == 1)
        convert_bayer_image_8_BGR(mosaic.data(), w, h, w, out.data(), c.phase);
    else
        convert_bayer_image_16_BGR(reinterpret_cast<const unsigned short *>(mosaic.data()), w, h, w,
                                   out.data(), c.phase, c.extdepth);
    return out;
}

} // namespace

const std::vector<MethodCamera> &method_cameras() { return kCameras; }

const MethodCamera &method_camera(const std::string &name) {
    // Names are compared in table order and the first match wins. The reference points into the
    // static table, so it stays valid while the program runs.
    for (const MethodCamera &c : kCameras)
        if (name == c.name) return c;
    throw std::out_of_range("no camera " + name);
}

// A 24-bit pixel counts as three samples, so w in a readout string is then three times the image
// width: 4 pixels make a line of 12, and kRgb's w/3 is 4 again.
int line_samples(const MethodCamera &c, int w) { return c.bits == 24 ? 3 * w : w; }
// 10, 12 and 16 bits take two bytes; 24 takes one, because each colour is a sample of its own.
int sample_bytes(const MethodCamera &c) { return c.bits > 8 && c.bits != 24 ? 2 : 1; }

qorsim::SensorReadout readout(const MethodCamera &c) {
    std::string problem;
    auto r = qorsim::parse_readout(c.readout, &problem);
    if (!r) throw std::invalid_argument(problem);
    return *r;
}

std::string readout_lines(const MethodCamera &c) {
    std::string text, statements = c.readout + ";";
    // The separator added above closes the last statement too. In a blank statement the first
    // character that is not a space is the separator at end itself, so the test below fails and no
    // line is written.
    for (size_t at = 0, end; (end = statements.find(';', at)) != std::string::npos; at = end + 1)
        if (statements.find_first_not_of(' ', at) < end)
            text += "camera_readout: 0 " + statements.substr(at, end - at) + "\n";
    return text;
}

void identity_colour_tables(const MethodCamera &c) {
    double unit[3] = {1.0, 1.0, 1.0};
    // One-byte samples get 8-bit tables; the others go by the camera's own bits, such as 10 or 12.
    set_bayer_parameters(sample_bytes(c) == 1 ? 8 : c.bits, unit, 0, 0, 1, 1.0);
}

void configure(Dependent &dd, const MethodCamera &c, int w, int h) {
    dd.width = w;
    dd.height = h;
    dd.depth = c.depth;
    dd.extdepth = c.extdepth;
    dd.swinterlace = c.method;
    // The phase is taken apart into its two flags: phase 2 sets the red row flag alone, phase 3
    // sets both.
    dd.kbs_red_row_first = c.phase >> 1;
    dd.kbs_green_pixel_first = c.phase & 1;
    // Counted in bytes, one field of h/2 lines: for w = 4 and h = 6, 12-bit pixels give 3 * 4 * 2
    // = 24 and 24-bit pixels 3 * 12 * 1 = 36.
    if (c.method == kFieldMethod) dd.interlace = h / 2 * line_samples(c, w) * sample_bytes(c);
    if (c.method != kLineTapsMethod) return;
    // The taps are worked out for this image size, and only start column and step are passed on:
    // kEndTaps at w = 8 gives 0 with step 1 and 7 with step -1.
    std::vector<qorsim::Tap> taps = readout(c).taps(w, h);
    dd.n_intlv_taps = static_cast<int>(taps.size());
    for (size_t k = 0; k < taps.size(); ++k)
        dd.intlv_taps[k] = DaxInterleaveTap{taps[k].x, 0, taps[k].dx, 0, 0, 0, 0};
}

// Three bytes a pixel for colour, one for what comes of 10-bit and one-bit pixels, else the
// depth's samples.
size_t image_bytes(const MethodCamera &c, int w, int h) {
    // Widened before multiplying, so the product is not computed in int.
    size_t pixels = static_cast<size_t>(w) * h;
    switch (c.output) {
    case Output::Bayer:
        return pixels * 3;
    case Output::UpperEight:
    case Output::Bits:
        return pixels;
    case Output::Raster:
        break;
    }
    // The depth is rounded up to whole bytes: 8 gives one, 10 and 12 give two.
    return c.bits == 24 ? pixels * 3 : pixels * ((c.depth + 7) / 8);
}

// Takes the raster in natural order and returns it in the camera's order; the raster must hold
// line_samples(c, w) * h values, not w * h, for 24-bit pixels.
Bytes raw_image(const MethodCamera &c, const std::vector<uint32_t> &raster, int w, int h) {
    return qorsim::read_out(readout(c), raster, line_samples(c, w), h, sample_bytes(c));
}

// Each kind of output is worked out from the raster by simple arithmetic, except Bayer, which
// calls the library's conversion and is the one case that uses before.
Bytes expected_image(const MethodCamera &c, const std::vector<uint32_t> &raster, int w, int h,
                     const Bytes &before) {
    std::vector<uint32_t> bytes(raster.size());
    switch (c.output) {
    case Output::Bayer:
        return bayer_image(c, raster, w, h, before);
    case Output::UpperEight:
        // Dropping the two low bits turns 1023 into 255 and 679 into 169.
        for (size_t i = 0; i < raster.size(); ++i)
            bytes[i] = raster[i] >> 2;
        return samples(bytes, 1);
    case Output::Bits:
        // Only the lowest bit counts: 3 gives 255 and 2 gives 0.
        for (size_t i = 0; i < raster.size(); ++i)
            bytes[i] = raster[i] & 1 ? 255 : 0;
        return samples(bytes, 1);
    case Output::Raster:
        break;
    }
    // A 24-bit raster already holds one value for each colour, so it is written a byte at a time;
    // the rest follow the depth the library delivers, two bytes for 10 or 12 bits.
    return samples(raster, c.bits == 24 ? 1 : (c.depth + 7) / 8);
}

} // namespace pptest
