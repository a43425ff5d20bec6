// How a camera reads its sensor out onto the link, as its data sheet draws it: which pixels
// each tap sends and in what order, how the taps take turns, in how many passes (fields) the
// frame goes out, and how pixels are packed into bytes. The virtual camera sends every frame
// this way, and the post-processing tests scramble their rasters with the same code, so the
// library's reordering is checked against the cameras' geometry, never against its own index
// arithmetic.
//
// A colour camera with three bytes a pixel sends each byte as a pixel of its own (a line of w
// pixels is 3w samples), so its byte order is a readout of taps like any other. A Bayer
// camera's mosaic is its raster: which filter covers the first pixel is the camera file's
// business, not the link's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qorsim {

// A place or a count along the window, written as a sum of terms such as "w-1", "w/2",
// "3w/4-1" or "h-h/2": a whole number, or a multiple of the window's width or height that is
// cut into equal parts first (3w/4 is 3 * (w / 4)), so that band edges fall on whole bands
// whatever the width. Numbers lie within +-65536.
struct Extent {
    struct Term {
        int times = 0;
        char of = 0; // 'w', 'h', or 0 for the number alone
        int parts = 1;
    };
    std::vector<Term> terms;
    int at(int w, int h) const;
};

// One tap, as the data sheet places it: in readout step s it sends `pixels` pixels of row
// y + s * dy, from column x onward in steps of dx (dx and dy not 0); it sends in `lines` steps.
struct TapSpec {
    Extent x, pixels, y, lines;
    int dx = 1, dy = 1;
};

// The same tap placed in a window of a given size.
struct Tap {
    int x = 0, dx = 1, pixels = 0;
    int y = 0, dy = 1, lines = 0;
};

// How the camera's pixels become link bytes: as they are (one sample of one or two bytes
// each); 12-bit pairs in three bytes (the first pixel's low byte, both high nibbles with the
// first pixel's on top, the second's low byte); 10-bit pixels in groups of up to eight within
// each line (their upper eight bits, then a byte with the low two bits of each whole four, the
// first pixel in the lowest bits); or one bit a pixel, eight pixels a byte, the line's first
// pixel in the top bit or in the bottom bit.
enum class Packing { None, Pairs12, Groups10, BitsTopFirst, BitsBottomFirst };

// The readout of a camera: sections (fields) go out one after the other; a section goes out
// in steps, until its longest tap has sent all its lines; in each step its groups of taps send
// one after the other, and the taps of a group take turns of `turn` pixels, a tap that has
// sent its line standing aside. No taps at all: the camera sends its raster in order.
struct SensorReadout {
    std::vector<std::vector<std::vector<TapSpec>>> sections; // section, group, tap
    std::optional<Extent> turn;                              // pixels a turn: 1 when not given
    Packing packing = Packing::None;

    // Applies one statement: "tap <x> <dx> <pixels> <y> <dy> <lines>" (a tap of the current
    // group), "then tap ..." (the first tap of the step's next group), "after tap ..." (the
    // first tap of the next section), "turn <pixels>", "pack 12|10|1top|1bottom". On a bad
    // statement leaves the readout as it was and says why in *problem.
    bool add(std::string_view statement, std::string *problem);

    bool raster_order() const { return sections.empty(); }
    // The camera sends its raster as it is: in order and unpacked.
    bool plain() const { return raster_order() && packing == Packing::None; }
    // The bits of the camera's pixels when it packs them (12, 10, 1), else 0: the data path
    // then says how many bits its pixels have.
    int packed_bits() const;
    // The taps of every section and group, in order, placed in a w x h window.
    std::vector<Tap> taps(int w, int h) const;
    // Raster indices (y * w + x) of the window's pixels in the order the camera sends them; a
    // tap's pixels outside the window are not sent.
    std::vector<uint32_t> send_order(int w, int h) const;
    // Bytes a w x h window takes on the link, of which the camera sends `sent` pixels (the
    // size of its send_order), samples of sample_bytes each when not packed.
    size_t raw_bytes(size_t sent, int w, int h, int sample_bytes) const;
    // The link bytes of the window whose pixel values are raster (w * h, in raster order), in
    // sending order `order` (from send_order). out holds raw_bytes(w, h, sample_bytes).
    void send(const std::vector<uint32_t> &raster, const std::vector<uint32_t> &order, int w, int h,
              int sample_bytes, uint8_t *out) const;
};

// A readout from statements separated by ';'; nothing, and the reason in *problem, on a bad
// one.
std::optional<SensorReadout> parse_readout(std::string_view text, std::string *problem);

// The link bytes of raster (w x h values) read out as r: send_order and send in one.
std::vector<uint8_t> read_out(const SensorReadout &r, const std::vector<uint32_t> &raster, int w,
                              int h, int sample_bytes);

} // namespace qorsim
