// Board identity: model names, versions, the FPGA file records kept by the driver, the
// per-unit cache file and the parts file.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <set>
#include <string>

#include "abi/driver_abi.h"
#include "libqor.h"
#include "sim/qorsim.h"
#include "support/board_access.h"
#include "support/capture.h"
#include "support/virtual_board.h"

namespace {

// Checks how boards are named and how the paths of their FPGA files are stored and found again.
// The fixture opens channel 1 of a simulated unit, and its tests compare the places a path can
// live: the driver's slot for the channel, the bfd names in the handle, and a cache file in the
// working directory shared by the unit's channels. A setter updates several of these at once, so
// the tests read each one back separately. The parts file tests instead write a small file and
// search it by part number.
class BoardIdentityTest : public VirtualBoardTest {
  protected:
    // This has to return void, because ASSERT_TRUE can only be used in a void function.
    void open_board() {
        dev_.reset(qor_open_channel("dax", 0, 1));
        ASSERT_TRUE(dev_);
    }
    QorDev *dev() { return dev_.get(); }
    Handle dev_;
};

TEST(ModelNames, EveryListedIdHasItsOwnPlainName) {
    const uint32_t listed[] = {0,   1,   16,  17,  18,  19,  20,  21,  22,  32,  33,  34,  35,
                               36,  37,  38,  39,  48,  52,  56,  57,  58,  59,  64,  65,  68,
                               69,  70,  71,  72,  73,  74,  76,  78,  80,  81,  128, 129, 144,
                               145, 146, 147, 150, 151, 152, 154, 155, 156, 159, 160, 161, 162};
    std::set<std::string> names;
    for (uint32_t id : listed) {
        std::string name = qor_idstr(id);
        EXPECT_NE(name, "unknown") << id;
        // The cast is needed because isupper is undefined for negative char values.
        for (char c : name)
            EXPECT_FALSE(std::isupper(static_cast<unsigned char>(c))) << name;
        names.insert(name);
    }
    // The set drops duplicates, so the sizes agree only if every name is different.
    EXPECT_EQ(names.size(), std::size(listed)) << "no two boards share a name";
    EXPECT_STREQ(qor_idstr(128), "dummy");
    // 15 and 23 sit just outside the run from 16 to 22. 157 has no name although the family lookup
    // knows it.
    for (uint32_t id : {2u, 15u, 23u, 53u, 130u, 153u, 157u, 163u, 0xFFFFFFFFu})
        EXPECT_STREQ(qor_idstr(id), "unknown") << id;
}

// Boards built with the larger PROM (type 14) carry names of their own; every other pairing
// is the plain model name.
TEST(ModelNames, PromTypeNamesTheSecondBuildOfThreeBoards) {
    for (uint32_t id : {145u, 147u, 155u}) {
        std::string second = qor_idstring(id, 14);
        EXPECT_NE(second, qor_idstr(id)) << id;
        EXPECT_NE(second, "unknown") << id;
        EXPECT_STREQ(qor_idstring(id, 3), qor_idstr(id)) << id;
    }
    EXPECT_STREQ(qor_idstring(52, 14), qor_idstr(52));
    // The PROM type cannot give a name to an id that has none.
    EXPECT_STREQ(qor_idstring(7, 14), "unknown");
}

TEST(Versions, LibraryVersionAndBuild) {
    EXPECT_EQ(qor_get_version_number(), 0x05040105u);
    char buf[64];
    EXPECT_EQ(qor_get_library_version(nullptr, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "5.4.1.5");
    EXPECT_EQ(qor_get_library_version(nullptr, buf, 4), 0);
    EXPECT_STREQ(buf, "5.4") << "size - 1 characters";
    EXPECT_EQ(qor_get_library_buildid(nullptr, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "0001 Aug  5 2013 10:32:05");
}

TEST(BitHelpers, FlipbitsReversesTheLowByte) {
    // Bits above the low byte are dropped: 0x1F0 is treated as 0xF0 and gives 0x0F. 0x12 is
    // 00010010, which reversed is 01001000, or 0x48.
    struct {
        uint32_t in, out;
    } cases[] = {{0x01, 0x80}, {0x1F0, 0x0F}, {0x00, 0x00},
                 {0xFF, 0xFF}, {0xA5, 0xA5},  {0x12, 0x48}};
    for (const auto &c : cases)
        EXPECT_EQ(qor_flipbits(c.in), c.out) << std::hex << c.in;
    EXPECT_EQ(qor_little_endian(), 1);
}

TEST_F(BoardIdentityTest, DriverVersionAndBuild) {
    open_board();
    char buf[128];
    EXPECT_EQ(qor_get_driver_version(dev(), buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "5.4.1.5");
    // The check passes because driver and library both report 5.4.1.5.
    EXPECT_EQ(qor_check_version(dev()), 1);
    // A size of 7 leaves room for six characters and the terminator.
    EXPECT_EQ(qor_get_driver_buildid(dev(), buf, 7), 0);
    EXPECT_STREQ(buf, "qorsim");

    // The buffer still holds text from the call before, so the empty string shows that a failed
    // query clears it. The version check then answers 0 instead of passing the error on.
    qorsim::inject_fault({.code = 142, .status = qor::abi::kStatusIo});
    EXPECT_EQ(qor_get_driver_version(dev(), buf, sizeof buf), qor::abi::kStatusIo);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(qor_check_version(dev()), 0);

    // On the dummy board the query succeeds but yields an empty version, so a status of 0 alone
    // does not mean a version was read.
    Handle dummy(qor_open("dmy", 0));
    EXPECT_EQ(qor_get_driver_version(dummy.get(), buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(qor_check_version(dummy.get()), 0);
}

TEST_F(BoardIdentityTest, InterfaceBitfilePathIsKeptPerChannelAndRemembered) {
    open_board();
    EXPECT_EQ(qor_get_last_bitpath(dev()), nullptr) << "nothing remembered yet";
    // One call feeds three places: the driver's slot and the cache file get the full path, the
    // handle only the bare file name.
    EXPECT_EQ(qor_set_bitpath(dev(), "/opt/dax/camera/cl_3ch.bit"), 0);
    EXPECT_STREQ(dev()->bfd.bitfile_name, "cl_3ch.bit");
    char buf[128];
    qor_get_bitpath(dev(), buf, sizeof buf);
    EXPECT_STREQ(buf, "/opt/dax/camera/cl_3ch.bit");
    qor_get_bitname(dev(), buf, sizeof buf);
    EXPECT_STREQ(buf, "cl_3ch.bit");
    EXPECT_EQ(read_file(".interface_bitfile.0"), "/opt/dax/camera/cl_3ch.bit");
    EXPECT_STREQ(qor_get_last_bitpath(dev()), "/opt/dax/camera/cl_3ch.bit");

    Handle channel0(qor_open("dax", 0));
    qor_get_bitpath(channel0.get(), buf, sizeof buf);
    EXPECT_STREQ(buf, "") << "another channel has its own slot";
    EXPECT_STREQ(qor_get_last_bitpath(channel0.get()), "/opt/dax/camera/cl_3ch.bit")
        << "the file is the unit's";

    // A backslash also counts as a separator when the name is cut from the path.
    qor_set_bitpath(dev(), "C:\\bits\\win.bit");
    qor_get_bitname(dev(), buf, sizeof buf);
    EXPECT_STREQ(buf, "win.bit");
    // This path has 205 characters, too many for the driver's slot but not for the file.
    std::string long_path = "/" + std::string(200, 'p') + ".bit";
    qor_set_bitpath(dev(), long_path.c_str());
    qor_get_bitpath(dev(), buf, sizeof buf);
    EXPECT_EQ(std::string(buf), long_path.substr(0, 127)) << "the driver's slot holds 127";
    EXPECT_EQ(read_file(".interface_bitfile.0"), long_path) << "the file holds it all";
}

TEST_F(BoardIdentityTest, TheCacheFileIsBestEffortAndCut) {
    open_board();
    // The unnamed stream is closed at the end of the statement, so the text is on disk before it
    // is read. The second line must not show up in the result.
    std::ofstream(".interface_bitfile.0") << std::string(300, 'x') << "\nsecond line";
    std::string line = qor_get_last_bitpath(dev());
    EXPECT_EQ(line, std::string(255, 'x')) << "cut at the 256-character buffer";

    ASSERT_EQ(unlink(".interface_bitfile.0"), 0);
    // A directory under the cache file's name makes opening it for writing fail, whatever rights
    // the test runs with.
    ASSERT_EQ(mkdir(".interface_bitfile.0", 0700), 0);
    EXPECT_EQ(qor_set_bitpath(dev(), "/a/b.bit"), 0) << "a file that cannot be written is ignored";
    EXPECT_STREQ(dev()->bfd.bitfile_name, "b.bit");
    // Frees the name for the link created next.
    ASSERT_EQ(rmdir(".interface_bitfile.0"), 0);

    std::ofstream("elsewhere") << "keep";
    ASSERT_EQ(symlink("elsewhere", ".interface_bitfile.0"), 0);
    qor_set_last_bitpath(dev(), "/c/d.bit");
    EXPECT_EQ(read_file("elsewhere"), "keep") << "a planted link is not followed";
}

TEST_F(BoardIdentityTest, MezzanineNamesSplitAndReplace) {
    open_board();
    char buf[128];
    // The directory is dropped and the bar separates the names for mezzanine channels 0 and 1.
    EXPECT_EQ(qor_set_mezz_bitpath(dev(), "/x/abc|def"), 0);
    qor_get_mezz_bitpath(dev(), buf, sizeof buf);
    EXPECT_STREQ(buf, "abc|def");
    qor_get_mezz_chan_bitpath(dev(), buf, sizeof buf, 0);
    EXPECT_STREQ(buf, "abc");
    qor_get_mezz_chan_bitpath(dev(), buf, sizeof buf, 1);
    EXPECT_STREQ(buf, "def");

    // Replacing one half keeps the other, and the handle's two names must follow the joined
    // string.
    EXPECT_EQ(qor_set_mezz_chan_bitpath(dev(), "/x/y/new.bit", 1), 0);
    qor_get_mezz_bitpath(dev(), buf, sizeof buf);
    EXPECT_STREQ(buf, "abc|new.bit");
    EXPECT_STREQ(dev()->bfd.mezz_name0, "abc");
    EXPECT_STREQ(dev()->bfd.mezz_name1, "new.bit");

    // Without a bar the whole string belongs to channel 0 and channel 1 is empty.
    qor_set_mezz_bitpath(dev(), "only.bit");
    qor_get_mezz_chan_bitpath(dev(), buf, sizeof buf, 0);
    EXPECT_STREQ(buf, "only.bit");
    qor_get_mezz_chan_bitpath(dev(), buf, sizeof buf, 1);
    EXPECT_STREQ(buf, "");
    // Setting a single half always writes the bar, even when the other half is empty, so the
    // halves stay distinguishable.
    qor_set_mezz_chan_bitpath(dev(), "\\w\\first.bit", 0);
    qor_get_mezz_bitpath(dev(), buf, sizeof buf);
    EXPECT_STREQ(buf, "first.bit|");
    qor_set_mezz_chan_bitpath(dev(), "", 0);
    qor_get_mezz_bitpath(dev(), buf, sizeof buf);
    EXPECT_STREQ(buf, "|");
    EXPECT_STREQ(dev()->bfd.mezz_name0, "");
}

class PartsFileTest : public VirtualBoardTest {
  protected:
    std::string find(const char *part, int *found) {
        // The preset text lets a test tell a name that was never written from one that was
        // emptied.
        char name[128] = "untouched";
        *found = qor_find_xpn(part, name);
        return name;
    }
};

TEST_F(PartsFileTest, ExactNumbersWinSeriesNumbersFallBack) {
    // The exact entry sits between two series entries for the same first eight digits, so neither
    // file order nor the last match can explain why it wins.
    std::ofstream(path("qor_parts.xpn"))
        << "# parts\n"
        << "12345678   xc_series_a\n"
        << "1234567890 xc_exact\n"
        << "12345678   xc_series_b\n"
        << "4444444444 " << std::string(200, 'L') << "\n" // too long: skipped whole
        << "55555555\n"                                   // too short
        << "x5555555555 xc_letter\n"                      // not a digit first
        << "6666666666\n"                                 // no name
        << "77777777    \n"
        << "abcdefgh12 xc_never\n"
        << "98765432AB xc_mixed\r\n";
    int found = 0;
    EXPECT_EQ(find("1234567890", &found), "xc_exact");
    EXPECT_EQ(found, 1);
    // No line has all ten characters, so the first eight, 12345678, decide; both series lines
    // match.
    EXPECT_EQ(find("12345678ZZ", &found), "xc_series_b") << "the later series entry";
    EXPECT_EQ(found, 1);
    // The line ends in a carriage return, which must not become part of the name.
    EXPECT_EQ(find("98765432ab", &found), "xc_mixed") << "case is ignored";
    EXPECT_EQ(find("4444444444", &found), "");
    EXPECT_EQ(found, 0);
    EXPECT_EQ(find("6666666666", &found), "");
    // Two lines come close, but one has only eight digits and no name, and the other starts with a
    // letter.
    EXPECT_EQ(find("5555555555", &found), "");
    EXPECT_EQ(found, 0);
}

TEST_F(PartsFileTest, AMissingFileIsReported) {
    CaptureStream err(stderr);
    // Starts at 1 so that the 0 below must come from the call. Here the name is left alone,
    // whereas a search that finds no match empties it.
    int found = 1;
    EXPECT_EQ(find("1234567890", &found), "untouched");
    EXPECT_EQ(found, 0);
    EXPECT_EQ(err.finish(), "couldn't open 'qor_parts.xpn', will default to smallest first\n");
}

} // namespace
