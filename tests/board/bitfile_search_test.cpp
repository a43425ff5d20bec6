// Finding bitfiles: the order of the installation's directories, the board's FPGA parts with
// the preferred one first, paths taken as they are, files that exist only compressed, and
// files that are no bitfiles left out.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "libqor.h"
#include "support/bitfile_builder.h"
#include "support/message_log.h"
#include "support/virtual_board.h"

namespace {

namespace fs = std::filesystem;

// Lays bitfiles out below a base directory and checks which paths qor_get_bitfile_list returns,
// and in which order. put() creates a file there and search() hands back the candidates relative
// to that base, so a test reads as a set of files and an ordered list. The id given to search()
// selects the part directories through board_chips: 0x4A stands for xc2s400e alone, 0x4C for
// xc2s400e and xc2vp2. The later tests need no directory tree and call the part sorting, the
// mezzanine table and the file name helpers directly.
class BitfileSearch : public VirtualBoardTest {
  protected:
    // base_ has to be set before a test body runs, as put() and search() prefix it to what they
    // look at.
    void SetUp() override {
        VirtualBoardTest::SetUp();
        base_ = path("camera_config");
        fs::create_directories(base_);
    }
    void put(const std::string &relative) {
        write_bitfile(base_ + "/" + relative, build_bitfile(BitfileContent{}));
    }
    // The candidates' paths relative to the base; an empty list when the search failed.
    std::vector<std::string> search(const char *name, int id, const char *family = "",
                                    const char *hint = nullptr) {
        QorFpgaFileList list;
        bf_init(&list);
        std::vector<std::string> found;
        int rc = qor_get_bitfile_list(base_.c_str(), family, name, board_chips, id, 0, &list, hint);
        // The return code and the count must agree: 0 with at least one candidate, -1 with none.
        // Checked here, the rule holds for each search and the tests compare only paths.
        EXPECT_EQ(rc, list.count > 0 ? 0 : -1);
        for (int i = 0; i < list.count; ++i) {
            std::string p = list.entries[i].filename;
            // The base and its slash are cut off, so base_ + "/xc2s400e/mycam.bit" becomes
            // "xc2s400e/mycam.bit". A path outside the base stays whole and so stands out in a
            // failed comparison.
            found.push_back(p.starts_with(base_ + "/") ? p.substr(base_.size() + 1) : p);
        }
        // The paths are std::string copies by now, so they outlive the list.
        bf_destroy(&list);
        return found;
    }
    std::string base_;
};

using Paths = std::vector<std::string>;

TEST_F(BitfileSearch, DirectoriesAreTriedInTheInstallationsOrder) {
    // The files are created in the reverse of the expected order, so the result cannot merely
    // follow their creation.
    for (const char *p : {"bitfiles/xc2s400e/mycam.bit", "xc2s400e/mycam.bit", "mycam.bit"})
        put(p);
    EXPECT_EQ(search("mycam.bit", 0x4A),
              (Paths{"mycam.bit", "xc2s400e/mycam.bit", "bitfiles/xc2s400e/mycam.bit"}));
}

// With a family given, the two files outside "fam" are no candidates although they exist and match
// the board's part.
TEST_F(BitfileSearch, TheFamilyDirectorySitsBetweenBaseAndPart) {
    for (const char *p : {"bitfiles/fam/xc2s400e/mycam.bit", "fam/xc2s400e/mycam.bit",
                          "xc2s400e/mycam.bit", "bitfiles/xc2s400e/mycam.bit"})
        put(p);
    EXPECT_EQ(search("mycam.bit", 0x4A, "fam"),
              (Paths{"fam/xc2s400e/mycam.bit", "bitfiles/fam/xc2s400e/mycam.bit"}));
}

TEST_F(BitfileSearch, FilesForPartsTheBoardLacksAreNotCandidates) {
    put("xc2vp2/mycam.bit");
    put("bitfiles/xc2vp2/mycam.bit");
    put("bitfiles/xc2s400e/mycam.bit");
    EXPECT_EQ(search("mycam.bit", 0x4A), (Paths{"bitfiles/xc2s400e/mycam.bit"}));
}

// Without a hint the order is that of the board's part table. The hint is in upper case and still
// matches the lower-case directory name.
TEST_F(BitfileSearch, TheHintedPartGoesFirst) {
    put("xc2s400e/mycam.bit");
    put("xc2vp2/mycam.bit");
    EXPECT_EQ(search("mycam.bit", 0x4C), (Paths{"xc2s400e/mycam.bit", "xc2vp2/mycam.bit"}));
    EXPECT_EQ(search("mycam.bit", 0x4C, "", "XC2VP2"),
              (Paths{"xc2vp2/mycam.bit", "xc2s400e/mycam.bit"}));
}

// A name with a slash switches the directory search off. The mycam.bit in the base is there to be
// ignored, both when the path exists and when it does not: a missing path gives an empty list, not
// a fallback.
TEST_F(BitfileSearch, APathIsTheOnlyCandidate) {
    put("mycam.bit");
    put("elsewhere/mycam.bit");
    EXPECT_EQ(search((base_ + "/elsewhere/mycam.bit").c_str(), 0x4A),
              (Paths{"elsewhere/mycam.bit"}));
    EXPECT_EQ(search((base_ + "/none/mycam.bit").c_str(), 0x4A), Paths{});
}

// The file lies in the base itself, where no part directory is needed, and yet the search fails,
// because the parts must be known first.
TEST_F(BitfileSearch, AnIdWithoutPartsFindsNothing) {
    put("mycam.bit");
    MessageLog log;
    EXPECT_EQ(search("mycam.bit", 0x34), Paths{});
    EXPECT_EQ(log.text(QOR_MSG_ANY_ERROR), "1: Unable to determine FPGA for id 0x34\n");
}

TEST_F(BitfileSearch, WhatIsNoBitfileIsLeftOut) {
    write_bitfile(base_ + "/mycam.bit",
                  {'n', 'o', 't', ' ', 'a', ' ', 'b', 'i', 't', 'f', 'i', 'l', 'e', '!', '!'});
    // A directory with the bitfile's name takes the second place in the search order, so a check
    // for mere existence would let it through.
    fs::create_directories(base_ + "/xc2s400e/mycam.bit");
    put("bitfiles/xc2s400e/mycam.bit");
    MessageLog log(QOR_MSG_ANY_ERROR | QOR_MSG_ANY_WARN);
    EXPECT_EQ(search("mycam.bit", 0x4A), (Paths{"bitfiles/xc2s400e/mycam.bit"}));
    // The header reader says why the first file was passed over; the directory is no file.
    EXPECT_EQ(log.text(), "invalid FPGA magic bytes in array\n");
}

TEST_F(BitfileSearch, ACompressedCopyIsDecompressedInPlace) {
    put("xc2s400e/mycam.bit");
    std::string plain = base_ + "/xc2s400e/mycam.bit";
    // gzip replaces the file with mycam.bit.gz, and the quotes keep the path one shell word. The
    // assertion after it makes sure that only the compressed copy is left for the search to find.
    ASSERT_EQ(std::system(("gzip -n '" + plain + "'").c_str()), 0);
    ASSERT_FALSE(fs::exists(plain));
    EXPECT_EQ(search("mycam.bit", 0x4A), (Paths{"xc2s400e/mycam.bit"}));
    EXPECT_TRUE(fs::exists(plain));
    EXPECT_FALSE(fs::exists(plain + ".gz"));
}

TEST_F(BitfileSearch, AccessFailsWhenNothingExists) {
    EXPECT_EQ(qor_access_bitfile((base_ + "/nothing.bit").c_str(), 0), -1);
    put("there.bit");
    EXPECT_EQ(qor_access_bitfile((base_ + "/there.bit").c_str(), 0), 0);
}

// One row of the sorting test. An empty names list means that the call must fail with -1; label
// becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct Sorting {
    const char *label;
    int id;
    const char *hint;
    std::vector<std::string> names;
};

// In the second row the hint is the fifth part of the table: it moves to the front, the four
// before it shift down by one, and the table's spelling is kept. A hint the board lacks changes
// nothing, and an empty one is accepted too.
const Sorting kSortings[] = {
    {"no_hint",
     0x97,
     nullptr,
     {"XC5VLX110T", "XC5VLX220T", "XC5VLX330T", "XC5VFX100T", "XC5VFX130T", "XC5VFX200T",
      "XC5VSX240T"}},
    {"hint_in_another_case",
     0x97,
     "xc5vfx130t",
     {"XC5VFX130T", "XC5VLX110T", "XC5VLX220T", "XC5VLX330T", "XC5VFX100T", "XC5VFX200T",
      "XC5VSX240T"}},
    {"hint_already_first", 0x40, "XCV600E", {"XCV600E", "XCV1000E", "XCV2000E"}},
    {"hint_not_a_part_of_the_board", 0x40, "XC2VP2", {"XCV600E", "XCV1000E", "XCV2000E"}},
    {"one_part", 0x4A, "", {"xc2s400e"}},
    {"unknown_id", 0x99, nullptr, {}},
};

class SortedNames : public ::testing::TestWithParam<Sorting> {};

TEST_P(SortedNames, PutTheHintFirstAndKeepTheRestInOrder) {
    // One element more than the maximum leaves room for the null pointer that ends the list.
    const char *names[QOR_FPGA_NAMES_MAX + 1];
    int rc = qor_get_sorted_fpga_names(board_chips, GetParam().id, 0, GetParam().hint, names);
    EXPECT_EQ(rc, GetParam().names.empty() ? -1 : 0);
    std::vector<std::string> got;
    // The loop runs after a failure too, so the unknown id also checks that the list is then
    // terminated at its first element.
    for (int i = 0; names[i]; ++i)
        got.push_back(names[i]);
    EXPECT_EQ(got, GetParam().names);
}

INSTANTIATE_TEST_SUITE_P(Parts, SortedNames, ::testing::ValuesIn(kSortings),
                         [](const auto &p) { return std::string(p.param.label); });

TEST(FpgaTables, MezzanineListsAreByChannel) {
    const char *const *first = qor_lookup_fpgas(mezz_chips, 0x15, 0);
    const char *const *second = qor_lookup_fpgas(mezz_chips, 0x15, 1);
    ASSERT_TRUE(first && second);
    EXPECT_STREQ(first[0], "XC5VLX110");
    EXPECT_STREQ(first[1], "XC5VLX220");
    EXPECT_EQ(first[2], nullptr);
    EXPECT_STREQ(second[0], "XC3S100E");
    // An entry with an empty list (0x2) differs from no entry at all (0x3): the first gives a
    // pointer to a terminator, the second a null pointer.
    EXPECT_EQ(qor_lookup_fpgas(mezz_chips, 0x2, 0)[0], nullptr);
    EXPECT_EQ(qor_lookup_fpgas(mezz_chips, 0x3, 0), nullptr);
}

struct NameCase {
    const char *name;
    const char *bit_name;
    int slashes;
};

// The extension is recognised in any mix of case and left as written, but only as the whole
// ending: "cam.bitx" gains ".bit". A backslash counts as a slash like the forward one.
TEST(BitfileNames, GetTheirExtensionOnce) {
    const NameCase cases[] = {{"mycam", "mycam.bit", 0},     {"mycam.bit", "mycam.bit", 0},
                              {"MYCAM.BIT", "MYCAM.BIT", 0}, {"cam.bitx", "cam.bitx.bit", 0},
                              {"a/cam", "a/cam.bit", 1},     {"a\\cam.Bit", "a\\cam.Bit", 1}};
    for (const NameCase &c : cases) {
        char out[256];
        ensure_bitfile_name(c.name, out);
        EXPECT_STREQ(out, c.bit_name) << c.name;
        EXPECT_EQ(bitload_has_slashes(c.name), c.slashes) << c.name;
    }
}

// 255 characters and the terminator fill the 256 bytes, so for a name this long no room remains
// for the extension.
TEST(BitfileNames, LongNamesAreCutToTheirField) {
    std::string name(300, 'n');
    char out[256];
    ensure_bitfile_name(name.c_str(), out);
    EXPECT_EQ(std::string(out), std::string(255, 'n'));
}

} // namespace
