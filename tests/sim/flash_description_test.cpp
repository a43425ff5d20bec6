// The PROM a description file gives a board: its lines, what is wrong with a bad one, and the
// image it puts into the chip at power-on.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "libqor.h"
#include "sim/description.h"
#include "sim/qorsim.h"
#include "support/virtual_board.h"

namespace {

// Runs PROM description lines through qorsim::parse_description, then through a whole power-on.
// The first two tests stop at the parser, checking the fields it fills and the exact error for
// each bad line. The fixture test writes an image file, brings a board up from it, reads the chip
// both through the simulator and through the library, programs one byte, and brings the board up
// again to see that the byte stayed.
TEST(FlashDescription, LinesDescribeThePromChip) {
    std::string error;
    auto d = qorsim::parse_description("board: dax\ndevice_id: 52\nprom: 2\nprom_straps: 2\n"
                                       "prom_chip: 0x20 0xe3\nprom_fault: stuck_busy\n",
                                       "f.txt", &error);
    ASSERT_TRUE(d) << error;
    const qorsim::FlashDescription &f = d->units[0].flash;
    EXPECT_EQ(f.code, 2);
    EXPECT_EQ(f.straps, 2u);
    EXPECT_EQ(f.manufacturer, 0x20);
    EXPECT_EQ(f.device, 0xE3);
    EXPECT_TRUE(f.stuck_busy);
}

TEST(FlashDescription, BadLinesNameTheFileAndLine) {
    // Each case fails on its last line. The limits are tried one step outside: code 25 where 24 is
    // the highest, straps 4 where 3 is.
    struct {
        const char *lines;
        const char *error;
    } cases[] = {
        {"prom: 25\n", "p.txt:3: bad prom code '25' (0 to 24)"},
        {"prom: 17\n", "p.txt:3: prom code 17 needs a board with the 16-bit flash interface "
                       "(device id 71, 160, 161 or 162)"},
        {"prom_straps: 1\n", "p.txt:3: 'prom_straps' needs an earlier 'prom' line"},
        {"prom: 10\nprom_straps: 4\n", "p.txt:4: bad prom_straps '4' (0 to 3)"},
        {"prom: 10\nprom_chip: 1 2 3\n",
         "p.txt:4: bad prom_chip '1 2 3' (<manufacturer> <device>, or an SPI signature)"},
        {"prom: 10\nprom_image: /no/such/file\n",
         "p.txt:4: prom_image '/no/such/file' is not a readable file"},
        {"prom: 10\nprom_fault: slow\n", "p.txt:4: bad prom_fault 'slow'"},
    };
    for (const auto &c : cases) {
        std::string error;
        std::string text = std::string("board: dax\ndevice_id: 52\n") + c.lines;
        EXPECT_FALSE(qorsim::parse_description(text, "p.txt", &error)) << c.lines;
        EXPECT_EQ(error, c.error);
    }
    std::string error;
    // The mirror of the code 17 case: device id 160 has the 16-bit interface, and code 10 does not
    // fit it.
    EXPECT_FALSE(
        qorsim::parse_description("board: fex\ndevice_id: 160\nprom: 10\n", "p.txt", &error));
    EXPECT_EQ(error, "p.txt:3: prom code 10 cannot sit behind this board's 16-bit flash "
                     "interface");
}

class FlashImage : public VirtualBoardTest {};

TEST_F(FlashImage, AnImageIsInTheChipAtPowerOnAndProgramsOutliveIt) {
    std::vector<uint8_t> image(0x800000, 0xFF);
    std::string id = "loaded_from_image.bit";
    // The name sits 0x80 bytes before the end of the 0x800000-byte image, and the 0xFF bytes after
    // it are left as filled.
    std::copy(id.begin(), id.end(), image.begin() + 0x7FFF80);
    image[0] = 0x12;
    FILE *f = std::fopen(path("board.prom").c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(image.data(), 1, image.size(), f);
    std::fclose(f);
    std::string description =
        "board: dax\ndevice_id: 52\nprom: 10\nprom_image: " + path("board.prom") + "\n";
    use_boards(description);
    EXPECT_EQ(qorsim::flash_contents("dax0", 0, 1).value()[0], 0x12);
    EXPECT_EQ(qorsim::flash_size("dax0"), 0x800000u);
    {
        Handle dev(qor_open_device("dax", 0, 0, 0));
        char name[128];
        qor_flash_get_fname(dev.get(), name);
        EXPECT_STREQ(name, "loaded_from_image");
        // Programming flash can clear bits but not set them, so the new value must be reachable
        // without an erase: 0x12 to 0x02 only clears bit 4.
        uint8_t byte = 0x02;
        qor_flash_block_program(dev.get(), 0, &byte, 1, QOR_FTYPE_BT2);
    }
    // The image is put in once, when the board's state is made, not at every selection.
    use_preset("none");
    use_boards(description);
    EXPECT_EQ(qorsim::flash_contents("dax0", 0, 1).value()[0], 0x02);
    // The last byte is at 0x7FFFFF, so a two-byte read there runs one byte past the end and must
    // give nothing.
    EXPECT_FALSE(qorsim::flash_contents("dax0", 0x7FFFFF, 2));
    EXPECT_FALSE(qorsim::flash_contents("dax1", 0, 1));
}

} // namespace
