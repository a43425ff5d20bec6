// Image files byte for byte: Sun raster and BMP headers, colour maps, palettes, row padding
// and row order; 16-bit samples scaled on the way; windows written and read back; and what a
// writer or the window reader does with a path it cannot use or a file it must not believe.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "libdax.h"
#include "support/capture.h"
#include "support/virtual_board.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Compares the files the library writes with their expected bytes and feeds its window reader both
// good and damaged files. On the writing side a test saves a small image, file_bytes loads the
// whole result, be32, le32 and le16 decode header fields, and slice cuts out pixel rows. On the
// reading side sun_header and write_bytes build the input for dvu_read_window. Tests check a
// file's size before they decode or slice it, because those helpers do no bounds checks of their
// own. Sun raster fields are stored most significant byte first, BMP fields least significant
// first.
Bytes file_bytes(const std::string &path) {
    std::string s = read_file(path);
    return Bytes(s.begin(), s.end());
}

void write_bytes(const std::string &path, const Bytes &b) {
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // An empty vector may have a null data pointer. Opening the file has already created it with 0
    // bytes, which is what the empty case of the reader test needs.
    if (!b.empty()) std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
}

// Reads the four bytes from at to at + 3. Each is widened to uint32_t before the shift, since an
// unsigned char would promote to int and a top byte of 0x80 or more shifted by 24 would not fit in
// it.
uint32_t be32(const Bytes &b, size_t at) {
    return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}
// The reverse order of be32: the bytes 62, 0, 0, 0 decode to 62.
uint32_t le32(const Bytes &b, size_t at) {
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 |
           uint32_t{b[at + 3]} << 24;
}
// Some BMP fields are only two bytes wide. Reading the one at offset 26 as four bytes would mix in
// its neighbour: 1 and 8 would decode as 1 + 8 * 65536 = 524289.
uint32_t le16(const Bytes &b, size_t at) { return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8; }

// Copies the n bytes from at up to but not including at + n; the caller must make sure at + n does
// not exceed the size.
Bytes slice(const Bytes &b, size_t at, size_t n) {
    return Bytes(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n));
}

// A Sun raster header, as a file from elsewhere would carry it.
Bytes sun_header(uint32_t magic, uint32_t w, uint32_t h, uint32_t depth, uint32_t map_len) {
    // Gives the 32 header bytes only; a caller that wants a colour map or pixels appends them. The
    // fifth word, w * h, wraps at 32 bits: for 0x7FFFFFF0 squared it is just 256, so a huge image
    // can claim a small length.
    Bytes b(32);
    const uint32_t words[8] = {magic, w, h, depth, w * h, 1, map_len ? 1u : 0u, map_len};
    // Stores the words through the library's own big-endian function, which has a test of its own
    // further down.
    for (int i = 0; i < 8; ++i)
        dvu_long_to_charbuf(words[i], b.data() + 4 * i);
    return b;
}

// Gives the tests below their suite name and, from the base fixture, path(), which turns a short
// name into the full name of a test file.
class ImageFileTest : public VirtualBoardTest {};

TEST_F(ImageFileTest, GreyRasterHasHeaderIdentityMapAndEvenRows) {
    const Bytes image = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(dvu_write_rasfile(path("g.ras").c_str(), image.data(), 3, 2), 0);
    Bytes f = file_bytes(path("g.ras"));
    // The size is 32 bytes of header, a map of 3 * 256 = 768, and two rows of 3 pixels padded to 4
    // bytes each.
    ASSERT_EQ(f.size(), 32u + 768 + 8);
    // The fifth word, 6, is the 3 * 2 pixels of the image and not the 8 bytes stored with padding.
    // The last two words announce a map and its length of 768.
    const uint32_t header[8] = {0x59A66A95, 3, 2, 8, 6, 1, 1, 768};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(be32(f, 4 * i), header[i]) << "header word " << i;
    // The map is three runs of 256 bytes, one colour after another, not interleaved triples. In
    // each run entry i is i, so a pixel's value is also its grey level.
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(f[32 + 256 * c + i], i) << "map " << c << "/" << i;
    // Pixels start at 32 + 768 = 800, top row first, with a zero after each odd-length row.
    EXPECT_EQ(slice(f, 800, 8), (Bytes{1, 2, 3, 0, 4, 5, 6, 0}));
}

TEST_F(ImageFileTest, ColourRasterHasNoMapAndUnpaddedRows) {
    const Bytes image = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    ASSERT_EQ(dvu_write_rasfile24(path("c.ras").c_str(), image.data(), 2, 2), 0);
    Bytes f = file_bytes(path("c.ras"));
    ASSERT_EQ(f.size(), 32u + 12);
    // The length word is 2 * 2 = 4 pixels although 12 bytes follow, and both map words are 0.
    const uint32_t header[8] = {0x59A66A95, 2, 2, 24, 4, 1, 0, 0};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(be32(f, 4 * i), header[i]) << "header word " << i;
    // The colour bytes reach the file in memory order, with no swapping of channels.
    EXPECT_EQ(slice(f, 32, 12), image);
}

// An odd width's 3 * width bytes get a zero byte, so every row is a whole number of 16-bit
// words, as the format has it.
TEST_F(ImageFileTest, ColourRasterOfOddWidthPadsItsRowsToEvenLength) {
    const Bytes image = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(dvu_write_rasfile24(path("c1.ras").c_str(), image.data(), 1, 2), 0);
    Bytes f = file_bytes(path("c1.ras"));
    ASSERT_EQ(f.size(), 32u + 8);
    EXPECT_EQ(be32(f, 16), 2u) << "the length field counts pixels";
    EXPECT_EQ(slice(f, 32, 8), (Bytes{1, 2, 3, 0, 4, 5, 6, 0}));
}

// Rows a pitch apart give the same file as the packed rows they hold.
TEST_F(ImageFileTest, PitchedWritersPickTheRowsOutOfWiderBuffers) {
    const Bytes grey = {1, 2, 3, 99, 4, 5, 6, 99};
    const Bytes packed_grey = {1, 2, 3, 4, 5, 6};
    // The pitch of 4 steps over the 99 that ends each 3-pixel row; if it leaked into the file the
    // comparison with the packed image would fail.
    ASSERT_EQ(dvu_write_image(path("p.ras").c_str(), grey.data(), 3, 2, 4), 0);
    ASSERT_EQ(dvu_write_rasfile(path("q.ras").c_str(), packed_grey.data(), 3, 2), 0);
    EXPECT_EQ(file_bytes(path("p.ras")), file_bytes(path("q.ras")));

    // Each row is 3 pixels or 9 bytes long in memory, but only the first 2 pixels, 6 bytes, belong
    // to the image. The other 3 bytes stay 0xEE.
    Bytes colour(2 * 3 * 3, 0xEE), packed_colour;
    for (int y = 0; y < 2; ++y)
        for (int i = 0; i < 6; ++i) {
            colour[static_cast<size_t>(9 * y + i)] = static_cast<unsigned char>(10 * y + i);
            packed_colour.push_back(static_cast<unsigned char>(10 * y + i));
        }
    // The last argument counts pixels, not bytes: 3 here for rows 9 bytes apart.
    ASSERT_EQ(dvu_write_image24(path("p24.ras").c_str(), colour.data(), 2, 2, 3), 0);
    ASSERT_EQ(dvu_write_rasfile24(path("q24.ras").c_str(), packed_colour.data(), 2, 2), 0);
    // Fixing the size of one file keeps the comparison below from passing on two files that are
    // equally wrong in length, such as two empty ones.
    EXPECT_EQ(file_bytes(path("q24.ras")).size(), 32u + 12);
    EXPECT_EQ(file_bytes(path("p24.ras")), file_bytes(path("q24.ras")));
}

TEST_F(ImageFileTest, GreyBmpHasPaletteAndBottomUpPaddedRows) {
    const Bytes image = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ASSERT_EQ(dvu_write_bmp(path("g.bmp").c_str(), image.data(), 5, 2), 0);
    Bytes f = file_bytes(path("g.bmp"));
    // The pixels start at 14 + 40 + 4 * 256 = 1078, after two headers and the palette. Each 5-byte
    // row is padded to 8, so two rows take 16 bytes.
    ASSERT_EQ(f.size(), 1078u + 16);
    EXPECT_EQ(f[0], 'B');
    EXPECT_EQ(f[1], 'M');
    struct Field {
        size_t at, size;
        uint32_t value;
    };
    // Each entry gives an offset, a field width and a value; the width selects le32 or le16. The
    // sizes have to agree with one another: 1078 bytes before the pixels plus 16 bytes of pixels
    // make the file size of 1094.
    for (Field x : {Field{2, 4, 1094},
                    {6, 4, 0},
                    {10, 4, 1078},
                    {14, 4, 40},
                    {18, 4, 5},
                    {22, 4, 2},
                    {26, 2, 1},
                    {28, 2, 8},
                    {30, 4, 0},
                    {34, 4, 16},
                    {38, 4, 2925},
                    {42, 4, 2925},
                    {46, 4, 256},
                    {50, 4, 256}})
        EXPECT_EQ(x.size == 4 ? le32(f, x.at) : le16(f, x.at), x.value) << "offset " << x.at;
    // A palette entry is four bytes, the same grey level three times and a zero, so pixel value i
    // shows as grey i.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(slice(f, 54 + 4 * static_cast<size_t>(i), 4),
                  (Bytes{uint8_t(i), uint8_t(i), uint8_t(i), 0}));
    // The lower row, 6 to 10, comes first, and each row ends in three zero bytes.
    EXPECT_EQ(slice(f, 1078, 16), (Bytes{6, 7, 8, 9, 10, 0, 0, 0, 1, 2, 3, 4, 5, 0, 0, 0}));
}

TEST_F(ImageFileTest, ColourBmpStoresBottomRowFirstPaddedWithItsOwnFirstBytes) {
    const Bytes image = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(dvu_write_bmp_24(path("c.bmp").c_str(), image.data(), 1, 2), 0);
    Bytes f = file_bytes(path("c.bmp"));
    // With no palette the pixels start at 14 + 40 = 54. One pixel of 3 bytes is padded to 4, and
    // two such rows bring the total to 62.
    ASSERT_EQ(f.size(), 62u);
    EXPECT_EQ(le32(f, 2), 62u);
    EXPECT_EQ(le32(f, 10), 54u);
    EXPECT_EQ(le16(f, 28), 24u);
    EXPECT_EQ(le32(f, 34), 8u);
    // These fields are zero in the colour file, while the grey writer fills all four.
    for (size_t at : {38, 42, 46, 50})
        EXPECT_EQ(le32(f, at), 0u) << "offset " << at;
    // The fourth byte of each row repeats that row's first byte, 4 and then 1, where the grey
    // writer pads with zeros.
    EXPECT_EQ(slice(f, 54, 8), (Bytes{4, 5, 6, 4, 1, 2, 3, 1}));
}

TEST_F(ImageFileTest, GreyBmpOfOddWidthPadsEachRowToFourBytes) {
    const Bytes image = {9, 8, 7, 6, 5};
    ASSERT_EQ(dvu_write_bmp(path("w5.bmp").c_str(), image.data(), 5, 1), 0);
    Bytes f = file_bytes(path("w5.bmp"));
    ASSERT_EQ(f.size(), 1086u);
    // With a single row the order of rows plays no part, so this checks the padding alone: 5 bytes
    // grow to 8.
    EXPECT_EQ(slice(f, 1078, 8), (Bytes{9, 8, 7, 6, 5, 0, 0, 0}));
}

// 12 significant bits: 4095 -> 255, 2048 -> 128, 0 -> 0, and bits above the twelfth ignored.
TEST_F(ImageFileTest, SixteenBitSamplesAreScaledToBytesThroughTheirSignificantBits) {
    // Masked to twelve bits, 0x1FFF is 4095 and 0x8800 is 2048, so they must give the same bytes
    // as the plain values. The sample 1 scales to about 0.06 and rounds to 0.
    const std::vector<unsigned short> words = {0, 2048, 4095, 0x1FFF, 1, 0x8800};
    ASSERT_EQ(dvu_write_rasfile16(path("w.ras").c_str(), words.data(), 3, 2, 12), 0);
    Bytes f = file_bytes(path("w.ras"));
    ASSERT_EQ(f.size(), 32u + 768 + 8);
    // The depth word is 8 because the file holds the converted bytes, not the 16-bit samples.
    EXPECT_EQ(be32(f, 12), 8u);
    EXPECT_EQ(slice(f, 800, 8), (Bytes{0, 128, 255, 0, 255, 0, 128, 0}));
}

TEST_F(ImageFileTest, RawFileHoldsExactlyTheBuffer) {
    const Bytes data = {0, 1, 2, 255, 254};
    // The length comes first and the path last here, unlike the other writers, which take the path
    // first.
    ASSERT_EQ(dvu_write_raw(5, data.data(), path("r.raw").c_str()), 0);
    EXPECT_EQ(file_bytes(path("r.raw")), data);
}

TEST_F(ImageFileTest, LongToCharbufStoresMostSignificantFirst) {
    unsigned char b[4];
    // The function also returns the value it was given, in addition to filling the four bytes.
    EXPECT_EQ(dvu_long_to_charbuf(0x01020304, b), 0x01020304u);
    EXPECT_EQ(Bytes(b, b + 4), (Bytes{1, 2, 3, 4}));
}

TEST_F(ImageFileTest, GreyRasterReadsBackAsAWindowWithEvenPitch) {
    Bytes image(5 * 3);
    // The values run from 0 to 17 * 14 = 238, so they are all different and fit a byte; a row or
    // column out of place would show.
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<unsigned char>(17 * i);
    ASSERT_EQ(dvu_write_rasfile(path("w.ras").c_str(), image.data(), 5, 3), 0);
    DvuWin *w = dvu_read_window(path("w.ras").c_str());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->left, 0);
    EXPECT_EQ(w->top, 0);
    EXPECT_EQ(w->right, 4);
    EXPECT_EQ(w->bottom, 2);
    // The file pads each 5-pixel row to 6 bytes and the window keeps that spacing. Pixels must
    // therefore be reached through lines8, not by multiplying the row by 5.
    EXPECT_EQ(w->pitch, 6);
    EXPECT_EQ(w->rows, 3);
    EXPECT_EQ(w->depth, 8);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            ASSERT_EQ(w->lines8[y][x], image[size_t(5 * y + x)]);
    dvu_free_window(w);
}

// A window's rectangle written and read back is the rectangle, exactly.
TEST_F(ImageFileTest, WindowRectangleRoundTripsExactly) {
    DvuWin *src = dvu_init_window(nullptr, 2, 1, 5, 3, 10, 6, 8);
    ASSERT_NE(src, nullptr);
    // The whole window is filled, not just the rectangle. With 10 columns and a step of 31 no
    // value repeats, and the largest, 31 * 5 + 9 = 164, fits a byte, so reading from a wrong
    // origin cannot go unnoticed.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x)
            src->lines8[y][x] = static_cast<unsigned char>(31 * y + x);
    ASSERT_EQ(dvu_write_window(path("rect.ras").c_str(), src), 0);
    DvuWin *back = dvu_read_window(path("rect.ras").c_str());
    ASSERT_NE(back, nullptr);
    // The file keeps only the rectangle's size, so the window read back starts at (0, 0) and ends
    // at column 4 and row 2.
    EXPECT_EQ(back->right, 4);
    EXPECT_EQ(back->bottom, 2);
    // Pixel (0, 0) of the new window is column 2, row 1 of the source, hence the offsets.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            ASSERT_EQ(back->lines8[y][x], src->lines8[1 + y][2 + x]) << x << "," << y;
    dvu_free_window(back);
    dvu_free_window(src);
}

// A 12-bit window's rectangle is stretched from its own minimum to its maximum (a scale just
// under 255 / 1000, so the maximum gives 254).
TEST_F(ImageFileTest, DeepWindowIsStretchedToBytes) {
    DvuWin *src = dvu_init_window(nullptr, 1, 0, 3, 1, 4, 1, 12);
    ASSERT_NE(src, nullptr);
    // The first sample, 4000, lies left of the rectangle. It must affect neither the range, 1000
    // to 2000, nor the output.
    const unsigned short samples[4] = {4000, 1000, 1500, 2000};
    for (int x = 0; x < 4; ++x)
        src->lines16[0][x] = samples[x];
    ASSERT_EQ(dvu_write_window(path("deep.ras").c_str(), src), 0);
    Bytes f = file_bytes(path("deep.ras"));
    ASSERT_EQ(f.size(), 32u + 768 + 4);
    // 1500 is halfway through the range, 127.5, and is cut to 127. The last 0 is padding, as three
    // samples make an odd row.
    EXPECT_EQ(slice(f, 800, 4), (Bytes{0, 127, 254, 0}));
    dvu_free_window(src);
}

TEST_F(ImageFileTest, WindowWriterRefusesWhatItCannotWriteWithoutCreatingAFile) {
    DvuWin *colour = dvu_init_window(nullptr, 0, 0, 2, 2, 2, 2, 24);
    // A rectangle 5 wide in a window with a pitch of 4 is accepted at creation, so the writer has
    // to check it again.
    DvuWin *outside = dvu_init_window(nullptr, 0, 0, 5, 2, 4, 2, 8);
    ASSERT_NE(colour, nullptr);
    ASSERT_NE(outside, nullptr);
    CaptureStream err(stderr);
    EXPECT_EQ(dvu_write_window(path("colour.ras").c_str(), colour), -1);
    EXPECT_EQ(dvu_write_window(path("outside.ras").c_str(), outside), -1);
    EXPECT_NE(err.finish().find("lie outside the window"), std::string::npos);
    // A non-zero result from stat means the file is absent, so both refusals must come before the
    // output is opened.
    struct stat st {};
    EXPECT_NE(stat(path("colour.ras").c_str(), &st), 0);
    EXPECT_NE(stat(path("outside.ras").c_str(), &st), 0);
    dvu_free_window(colour);
    dvu_free_window(outside);
}

// Files from outside: each is refused with a message saying why, never read past its end and
// never allocated from a header's claim.
TEST_F(ImageFileTest, WindowReaderRefusesFilesItMustNotBelieve) {
    // This file of 32 + 4 bytes is the basis of the damaged ones below and, unchanged, the control
    // at the end.
    Bytes good = sun_header(0x59A66A95, 2, 2, 8, 0);
    good.insert(good.end(), {1, 2, 3, 4});
    Bytes with_map = sun_header(0x59A66A95, 2, 2, 8, 768);
    // The resize appends zeros for a full 768-byte map and four pixels, 804 bytes in all.
    with_map.resize(with_map.size() + 768 + 4);
    // Several headers come without pixels, so they are also cut short, yet the message expected is
    // about the magic, the depth or the size: those checks have to come before the one on length.
    // As a signed 32-bit number 0xFFFFFFF0 is -16. The map case keeps 700 of its 768 map bytes.
    struct Case {
        const char *name;
        Bytes content;
        const char *message;
    } cases[] = {
        {"empty", {}, "too short for a sun raster header"},
        {"half header", slice(good, 0, 20), "too short for a sun raster header"},
        {"wrong magic", sun_header(0x59A66A96, 2, 2, 8, 0), "not a sun raster file - exiting"},
        {"colour", sun_header(0x59A66A95, 2, 2, 24, 0), "only 8-bit sun raster files"},
        {"zero width", sun_header(0x59A66A95, 0, 2, 8, 0), "cannot be read"},
        {"zero height", sun_header(0x59A66A95, 2, 0, 8, 0), "cannot be read"},
        {"negative width", sun_header(0x59A66A95, 0xFFFFFFF0, 2, 8, 0), "cannot be read"},
        {"huge", sun_header(0x59A66A95, 0x7FFFFFF0, 0x7FFFFFF0, 8, 0), "it is cut short"},
        {"last row missing", slice(good, 0, good.size() - 1), "it is cut short"},
        {"map past the end", slice(with_map, 0, 32 + 700), "it is cut short"},
        {"map length huge", sun_header(0x59A66A95, 2, 2, 8, 0xFFFFFFFF), "it is cut short"},
    };
    for (const Case &c : cases) {
        // The same name serves every round; opening with "wb" empties the file, so a short case
        // keeps no tail from a longer one.
        write_bytes(path("bad.ras"), c.content);
        CaptureStream err(stderr);
        DvuWin *w = dvu_read_window(path("bad.ras").c_str());
        std::string log = err.finish();
        EXPECT_EQ(w, nullptr) << c.name;
        EXPECT_NE(log.find(c.message), std::string::npos) << c.name << ": " << log;
        // On the expected path w is null, which dvu_free_window accepts. If a bad file were read
        // after all, this releases the window.
        dvu_free_window(w);
    }
    write_bytes(path("good.ras"), good);
    DvuWin *w = dvu_read_window(path("good.ras").c_str());
    ASSERT_NE(w, nullptr) << "the well-formed file of the same shape reads";
    // The second pixel of the second row is the last byte of the file, which shows that the reader
    // reaches the end of a file with no bytes to spare.
    EXPECT_EQ(w->lines8[1][1], 4);
    dvu_free_window(w);
    write_bytes(path("map.ras"), with_map);
    w = dvu_read_window(path("map.ras").c_str());
    EXPECT_NE(w, nullptr) << "the colour map is skipped";
    dvu_free_window(w);
}

TEST_F(ImageFileTest, WindowReaderReportsAMissingFileWithTheSystemReason) {
    CaptureStream err(stderr);
    EXPECT_EQ(dvu_read_window(path("none.ras").c_str()), nullptr);
    EXPECT_NE(err.finish().find("Can't open source window file '" + path("none.ras") +
                                "' for reading: No such file or directory"),
              std::string::npos);
}

// Every writer, given a path in a directory that does not exist, says so with the system's
// reason and fails; none reports success.
TEST_F(ImageFileTest, WritersReportAPathInAMissingDirectory) {
    const std::string where = path("no/such/dir/x");
    const char *p = where.c_str();
    // The largest image written below is 4 x 4 in colour, 48 bytes, so 192 bytes are more than
    // enough.
    Bytes pixels(64 * 3, 7);
    std::vector<unsigned short> words(64, 7);
    DvuWin *win = dvu_init_window(pixels.data(), 0, 0, 4, 4, 4, 4, 8);
    // Every writer is wrapped to share one signature, whatever its own arguments. The lambdas
    // capture nothing, which is what lets them convert to a plain function pointer; anything they
    // need must arrive as a parameter.
    struct Case {
        const char *name;
        int (*write)(const char *, Bytes &, std::vector<unsigned short> &, DvuWin *);
    } cases[] = {
        {"rasfile", [](const char *q, Bytes &b, auto &,
                       DvuWin *) { return dvu_write_rasfile(q, b.data(), 4, 4); }},
        {"image", [](const char *q, Bytes &b, auto &,
                     DvuWin *) { return dvu_write_image(q, b.data(), 4, 4, 4); }},
        {"rasfile16", [](const char *q, Bytes &, auto &w,
                         DvuWin *) { return dvu_write_rasfile16(q, w.data(), 4, 4, 12); }},
        {"image24", [](const char *q, Bytes &b, auto &,
                       DvuWin *) { return dvu_write_image24(q, b.data(), 4, 4, 4); }},
        {"rasfile24", [](const char *q, Bytes &b, auto &,
                         DvuWin *) { return dvu_write_rasfile24(q, b.data(), 4, 4); }},
        {"bmp", [](const char *q, Bytes &b, auto &,
                   DvuWin *) { return dvu_write_bmp(q, b.data(), 4, 4); }},
        {"bmp_24", [](const char *q, Bytes &b, auto &,
                      DvuWin *) { return dvu_write_bmp_24(q, b.data(), 4, 4); }},
        {"window",
         [](const char *q, Bytes &, auto &, DvuWin *w) { return dvu_write_window(q, w); }},
        {"raw",
         [](const char *q, Bytes &b, auto &, DvuWin *) { return dvu_write_raw(16, b.data(), q); }},
    };
    // A new capture in each round makes every writer produce its own message with the path and the
    // reason; an earlier writer's text cannot stand in for it.
    for (const Case &c : cases) {
        CaptureStream err(stderr);
        EXPECT_EQ(c.write(p, pixels, words, win), -1) << c.name;
        std::string log = err.finish();
        EXPECT_NE(log.find(where), std::string::npos) << c.name << ": " << log;
        EXPECT_NE(log.find("No such file or directory"), std::string::npos)
            << c.name << ": " << log;
    }
    dvu_free_window(win);
}

// A device that takes no bytes: the failure shows when the data is flushed, and the writer
// reports it instead of success. The 16-bit writer returns the system's error number.
TEST_F(ImageFileTest, WritersReportAFullDevice) {
    Bytes pixels(64 * 64 * 3, 7);
    std::vector<unsigned short> words(64 * 64, 7);
    CaptureStream err(stderr);
    EXPECT_EQ(dvu_write_rasfile("/dev/full", pixels.data(), 64, 64), -1);
    EXPECT_EQ(dvu_write_rasfile24("/dev/full", pixels.data(), 64, 64), -1);
    EXPECT_EQ(dvu_write_bmp("/dev/full", pixels.data(), 64, 64), -1);
    EXPECT_EQ(dvu_write_bmp_24("/dev/full", pixels.data(), 64, 64), -1);
    // The error number is positive, so a caller that only tests for a negative result would take
    // this failure for success.
    EXPECT_EQ(dvu_write_rasfile16("/dev/full", words.data(), 64, 64, 12), ENOSPC);
    std::string log = err.finish();
    EXPECT_NE(log.find("Can't write destination data file '/dev/full': No space left on device"),
              std::string::npos)
        << log;
    // The raw writer words its message differently, with the path followed directly by the reason,
    // so it is captured and searched apart from the others.
    CaptureStream raw_err(stderr);
    EXPECT_EQ(dvu_write_raw(4096, pixels.data(), "/dev/full"), -1);
    EXPECT_NE(raw_err.finish().find("/dev/full: No space left on device"), std::string::npos);
}

TEST_F(ImageFileTest, WritersRefuseImagesWithoutPixels) {
    Bytes pixels(16, 1);
    std::vector<unsigned short> words(16, 1);
    CaptureStream err(stderr);
    // The refused arguments are, in turn, a width of 0, a pitch of 3 below the width of 4, a
    // negative height, a null buffer, and 17 and 0 significant bits. All the calls share one file
    // name, so the single stat at the end covers them all.
    EXPECT_EQ(dvu_write_rasfile(path("a").c_str(), pixels.data(), 0, 4), -1);
    EXPECT_EQ(dvu_write_image(path("a").c_str(), pixels.data(), 4, 4, 3), -1);
    EXPECT_EQ(dvu_write_bmp(path("a").c_str(), pixels.data(), 4, -1), -1);
    EXPECT_EQ(dvu_write_bmp_24(path("a").c_str(), nullptr, 4, 4), -1);
    EXPECT_EQ(dvu_write_rasfile16(path("a").c_str(), words.data(), 4, 4, 17), -1);
    EXPECT_EQ(dvu_write_rasfile16(path("a").c_str(), words.data(), 4, 4, 0), -1);
    std::string log = err.finish();
    EXPECT_NE(log.find("no image to write"), std::string::npos);
    EXPECT_NE(log.find("17 significant bits is outside 1 to 16"), std::string::npos);
    struct stat st {};
    EXPECT_NE(stat(path("a").c_str(), &st), 0) << "no file is created for a refused image";
}

} // namespace
