// Detection, erase, program and read on every access method and chip family, checked in the
// virtual chip's own contents.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "board/flash_test_support.h"
#include "libqor.h"
#include "sim/qorsim.h"
#include "support/capture.h"

namespace {

// Drives the library's flash functions and compares the outcome with the bytes held by the
// simulated chip, so that a matching mistake in writing and reading cannot hide. FlashMethods runs
// the same tests on each board in kPromBoards, and ProgrammedInPlace on those whose flash is not
// SPI. FlashPorts and FlashReports describe a board of their own in each test, for single cases
// and for printed output. In each of them the boards must be set up before a device is opened.
std::vector<uint8_t> random_bytes(size_t n, unsigned seed) {
    // The seed is fixed, so each run programs the same bytes and a failure can be repeated.
    std::mt19937 gen(seed);
    std::vector<uint8_t> v(n);
    for (uint8_t &b : v)
        b = static_cast<uint8_t>(gen());
    return v;
}

// Derives from WithParamInterface rather than TestWithParam, as VirtualBoardTest already brings
// the test base class.
class FlashMethods : public VirtualBoardTest, public ::testing::WithParamInterface<PromBoard> {
  protected:
    void SetUp() override {
        VirtualBoardTest::SetUp();
        use_boards(GetParam().description);
        dev_.reset(qor_open_device(GetParam().family, 0, 0, 0));
        // A fatal failure in SetUp keeps the test body from running, so the tests use dev()
        // without checking it.
        ASSERT_TRUE(dev_);
        row_ = qor_get_prominfo(GetParam().code);
    }
    QorDev *dev() { return dev_.get(); }
    // The library addresses flash in units, the simulator in bytes. On a chip with two-byte units,
    // address 0x100 is byte 0x200.
    uint32_t byte_offset(uint32_t units) { return units * GetParam().unit_bytes; }
    std::vector<uint8_t> chip(uint32_t units, uint32_t bytes) {
        return qorsim::flash_contents(GetParam().board, byte_offset(units), bytes).value();
    }

    Handle dev_;
    // The PROM table's row for the board's code. Its sector_size counts address units, so a sector
    // number times it gives a flash address.
    EPinfo row_{};
};

TEST_P(FlashMethods, DetectionFindsTheBoardsCode) {
    uint32_t status = 0;
    EXPECT_EQ(qor_flash_prom_detect(dev(), &status), GetParam().code);
}

TEST_P(FlashMethods, EraseProgramAndReadRoundTrip) {
    const uint32_t sector = 1;
    uint32_t address = sector * static_cast<uint32_t>(row_.sector_size) + 0x40;
    // Zeros go in first, because erased flash reads 0xFF and an erase that did nothing would
    // otherwise pass.
    ASSERT_TRUE(qorsim::set_flash_contents(GetParam().board, byte_offset(address),
                                           std::vector<uint8_t>(64, 0x00)));
    int erase_sector = static_cast<int>(sector);
    if (row_.flash_type == QOR_FTYPE_SPI) {
        // The SPI erase counts 64 KiB sectors.
        erase_sector = 0;
        address = 0x40;
        ASSERT_TRUE(
            qorsim::set_flash_contents(GetParam().board, address, std::vector<uint8_t>(64, 0x00)));
    }
    ASSERT_EQ(qor_sector_erase(dev(), erase_sector, row_.sector_size, row_.flash_type), 0);
    EXPECT_EQ(chip(address, 64), std::vector<uint8_t>(64, 0xFF));

    // The chip's contents are compared before the library reads them back, which tells a
    // programming error from a reading one.
    std::vector<uint8_t> data = random_bytes(300, 7);
    ASSERT_EQ(qor_flash_block_program(dev(), address, data.data(), 300, row_.flash_type), 0);
    EXPECT_EQ(chip(address, 300), data);
    std::vector<uint8_t> back(300);
    ASSERT_EQ(qor_flash_read_range(dev(), GetParam().code, address, back.data(), 300), 0);
    EXPECT_EQ(back, data);
}

// The chips whose programmer writes over what the sector holds; the SPI programmer erases
// first, and its stuck chip has a test of its own.
class ProgrammedInPlace : public FlashMethods {};

// Programming can turn a 1 into a 0 but not back: 0xF0 and 0x0F share no set bit, so the byte ends
// as 0x00 and not as the 0x0F asked for. The return code is not checked, as the data cannot read
// back as wanted.
TEST_P(ProgrammedInPlace, ProgrammingOnlyClearsBits) {
    uint32_t address = static_cast<uint32_t>(row_.sector_size) * 2;
    ASSERT_TRUE(qorsim::set_flash_contents(GetParam().board, byte_offset(address), {0xF0, 0xAA}));
    const uint8_t wanted[] = {0x0F, 0x55};
    qor_flash_block_program(dev(), address, wanted, GetParam().unit_bytes, row_.flash_type);
    // A byte-wide chip programs the first byte and the host gives up on it, as it never reads
    // back; a word-wide one takes the whole word.
    std::vector<uint8_t> expected{0x00, GetParam().unit_bytes == 2 ? uint8_t{0x00} : uint8_t{0xAA}};
    EXPECT_EQ(chip(address, 2), expected);
}

TEST_P(FlashMethods, SegmentLoadStoresTheImageAndKeepsTheInformation) {
    int segment = row_.default_segment;
    QorPromData info{};
    std::snprintf(info.esn, sizeof info.esn, "AB123:0190001432:66:opt1:2:xc5vlx30t:");
    std::snprintf(info.osn, sizeof info.osn, "77");
    // The information is stored before the image, so that reading it back at the end shows that
    // the segment load carried it over.
    ASSERT_EQ(qor_flash_program_prominfo(dev(), GetParam().code, segment, &info), 0);

    std::vector<uint8_t> image = random_bytes(3000, 11);
    std::vector<uint32_t> progress;
    // Collects the progress values; it has no captures, so the vector is reached through arg.
    auto note = [](void *arg, uint32_t done, uint32_t) {
        static_cast<std::vector<uint32_t> *>(arg)->push_back(done);
    };
    ASSERT_EQ(qor_flash_program_segment(dev(), GetParam().code, segment, image.data(),
                                        static_cast<uint32_t>(image.size()), "board_3v-1.bit", note,
                                        &progress),
              0);
    uint32_t start = 0;
    ASSERT_EQ(qor_flash_segment_range(GetParam().code, segment, &start, nullptr), 0);
    // On SPI flash the image starts 1024 bytes after the start of the segment.
    if (row_.flash_type == QOR_FTYPE_SPI) start += 1024;
    EXPECT_EQ(chip(start, 3000), image);
    ASSERT_FALSE(progress.empty());
    // The progress count ends at twice the image's size: 2 x 3000 bytes.
    EXPECT_EQ(progress.back(), 6000u);

    QorPromData back{};
    qor_read_prom_data(dev(), GetParam().code, segment, &back);
    EXPECT_STREQ(back.id, "board_3v-1.bit");
    EXPECT_STREQ(back.esn, info.esn);
    EXPECT_STREQ(back.osn, "77");
    // The clock is taken from the third field of the esn string, the 66 between the colons.
    EXPECT_EQ(back.info.clock, 66);
}

TEST_P(ProgrammedInPlace, AStuckChipTimesOut) {
    qorsim::set_flash_stuck_busy(GetParam().board, true);
    int rc = qor_sector_erase(dev(), 1, row_.sector_size, row_.flash_type);
    // The fault is lifted before the result is judged. The time-out codes here are positive, while
    // a stuck SPI erase gives -1.
    qorsim::set_flash_stuck_busy(GetParam().board, false);
    if (row_.flash_type == QOR_FTYPE_F16)
        EXPECT_EQ(rc, 1201);
    else
        EXPECT_EQ(rc, 1);
}

INSTANTIATE_TEST_SUITE_P(EveryChip, FlashMethods, ::testing::ValuesIn(kPromBoards),
                         prom_board_name);

// Asks the library for each board's flash type, so a board added to kPromBoards joins these tests
// by itself unless its flash is SPI.
std::vector<PromBoard> boards_programmed_in_place() {
    std::vector<PromBoard> boards;
    for (const PromBoard &b : kPromBoards)
        if (qor_get_prominfo(b.code).flash_type != QOR_FTYPE_SPI) boards.push_back(b);
    return boards;
}

INSTANTIATE_TEST_SUITE_P(EveryChip, ProgrammedInPlace,
                         ::testing::ValuesIn(boards_programmed_in_place()), prom_board_name);

class FlashPorts : public VirtualBoardTest {};

// Detection by the status a port reports, for rows the chips of the table above do not reach.
TEST_F(FlashPorts, DetectionByReportedIds) {
    struct Case {
        const char *description;
        int code;
        uint32_t status;
    };
    // The two lowest status bits follow the straps, and the identification bits sit above them:
    // 0x25 is 9 << 2 | 1, and with prom_straps 0 it becomes 0x24. The two rows with status 0xFF00
    // differ only by what the chip itself reports, which leads to code 2 for one and to 0,
    // unknown, for the other.
    const Case cases[] = {
        {"board: fex\ndevice_id: 160\nprom: 20\n", 20, 0x0200 | 0x80 | 0x0C << 2 | 1},
        {"board: fex\ndevice_id: 162\nprom: 23\nprom_straps: 3\n", 23, 0x80 | 0x0C << 2 | 3},
        {"board: dax\ndevice_id: 52\nprom: 14\n", 14, 0x25},
        {"board: dax\ndevice_id: 52\nprom: 14\nprom_straps: 0\n", 14, 0x24},
        {"board: dax\ndevice_id: 52\nprom: 1\nprom_chip: 0x33 0x44\n", 0, 0xFF00},
        {"board: dax\ndevice_id: 52\nprom: 2\nprom_chip: 0x20 0xe3\n", 2, 0xFF00},
        {"board: dax\ndevice_id: 52\nprom: 12\n", 12, 0x15 << 2 | 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.description);
        use_boards(c.description);
        // "board: " is seven characters long, so index 7 is the first letter of the family. The
        // handle lives inside the loop and is gone before the next case replaces the boards.
        Handle dev(qor_open_device(c.description[7] == 'f' ? "fex" : "dax", 0, 0, 0));
        ASSERT_TRUE(dev);
        uint32_t status = 0;
        EXPECT_EQ(qor_flash_prom_detect(dev.get(), &status), c.code);
        EXPECT_EQ(status, c.status);
    }
}

// Every row detection can reach, on the board its port needs. Codes 3 and 8 report the same
// identification bits as the unknown code 0, which the search meets first.
TEST_F(FlashPorts, EveryReachableRowIsDetected) {
    for (int code = 1; code <= qor_get_max_promcode(); ++code) {
        SCOPED_TRACE(code);
        // F16 rows are tried on a fex board, the others on a dax board. Code 2 also needs chip
        // ids, as its status alone does not identify it.
        bool f16 = qor_get_prominfo(code).flash_type == QOR_FTYPE_F16;
        std::string description =
            std::string(f16 ? "board: fex\ndevice_id: 160\n" : "board: dax\ndevice_id: 52\n") +
            "prom: " + std::to_string(code) + "\n" + (code == 2 ? "prom_chip: 0x01 0x4f\n" : "");
        use_boards(description);
        Handle dev(qor_open_device(f16 ? "fex" : "dax", 0, 0, 0));
        ASSERT_TRUE(dev);
        int expected = code == 3 || code == 8 ? 0 : code;
        EXPECT_EQ(qor_flash_prom_detect(dev.get(), nullptr), expected);
    }
}

TEST_F(FlashPorts, BootJumperProtectsTheFirstSegmentAndTheFailureIsReported) {
    use_boards("board: dax\ndevice_id: 52\nprom: 10\nprom_straps: 0\n");
    Handle dev(qor_open_device("dax", 0, 0, 0));
    // Taken before the attempt, so that the refused load can be shown to have left the chip as it
    // was.
    std::vector<uint8_t> before = qorsim::flash_contents("dax0", 0, 64).value();
    std::vector<uint8_t> image = random_bytes(64, 3);
    EXPECT_EQ(
        qor_flash_program_segment(dev.get(), 10, 0, image.data(), 64, "x.bit", nullptr, nullptr),
        -1);
    EXPECT_EQ(qorsim::flash_contents("dax0", 0, 64).value(), before);
    // The other segments stay writable.
    EXPECT_EQ(
        qor_flash_program_segment(dev.get(), 10, 1, image.data(), 64, "x.bit", nullptr, nullptr),
        0);
}

TEST_F(FlashPorts, SpiProgramOfOneByteErasesItsWholeSector) {
    use_boards("board: dax\ndevice_id: 52\nprom: 9\n");
    Handle dev(qor_open_device("dax", 0, 0, 0));
    // Marks two neighbouring 64 KiB sectors. Address 0x12345 lies in the one from 0x10000 to
    // 0x1FFFF, so the zeros at 0x10000 must turn to 0xFF while those at 0x20000 stay.
    ASSERT_TRUE(qorsim::set_flash_contents("dax0", 0x10000, std::vector<uint8_t>(16, 0)));
    ASSERT_TRUE(qorsim::set_flash_contents("dax0", 0x20000, std::vector<uint8_t>(16, 0)));
    uint8_t byte = 0x5A;
    EXPECT_EQ(qor_flash_block_program(dev.get(), 0x12345, &byte, 1, QOR_FTYPE_SPI), 0);
    EXPECT_EQ(qorsim::flash_contents("dax0", 0x10000, 16).value(), std::vector<uint8_t>(16, 0xFF));
    EXPECT_EQ(qorsim::flash_contents("dax0", 0x12345, 1).value()[0], 0x5A);
    EXPECT_EQ(qorsim::flash_contents("dax0", 0x20000, 16).value(), std::vector<uint8_t>(16, 0));
}

TEST_F(FlashPorts, SpiFlashThatIsNotThereIsNotProgrammed) {
    use_boards("board: dax\ndevice_id: 52\nprom: 9\nprom_chip: 0x00\n");
    Handle dev(qor_open_device("dax", 0, 0, 0));
    // The byte to write is 0, so had it been programmed the chip would no longer read 0xFF.
    uint8_t byte = 0;
    EXPECT_EQ(qor_flash_block_program(dev.get(), 0x100, &byte, 1, QOR_FTYPE_SPI), -1);
    EXPECT_EQ(qorsim::flash_contents("dax0", 0x100, 1).value()[0], 0xFF);
}

TEST_F(FlashPorts, F16BufferProgramAcrossPagesRoundTrips) {
    use_boards("board: fex\ndevice_id: 160\nprom: 17\n");
    Handle dev(qor_open_device("fex", 0, 0, 0));
    std::vector<uint8_t> data = random_bytes(600, 5);
    // 600 bytes are 300 words, so the write runs from word 0xF0 to 0x21B and crosses both 0x100
    // and 0x200. In the simulator's bytes the start is 2 x 0xF0 = 0x1E0.
    ASSERT_EQ(qor_flash_block_program(dev.get(), 0xF0, data.data(), 600, QOR_FTYPE_F16), 0);
    EXPECT_EQ(qorsim::flash_contents("fex0", 0x1E0, 600).value(), data);
}

TEST_F(FlashPorts, ReadsOutsideThePromAreRefused) {
    use_boards("board: dax\ndevice_id: 52\nprom: 10\n");
    Handle dev(qor_open_device("dax", 0, 0, 0));
    std::vector<uint8_t> buf(16);
    // 0x7FFFF8 + 16 passes the end at 0x800000 by 8, while 0x7FFFF0 + 16 just reaches it and is
    // allowed. In the second call the sum wraps round to 0x10 in 32 bits, so a plain comparison of
    // the end would accept it.
    EXPECT_EQ(qor_flash_read_range(dev.get(), 10, 0x7FFFF8, buf.data(), 16), -1);
    EXPECT_EQ(qor_flash_read_range(dev.get(), 10, 0xFFFFFFF0u, buf.data(), 32), -1);
    EXPECT_EQ(qor_flash_read_range(dev.get(), 10, 0x7FFFF0, buf.data(), 16), 0);
    EXPECT_EQ(qor_flash_read_range(dev.get(), 8, 0, buf.data(), 16), -1);
}

TEST_F(FlashPorts, SegmentLoadRefusesBadFiles) {
    use_boards("board: dax\ndevice_id: 52\nprom: 10\n");
    Handle dev(qor_open_device("dax", 0, 0, 0));
    // Segment 3 starts at 0x600000. Its first bytes are compared again after all the refusals,
    // since none of them may change the chip.
    std::vector<uint8_t> before = qorsim::flash_contents("dax0", 0x600000, 64).value();
    EXPECT_EQ(qor_flash_load_file(dev.get(), 10, 3, path("missing.bit").c_str(), nullptr, nullptr),
              -1);
    FILE *f = std::fopen(path("empty.bit").c_str(), "wb");
    // Closed without a write, the file exists with length zero, a different case from the missing
    // one.
    std::fclose(f);
    EXPECT_EQ(qor_flash_load_file(dev.get(), 10, 3, path("empty.bit").c_str(), nullptr, nullptr),
              -1);
    uint32_t capacity = qor_flash_segment_capacity(10, 3);
    // One byte more than the segment can hold, the smallest image that must be refused.
    std::vector<uint8_t> big(capacity + 1, 0x11);
    EXPECT_EQ(qor_flash_program_segment(dev.get(), 10, 3, big.data(), capacity + 1, nullptr,
                                        nullptr, nullptr),
              -1);
    // The image is small enough here; it is the segment number, one past the last, that is
    // refused.
    EXPECT_EQ(
        qor_flash_program_segment(dev.get(), 10, 4, big.data(), 16, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(qorsim::flash_contents("dax0", 0x600000, 64).value(), before);
}

TEST_F(FlashPorts, AStuckSpiEraseSpinsOutWithMinusOne) {
    // The fault is part of the description, so the chip is stuck from the start.
    use_boards("board: dax\ndevice_id: 52\nprom: 9\nprom_fault: stuck_busy\n");
    Handle dev(qor_open_device("dax", 0, 0, 0));
    EXPECT_EQ(qor_sector_erase(dev.get(), 1, 65536, QOR_FTYPE_SPI), -1);
}

} // namespace

namespace {

// For tests that change the verbosity. The level belongs to the default message handle, which
// outlives a test, so it is saved before and restored after each one; otherwise later tests would
// print more or less than they expect.
class FlashReports : public VirtualBoardTest {
  protected:
    void SetUp() override {
        VirtualBoardTest::SetUp();
        saved_ = qor_msg_get_level(qor_msg_default_handle());
    }
    void TearDown() override {
        qor_msg_set_level(qor_msg_default_handle(), saved_);
        VirtualBoardTest::TearDown();
    }
    uint32_t saved_ = 0;
};

TEST_F(FlashReports, SpiVerifyCountsTheBytesThatDiffer) {
    use_boards("board: dax\ndevice_id: 52\nprom: 9\n");
    Handle dev(qor_open_device("dax", 0, 0, 0));
    std::vector<uint8_t> data = random_bytes(40, 9);
    qor_set_verbosity(0);
    {
        // Silenced, the programmer still prints its dot at every 10000th data byte.
        CaptureStream dots(stdout);
        ASSERT_EQ(qor_flash_block_program(dev.get(), 0x300, data.data(), 40, QOR_FTYPE_SPI), 0);
        // Byte 0 counts as a multiple of 10000, so even 40 bytes give exactly one dot.
        EXPECT_EQ(dots.finish(), ".");
    }
    EXPECT_EQ(qor_flash_verify(dev.get(), 0x300, data.data(), 40, QOR_FTYPE_SPI), 0);
    // Inverting a byte makes sure that it differs whatever the random data holds. The cast is
    // needed because ~ works on an int and would set the higher bits too.
    ASSERT_TRUE(qorsim::set_flash_contents("dax0", 0x305, {static_cast<uint8_t>(~data[5])}));
    ASSERT_TRUE(qorsim::set_flash_contents("dax0", 0x310, {static_cast<uint8_t>(~data[16])}));
    qor_msg_set_level(qor_msg_default_handle(), saved_); // verbosity 1
    CaptureStream out(stdout);
    // The result is the number of differing bytes: offsets 5 and 16 were changed, so 2, where the
    // untouched data gave 0.
    EXPECT_EQ(qor_flash_verify(dev.get(), 0x300, data.data(), 40, QOR_FTYPE_SPI), 2);
    std::string text = out.finish();
    char line[64];
    std::snprintf(line, sizeof line, "Error at 0x305: wrote:%02x, read:%02x\n", data[5],
                  static_cast<uint8_t>(~data[5]));
    EXPECT_NE(text.find(line), std::string::npos) << text;
    EXPECT_NE(text.find("    Saw 2 errors\n"), std::string::npos) << text;
}

TEST_F(FlashReports, OtherTypesCannotBeVerifiedThisWay) {
    use_boards("board: dax\ndevice_id: 52\nprom: 10\n");
    Handle dev(qor_open_device("dax", 0, 0, 0));
    uint8_t byte = 0;
    qor_set_verbosity(2);
    CaptureStream out(stdout);
    // -1 stands apart from a count of differences, which cannot be negative.
    EXPECT_EQ(qor_flash_verify(dev.get(), 0, &byte, 1, QOR_FTYPE_BT2), -1);
    EXPECT_EQ(out.finish(),
              "Oops! Can't verify type 4 xilinx with qor_flash_verify (promtool internal)\n");
}

TEST_F(FlashReports, Print16ShowsFifteenBytesAtVerbosityThree) {
    use_boards("board: fex\ndevice_id: 160\nprom: 17\n");
    Handle dev(qor_open_device("fex", 0, 0, 0));
    std::vector<uint8_t> bytes(16);
    for (int i = 0; i < 16; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    ASSERT_TRUE(qorsim::set_flash_contents("fex0", 0x200, bytes));
    // Level 2 is the highest that must stay silent; the same call prints at level 3.
    qor_set_verbosity(2);
    {
        CaptureStream quiet(stdout);
        // Word address 0x100 is the simulator's byte 0x200, where the bytes were stored.
        qor_flash_print16(dev.get(), 0x100, QOR_FTYPE_F16);
        EXPECT_EQ(quiet.finish(), "");
    }
    qor_set_verbosity(3);
    CaptureStream out(stdout);
    qor_flash_print16(dev.get(), 0x100, QOR_FTYPE_F16);
    EXPECT_EQ(out.finish(), "00000100  01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f\n");
}

TEST_F(FlashReports, DetectionTellsHowItFoundThePromAtVerbosityThree) {
    use_boards("board: dax\ndevice_id: 52\nprom: 14\n");
    Handle dev(qor_open_device("dax", 0, 0, 0));
    qor_set_verbosity(3);
    CaptureStream out(stdout);
    // The status pointer may be null when only the code is wanted. The printed status 25 is
    // hexadecimal, and shifted right by two it gives the id bits 9.
    EXPECT_EQ(qor_flash_prom_detect(dev.get(), nullptr), 14);
    EXPECT_EQ(out.finish(), "qor_flash_prom_detect\n"
                            "  FLASHROM command BT_A0 can be set board has boot controller\n"
                            "\t\tqor_flash_prom_detect (BT): stat 25 id bits 9, finding prom...\n");
}

} // namespace
