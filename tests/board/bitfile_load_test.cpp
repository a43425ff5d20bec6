// Loading the interface FPGA on the virtual board, checked by what the board's configuration
// port recorded: the stream it took is the chosen file's data after its header, refusals move
// the loader on to the next candidate, the driver records the file loaded, and a
// configuration kept in the PROM reaches the FPGA bit-reversed.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "libqor.h"
#include "sim/qorsim.h"
#include "support/bitfile_builder.h"
#include "support/message_log.h"
#include "support/virtual_board.h"

namespace {

namespace fs = std::filesystem;

// A device id 0x4A board (one FPGA part, xc2s400e; family directory "clsim", so its part
// directories are <base>/clsim/xc2s400e and <base>/bitfiles/clsim/xc2s400e), with the port
// policy a test adds.
const std::string kBoard = "board: dax\ndevice_id: 0x4A\n";
// put() places these bytes in streams meant for the board's part, and the signature policy test
// spells the same six bytes in hexadecimal, so the two must change together.
const std::vector<uint8_t> kPartMarker = {0xAA, 0x99, 0x55, 0x66, 0x02, 0x40};

// The virtual port records a hash of the stream it took, so tests compare hashes made by the same
// function instead of the bytes.
uint64_t hash_of(const std::vector<uint8_t> &v) {
    return qorsim::fpga_stream_hash(v.data(), v.size());
}

class Bitload : public VirtualBoardTest {
  protected:
    // DAXHOME is pointed at the test's own directory, and base_ is where the loader then looks
    // when it is given no base directory. home_ is a member so that the setting outlasts this
    // function and covers the test body.
    void SetUp() override {
        VirtualBoardTest::SetUp();
        home_ = std::make_unique<ScopedEnv>("DAXHOME", path("home").c_str());
        base_ = path("home") + "/camera_config";
    }
    // The board description, with any policy lines the test adds, must be in place before the
    // device is opened.
    void open_board(const std::string &extra = "") {
        use_boards(kBoard + extra);
        dev_.reset(qor_open_device("dax", 0, 0, 0));
        ASSERT_TRUE(dev_);
    }
    // A bitfile under the default base whose stream carries the board part's marker or not.
    std::vector<uint8_t> put(const std::string &relative, unsigned seed, bool for_the_part = true) {
        BitfileContent content;
        content.part = "2s400eft256";
        // The seed changes both the length and the contents, so files put with different seeds
        // have different streams and the recorded hash tells which one was loaded.
        content.data =
            config_stream(2000 + seed, seed, for_the_part ? kPartMarker : std::vector<uint8_t>{});
        write_bitfile(base_ + "/" + relative, build_bitfile(content));
        return content.data;
    }
    qorsim::FpgaLoadRecord port() { return qorsim::fpga_port("dax0").value(); }
    std::string bitpath() {
        // The buffer starts as zeros, so a record that is empty or not written reads as an empty
        // string.
        char p[128] = {};
        qor_get_bitpath(dev_.get(), p, sizeof p);
        return p;
    }
    QorDev *dev() { return dev_.get(); }

    std::unique_ptr<ScopedEnv> home_;
    std::string base_;
    Handle dev_;
};

// The name is given without its extension, which the loader adds. The file lies in the last
// directory searched, yet attempts is 1: places without the file do not reach the board. The
// length is that of the data, 2001 bytes for seed 1, and the driver's record holds the name
// without its directory.
TEST_F(Bitload, TheBoardGetsTheFilesDataAfterItsHeader) {
    open_board();
    std::vector<uint8_t> data = put("bitfiles/clsim/xc2s400e/mycam.bit", 1);
    MessageLog log;
    ASSERT_EQ(qor_bitload(dev(), nullptr, "mycam", 0, 0), 0);
    qorsim::FpgaLoadRecord r = port();
    EXPECT_EQ(r.loads, 1u);
    EXPECT_EQ(r.attempts, 1u);
    EXPECT_EQ(r.length, data.size());
    EXPECT_EQ(r.hash, hash_of(data));
    EXPECT_EQ(r.mode, 0u);
    EXPECT_EQ(r.load_mode, 0u);
    EXPECT_EQ(bitpath(), "mycam.bit");
    EXPECT_STREQ(dev()->bfd.bitfile_name, "mycam.bit");
    EXPECT_EQ(log.text(QOR_MSG_APP_WARN),
              "Loaded: mycam.bit top.ncd 2s400eft256 2006/01/02 12:00:00\n");
    EXPECT_EQ(log.text(QOR_MSG_LIB_INFO),
              "Tried " + base_ + "/bitfiles/clsim/xc2s400e/mycam.bit result = success\n");
}

TEST_F(Bitload, AGivenBaseDirectoryIsSearchedInstead) {
    open_board();
    // This file under the default base would be found first if that base were still searched, and
    // its hash would give it away.
    put("mycam.bit", 1);
    std::string other = path("other");
    BitfileContent content;
    content.data = config_stream(500, 9);
    write_bitfile(other + "/clsim/xc2s400e/mycam.bit", build_bitfile(content));
    ASSERT_EQ(qor_bitload(dev(), other.c_str(), "mycam.bit", 0, 0), 0);
    EXPECT_EQ(port().hash, hash_of(content.data));
}

// The base directory itself is searched before the family and part directory below it, so the one
// refusal falls on the first file and the second is loaded. Attempts count both, loads only the
// one accepted.
TEST_F(Bitload, ARefusedStreamMovesOnToTheNextCandidate) {
    open_board("fpga_policy: refuse_first 1\n");
    put("mycam.bit", 1);
    std::vector<uint8_t> second = put("clsim/xc2s400e/mycam.bit", 2);
    MessageLog log;
    ASSERT_EQ(qor_bitload(dev(), nullptr, "mycam", 0, 0), 0);
    EXPECT_EQ(port().attempts, 2u);
    EXPECT_EQ(port().loads, 1u);
    EXPECT_EQ(port().hash, hash_of(second));
    EXPECT_EQ(log.text(QOR_MSG_LIB_INFO), "Tried " + base_ + "/mycam.bit result = failure\nTried " +
                                              base_ +
                                              "/clsim/xc2s400e/mycam.bit result = success\n");
    EXPECT_EQ(bitpath(), "mycam.bit");
}

// Neither of the first two files carries the marker, so the board refuses them. The third, under
// bitfiles/clsim/xc2s400e, comes last in the search order and is accepted on the third attempt.
TEST_F(Bitload, AStreamForAnotherPartIsRefusedAndTheRightOneFound) {
    std::string marker = "aa99556602"
                         "40";
    open_board("fpga_policy: signature " + marker + "\n");
    put("mycam.bit", 1, false);
    put("clsim/xc2s400e/mycam.bit", 2, false);
    std::vector<uint8_t> right = put("bitfiles/clsim/xc2s400e/mycam.bit", 3);
    ASSERT_EQ(qor_bitload(dev(), nullptr, "mycam", 0, 0), 0);
    EXPECT_EQ(port().attempts, 3u);
    EXPECT_EQ(port().hash, hash_of(right));
}

// When the board has refused the streams the caller gets its status and not the -1 that means
// nothing could be tried.
TEST_F(Bitload, EveryCandidateRefusedFailsWithTheBoardsStatus) {
    open_board("fpga_policy: refuse_all\n");
    put("mycam.bit", 1);
    put("clsim/xc2s400e/mycam.bit", 2);
    // A name is recorded beforehand so that the empty one at the end proves the failed load
    // cleared it.
    ASSERT_EQ(qor_set_bitpath(dev(), "/old/previous.bit"), 0);
    // The log is limited to the default level here because the advice to run with -v is given only
    // while the verbosity is low.
    MessageLog log(QOR_MSG_DEFAULT_LEVEL);
    EXPECT_EQ(qor_bitload(dev(), nullptr, "mycam", 0, 0), QOR_FPGA_REFUSED);
    EXPECT_EQ(port().attempts, 2u);
    EXPECT_EQ(port().loads, 0u);
    EXPECT_EQ(log.text(QOR_MSG_APP_ERROR),
              "bitload(name=mycam.bit ) failed\n (run with -v to look for the cause of the "
              "failure)\n");
    EXPECT_EQ(bitpath(), "") << "the FPGA no longer holds the old design";
}

TEST_F(Bitload, NoCandidateFailsWithoutLoading) {
    open_board();
    MessageLog log;
    EXPECT_EQ(qor_bitload(dev(), nullptr, "absent", 0, 0), -1);
    EXPECT_EQ(port().attempts, 0u);
    // At high verbosity the advice to raise it is left out.
    EXPECT_EQ(log.text(QOR_MSG_APP_ERROR), "bitload(name=absent.bit ) failed\n\n");
}

// Id 52 is 0x34, for which no FPGA part is known. The search gives up before it reaches the board,
// even though a file of the right name lies in the base directory.
TEST_F(Bitload, ABoardWithoutKnownPartsLoadsNothing) {
    use_boards("board: dax\ndevice_id: 52\n");
    dev_.reset(qor_open_device("dax", 0, 0, 0));
    ASSERT_TRUE(dev_);
    put("mycam.bit", 1);
    MessageLog log;
    EXPECT_EQ(qor_bitload(dev(), nullptr, "mycam", 0, 0), -1);
    EXPECT_EQ(port().attempts, 0u);
    EXPECT_NE(log.text(QOR_MSG_ANY_ERROR).find("1: Unable to determine FPGA for id 0x34\n"),
              std::string::npos);
}

// The file is there, but the flag keeps the loader from looking for it, so the result is the same
// as for a missing file.
TEST_F(Bitload, WithoutAFileSystemNothingIsFound) {
    open_board();
    put("mycam.bit", 1);
    MessageLog log;
    EXPECT_EQ(qor_bitload(dev(), nullptr, "mycam", QOR_BITLOAD_NOFS, 0), -1);
    EXPECT_EQ(port().attempts, 0u);
    EXPECT_EQ(log.text(QOR_MSG_ANY_ERROR), "No matching bitfiles found\n");
}

TEST_F(Bitload, FlagsReachTheBoard) {
    open_board();
    put("mycam.bit", 1);
    ASSERT_EQ(qor_bitload(dev(), nullptr, "mycam", QOR_BITLOAD_LOAD_MODE | QOR_BITLOAD_MODE, 0), 0);
    EXPECT_EQ(port().load_mode, 1u);
    EXPECT_EQ(port().mode, 1u);
}

TEST_F(Bitload, ACompressedFileIsLoaded) {
    open_board();
    std::vector<uint8_t> data = put("mycam.bit", 4);
    // gzip replaces mycam.bit with mycam.bit.gz, so only the compressed file is left for the same
    // request to find. The hash expected is that of the uncompressed data.
    ASSERT_EQ(std::system(("gzip -n '" + base_ + "/mycam.bit'").c_str()), 0);
    ASSERT_EQ(qor_bitload(dev(), nullptr, "mycam", 0, 0), 0);
    EXPECT_EQ(port().hash, hash_of(data));
}

// The port reports the new id as soon as the design is loaded. The first handle stays open while a
// second one is opened, and that one sees both the new id and the recorded file name.
TEST_F(Bitload, ALoadedDesignCanMakeTheBoardAnotherModel) {
    open_board("fpga_personality: 0x4C\n");
    put("mycam.bit", 1);
    EXPECT_EQ(port().device_id, 0x4Au);
    ASSERT_EQ(qor_bitload(dev(), nullptr, "mycam", 0, 0), 0);
    EXPECT_EQ(port().device_id, 0x4Cu);
    Handle later(qor_open_device("dax", 0, 0, 0));
    ASSERT_TRUE(later);
    EXPECT_EQ(later->devid, 0x4Cu);
    char p[128] = {};
    qor_get_bitpath(later.get(), p, sizeof p);
    EXPECT_STREQ(p, "mycam.bit") << "the driver keeps the record for later opens";
}

TEST_F(Bitload, TheProgramFlashRequestReportsTheBoardsVerdict) {
    open_board("fpga_policy: refuse_first 1\n");
    std::vector<uint8_t> s = config_stream(100, 5);
    EXPECT_EQ(qor_program_flash(dev(), s.data(), 100, 0), QOR_FPGA_REFUSED);
    EXPECT_EQ(qor_program_flash(dev(), s.data(), 100, 0), 0);
    // A null buffer is refused before it reaches the board, which is why the count below stays at
    // 2 and the hash is still that of the accepted stream.
    EXPECT_EQ(qor_program_flash(dev(), nullptr, 100, 0), -1);
    EXPECT_EQ(port().attempts, 2u);
    EXPECT_EQ(port().hash, hash_of(s));
}

// A board with a second-generation boot controller and an S29GL064N PROM.
class BitloadFromProm : public VirtualBoardTest {
  protected:
    void open_board(const std::string &extra = "") {
        use_boards("board: dax\ndevice_id: 52\nprom: 10\n" + extra);
        dev_.reset(qor_open_device("dax", 0, 0, 0));
        ASSERT_TRUE(dev_);
    }
    // Returns what it stored, so a test can work out the stream it expects from the same bytes.
    std::vector<uint8_t> store(uint32_t at, size_t n, unsigned seed) {
        std::vector<uint8_t> bytes = config_stream(n, seed);
        EXPECT_TRUE(qorsim::set_flash_contents("dax0", at, bytes));
        return bytes;
    }
    // Takes its argument by value and reverses the bits within each byte, 0x01 becoming 0x80; the
    // order of the bytes does not change.
    static std::vector<uint8_t> reversed(std::vector<uint8_t> v) {
        for (uint8_t &b : v)
            b = static_cast<uint8_t>(qor_flipbits(b));
        return v;
    }
    Handle dev_;
};

// The two ranges do not touch in the PROM but must arrive as one stream, the first followed
// directly by the second: 700 + 300 = 1000 bytes. The flags are 0, yet the port records mode 1 for
// a load from the PROM.
TEST_F(BitloadFromProm, StreamsBothRangesBitReversed) {
    open_board();
    std::vector<uint8_t> first = store(0x10000, 700, 1);
    std::vector<uint8_t> second = store(0x30000, 300, 2);
    ASSERT_EQ(qor_bitload_from_prom(dev_.get(), 0x10000, 700, 0x30000, 300, 0), 0);
    std::vector<uint8_t> expected = reversed(first);
    std::vector<uint8_t> tail = reversed(second);
    expected.insert(expected.end(), tail.begin(), tail.end());
    qorsim::FpgaLoadRecord r = qorsim::fpga_port("dax0").value();
    EXPECT_EQ(r.length, 1000u);
    EXPECT_EQ(r.mode, 1u);
    EXPECT_EQ(r.hash, hash_of(expected));
}

TEST_F(BitloadFromProm, ARefusalIsReportedNotHidden) {
    open_board("fpga_policy: refuse_all\n");
    store(0x10000, 64, 1);
    MessageLog log;
    // A second range of length 0 is allowed and means that only the first is streamed.
    EXPECT_EQ(qor_bitload_from_prom(dev_.get(), 0x10000, 64, 0, 0, 0), QOR_FPGA_REFUSED);
    EXPECT_NE(log.text(QOR_MSG_ANY_ERROR).find("the board refused the configuration (status 22)"),
              std::string::npos);
}

// The four numbers go to the call in this order: start and length of the first range, then start
// and length of the second.
struct BadRange {
    const char *label;
    uint32_t a;
    int l;
    uint32_t b;
    int m;
};

TEST_F(BitloadFromProm, RangesOutsideThePromAreRefusedBeforeLoading) {
    open_board();
    // The PROM ends at 0x800000. The first case runs from 0x7FFF00 to 0x800100, 0x100 bytes too
    // far, and the second begins exactly at the end. In the last, the two lengths add up to
    // 0xFFFFFFFE, which does not fit a signed 32-bit int, so the total must not be formed in one.
    const BadRange cases[] = {{"past_the_end", 0x7FFF00, 0x200, 0, 0},
                              {"second_past_the_end", 0, 16, 0x800000, 16},
                              {"negative_length", 0, -5, 0, 0},
                              {"nothing", 0, 0, 0, 0},
                              {"larger_than_any_prom", 0, 0x7FFFFFFF, 0, 0x7FFFFFFF}};
    for (const BadRange &c : cases) {
        MessageLog log;
        EXPECT_EQ(qor_bitload_from_prom(dev_.get(), c.a, c.l, c.b, c.m, 0), -1) << c.label;
        EXPECT_NE(log.text(QOR_MSG_ANY_ERROR), "") << c.label;
    }
    // Checked once after the loop: the count would show an attempt made by any of the cases.
    EXPECT_EQ(qorsim::fpga_port("dax0").value().attempts, 0u);
}

TEST_F(BitloadFromProm, ABoardWithoutPromLoadsNothing) {
    use_boards("board: dax\ndevice_id: 52\n");
    dev_.reset(qor_open_device("dax", 0, 0, 0));
    ASSERT_TRUE(dev_);
    MessageLog log;
    EXPECT_EQ(qor_bitload_from_prom(dev_.get(), 0, 16, 0, 0, 0), -1);
    EXPECT_EQ(log.text(QOR_MSG_ANY_ERROR), "qor_bitload_from_prom: no PROM found\n");
    EXPECT_EQ(qorsim::fpga_port("dax0").value().attempts, 0u);
}

} // namespace
