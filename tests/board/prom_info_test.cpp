// Information blocks on the virtual board: written by one process and read by the next, the
// extra block's checks, blocks without terminators, and the names derived from them.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "libqor.h"
#include "sim/qorsim.h"
#include "support/virtual_board.h"

namespace {

// Information texts are checked in two directions: some tests write them with
// qor_flash_program_prominfo and look at the flash or read them back, others plant raw bytes in
// the simulated flash and let the library read them. The fixture's board() describes the hardware
// and opens it into dev_, and later calls work through that handle. The last test opens its own
// handle instead, since its flash must be filled before the open.
std::vector<uint8_t> bytes_of(const std::string &s) { return {s.begin(), s.end()}; }

// Splits the value by shifts, so the bytes come out lowest first whatever the host's order: 600
// (0x258) becomes 58 02 00 00.
std::vector<uint8_t> le32(uint32_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

class PromInfo : public VirtualBoardTest {
  protected:
    // The description has to be in place before the open, which looks for the family's unit among
    // the described boards.
    void board(const std::string &description, const char *family = "dax") {
        use_boards(description);
        dev_.reset(qor_open_device(family, 0, 0, 0));
        ASSERT_TRUE(dev_);
    }
    // Reset early when another process is to open the same board.
    Handle dev_;
};

TEST_F(PromInfo, BlocksWrittenByOneProcessAreReadByTheNext) {
    board("board: dax\ndevice_id: 52\nprom: 10\n");
    QorPromData d{};
    std::strcpy(d.esn, "AB123:0190001432:66:opt1:2:xc5vlx30t:");
    std::strcpy(d.osn, "12345:");
    void *block = qor_add_parmblock(&d, "GAIN", 4);
    ASSERT_NE(block, nullptr);
    // A block starts with a 4-byte tag and a 4-byte length, so its payload begins at byte 8.
    std::memcpy(static_cast<uint8_t *>(block) + 8, "\x01\x02\x03\x04", 4);
    ASSERT_EQ(qor_flash_program_prominfo(dev_.get(), 10, 3, &d), 0);
    // With the parent's handle closed before the fork, the child opens the board afresh and sees
    // what was stored, not state left in an open device.
    dev_.reset();

    pid_t child = fork();
    ASSERT_GE(child, 0);
    // A failed expectation in the child would be recorded in the child's copy of the test state
    // and lost, so the checks fold into one flag that travels back as the exit status. _exit skips
    // the exit handlers and buffered output inherited from the parent.
    if (child == 0) {
        QorDev *dev = qor_open_device("dax", 0, 0, 0);
        QorPromData r;
        qor_read_prom_data(dev, 10, 3, &r);
        char esn[64], osn[32];
        qor_get_sns(dev, esn, osn);
        void *found = qor_get_parms_block(&r, "GAIN");
        // The closing colon of osn is dropped on reading, while esn keeps its own. The extra size
        // is 12: 8 bytes of header and 4 of payload.
        bool ok = std::strcmp(r.esn, d.esn) == 0 && std::strcmp(r.osn, "12345") == 0 &&
                  r.extra_size == 12 && found &&
                  std::memcmp(static_cast<uint8_t *>(found) + 8, "\x01\x02\x03\x04", 4) == 0 &&
                  std::strcmp(esn, d.esn) == 0 && std::strcmp(osn, "12345") == 0 &&
                  std::strcmp(r.info.sn, "AB123") == 0;
        qor_close(dev);
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal has no exit status, so WIFEXITED is tested first and a crash
    // counts as a failure.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(PromInfo, OptionsAndMacsAreReadBackAndRefusedBesideAnExtraBlock) {
    board("board: dax\ndevice_id: 52\nprom: 10\n");
    QorPromData d{};
    std::strcpy(d.opt, "fast");
    std::strcpy(d.maclist, "01,0002a5112233,");
    ASSERT_EQ(qor_flash_program_prominfo(dev_.get(), 10, 3, &d), 0);
    QorPromData r;
    qor_read_prom_data(dev_.get(), 10, 3, &r);
    EXPECT_STREQ(r.opt, "fast");
    EXPECT_STREQ(r.maclist, d.maclist);
    // Adding the block succeeds in memory; the refusal comes when programming, because d still
    // carries opt and maclist.
    ASSERT_NE(qor_add_parmblock(&d, "GAIN", 4), nullptr);
    EXPECT_EQ(qor_flash_program_prominfo(dev_.get(), 10, 3, &d), -1);
}

TEST_F(PromInfo, ChangingABlockRewritesItsSectorAndKeepsTheRest) {
    board("board: dax\ndevice_id: 52\nprom: 10\n");
    // 0x7F0000 starts the last 64 KiB of segment 3 and the texts sit near its end, so rewriting
    // them must carry these bytes over.
    std::vector<uint8_t> neighbour(64, 0x3C);
    ASSERT_TRUE(qorsim::set_flash_contents("dax0", 0x7F0000, neighbour));
    QorPromData d{};
    std::strcpy(d.esn, "FIRST:0190001432:66:o:1:f:");
    ASSERT_EQ(qor_flash_program_prominfo(dev_.get(), 10, 3, &d), 0);
    // Flash programming clears bits but cannot set them, so putting a different text over the
    // first needs an erase of the sector.
    std::strcpy(d.esn, "SECOND:0190001432:66:o:1:f:");
    ASSERT_EQ(qor_flash_program_prominfo(dev_.get(), 10, 3, &d), 0);
    QorPromData r;
    qor_read_prom_data(dev_.get(), 10, 3, &r);
    EXPECT_STREQ(r.esn, d.esn);
    EXPECT_EQ(qorsim::flash_contents("dax0", 0x7F0000, 64).value(), neighbour);
    // This word in esn is a command, not a text to store: the 64 bytes of the ESN field, tag
    // included, end up as zeros.
    std::strcpy(d.esn, "erase");
    ASSERT_EQ(qor_flash_program_prominfo(dev_.get(), 10, 3, &d), 0);
    EXPECT_EQ(qorsim::flash_contents("dax0", 0x7FFF20, 64).value(), std::vector<uint8_t>(64, 0));
}

TEST_F(PromInfo, ExtraBlockIsReadOnlyWithAValidCount) {
    board("board: dax\ndevice_id: 52\nprom: 10\n");
    const uint32_t id = 0x7FFF80;
    ASSERT_TRUE(qorsim::set_flash_contents("dax0", id - 100, bytes_of("XTR:")));
    ASSERT_TRUE(qorsim::set_flash_contents("dax0", id - 104, le32(40)));
    // The area is laid out downwards from the id: tag at id - 100, count at id - 104, and the data
    // starting count + 4 bytes below the count. For 40 bytes that is id - 148 to id - 109.
    ASSERT_TRUE(qorsim::set_flash_contents("dax0", id - 104 - 44, std::vector<uint8_t>(40, 7)));
    QorPromData r;
    qor_read_prom_data(dev_.get(), 10, 3, &r);
    EXPECT_EQ(r.extra_size, 40);
    EXPECT_EQ(r.extra[39], 7);
    // The tag stays valid and the count alone changes, to more than the 512 bytes the area can
    // hold. As r still has 40 from the first read, the 0 also shows that reading resets it.
    ASSERT_TRUE(qorsim::set_flash_contents("dax0", id - 104, le32(600)));
    qor_read_prom_data(dev_.get(), 10, 3, &r);
    EXPECT_EQ(r.extra_size, 0);
}

TEST_F(PromInfo, ExtraBlockIsNeverReadOnF16) {
    board("board: fex\ndevice_id: 160\nprom: 17\n", "fex");
    // The id address counts 16-bit words here while the simulator takes bytes, hence the doubling.
    // The offsets 200 and 208 are likewise twice the 100 and 104 used on the byte-wide part, so
    // the block is refused for the flash type and not for being misplaced.
    const uint32_t id = static_cast<uint32_t>(qor_get_id_addr(17, 3)) * 2;
    ASSERT_TRUE(qorsim::set_flash_contents("fex0", id - 200, bytes_of("XTR:")));
    ASSERT_TRUE(qorsim::set_flash_contents("fex0", id - 208, le32(40)));
    QorPromAddrs a;
    qor_flash_get_promaddrs(dev_.get(), 17, 3, &a);
    EXPECT_EQ(a.extra_size, 0);
}

TEST_F(PromInfo, BlocksWithoutTerminatorAreCutAtTheirEnd) {
    board("board: dax\ndevice_id: 52\nprom: 10\n");
    const uint32_t id = 0x7FFF80;
    std::string esn = "ESN:" + std::string(60, 'E');
    std::string osn = "OSN:" + std::string(28, 'O');
    // With their tags the texts fill 64 and 32 bytes exactly, so ESN runs straight into OSN and
    // OSN into the id at 96 bytes on. The distinct letters would show any read past a field's end.
    ASSERT_TRUE(qorsim::set_flash_contents("dax0", id - 96, bytes_of(esn + osn)));
    ASSERT_TRUE(qorsim::set_flash_contents("dax0", id, std::vector<uint8_t>(128, 'I')));
    QorPromData r;
    qor_read_prom_data(dev_.get(), 10, 3, &r);
    EXPECT_EQ(std::string(r.esn), std::string(60, 'E'));
    EXPECT_EQ(std::string(r.osn), std::string(28, 'O'));
    // The id block has 128 bytes, and the last place in r.id goes to the terminator.
    EXPECT_EQ(std::string(r.id), std::string(127, 'I'));
}

TEST_F(PromInfo, SpiInformationBlocksAreWrittenAtTheSegmentStart) {
    board("board: dax\ndevice_id: 52\nprom: 9\n");
    QorPromData d{};
    std::strcpy(d.esn, "SPI1:0190001432:50:o:1:xc3s1200e:");
    std::strcpy(d.osn, "9");
    ASSERT_EQ(qor_flash_program_prominfo(dev_.get(), 9, 0, &d), 0);
    // An SPI part has its id at the start of the segment: 128 bytes of id, 32 of OSN, then ESN at
    // 160.
    EXPECT_EQ(qorsim::flash_contents("dax0", 160, 4).value(), bytes_of("ESN:"));
    char esn[64], osn[32];
    EXPECT_EQ(qor_get_sns(dev_.get(), esn, osn), 9);
    EXPECT_STREQ(esn, d.esn);
    EXPECT_STREQ(osn, "9");
}

TEST_F(PromInfo, ConfigurationNameGivesTheChannelCount) {
    struct Case {
        const char *id;
        int channels;
    };
    // The number after "cam" is the channel count; a name without one gives 4.
    const Case cases[] = {{"fiber_cam12.bit", 12}, {"fiber_cam1.bit", 1}, {"fiber_cam.bit", 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        use_boards("board: dax\ndevice_id: 76\nprom: 10\n");
        std::vector<uint8_t> id = bytes_of(c.id);
        // Padding fills the 128-byte id block and ends the name with a zero.
        id.resize(128, 0);
        // The flash is filled before the open because DMA_channels is already set when the open
        // returns.
        ASSERT_TRUE(qorsim::set_flash_contents("dax0", 0x7FFF80, id));
        Handle dev(qor_open_device("dax", 0, 0, 0));
        ASSERT_TRUE(dev);
        EXPECT_EQ(dev->DMA_channels, c.channels);
        char name[128];
        qor_flash_get_fname(dev.get(), name);
        EXPECT_EQ(qor_check_1_vs_4(dev.get()), c.channels);
    }
}

} // namespace
