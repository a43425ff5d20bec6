// The serial-number text, the parameter blocks of the extra area and configuration names.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "libqor.h"

namespace {

// Pure text and memory handling, with no board or flash behind it: serial-number strings are split
// into fields, parameter blocks are appended to an area in memory and found again, and base names
// are cut from configuration names. The block tests share one layout, in which each block's length
// leads to the next block, so a wrong length has to stop the walk.
TEST(EsnText, ParsesOrRefuses) {
    QorEmbeddedInfo info;
    ASSERT_EQ(qor_parse_devinfo("AB123:0190001432:66:opt1:2:xc5vlx30t:", &info), 0);
    EXPECT_STREQ(info.sn, "AB123");
    EXPECT_STREQ(info.pn, "0190001432");
    EXPECT_EQ(info.clock, 66);
    EXPECT_STREQ(info.opt, "opt1");
    EXPECT_EQ(info.rev, 2);
    EXPECT_STREQ(info.fpga, "xc5vlx30t");

    ASSERT_EQ(qor_parse_esn("AB123::66:::", &info), 0);
    // An empty text field is stored as one space, not as an empty string.
    EXPECT_STREQ(info.pn, " ");
    EXPECT_STREQ(info.opt, " ");
    EXPECT_EQ(info.clock, 66);

    // Refused in turn: a clock with a letter in it, too few fields, no text, and a part number and
    // an option of 11 characters, one more than the 10-character part number accepted above.
    for (const char *bad :
         {"AB123:pn:6x:o:1:f:", "a:b:c", "", "s:01234567890:1:o:1:f:", "s:p:1:01234567890:1:f:"})
        EXPECT_EQ(qor_parse_devinfo(bad, &info), -1) << bad;
    std::string huge(700, 'x');
    huge += "::::";
    EXPECT_EQ(qor_parse_devinfo(huge.c_str(), &info), -1);
    ASSERT_EQ(qor_parse_devinfo("S:P:16:o:010:f:", &info), 0);
    // A leading zero makes the revision octal, so "010" is 8.
    EXPECT_EQ(info.rev, 8);
}

TEST(ParameterBlocks, AddedBlocksAreFoundByTag) {
    QorPromData d{};
    ASSERT_NE(qor_add_parmblock(&d, "AAAA", 10), nullptr);
    ASSERT_NE(qor_add_parmblock(&d, "BBBB", 20), nullptr);
    // Each block adds an 8-byte header: 18 + 28 = 46, and the second block starts at 18.
    EXPECT_EQ(d.extra_size, 46);
    EXPECT_EQ(qor_get_parms_block(&d, "AAAA"), static_cast<void *>(d.extra));
    EXPECT_EQ(qor_get_parms_block(&d, "BBBB"), static_cast<void *>(d.extra + 18));
    EXPECT_EQ(qor_get_parms_block(&d, "CCCC"), nullptr);
    EXPECT_EQ(qor_add_parmblock(&d, "AAAA", 4), nullptr);
    // The area holds 512 bytes: 46 used, 8 of header and 458 of payload fill it exactly, and one
    // byte more is refused.
    EXPECT_EQ(qor_add_parmblock(&d, "DDDD", 504 - 46 + 1), nullptr);
    EXPECT_NE(qor_add_parmblock(&d, "DDDD", 504 - 46), nullptr);
}

TEST(ParameterBlocks, InconsistentAreaIsMarkedAndNeverWalkedPast) {
    QorPromData d{};
    std::memcpy(d.extra, "AAAA", 4);
    int32_t n = 100;
    std::memcpy(d.extra + 4, &n, 4);
    d.extra_size = 20;
    // The block claims 8 + 100 bytes in an area of 20. The answer is -1 rather than null, which
    // means that the tag was not found.
    EXPECT_EQ(qor_get_parms_block(&d, "AAAA"), reinterpret_cast<void *>(-1));
    EXPECT_EQ(qor_add_parmblock(&d, "BBBB", 1), nullptr);
    // A total larger than the area itself is caught the same way.
    d.extra_size = 4000;
    EXPECT_EQ(qor_get_parms_block(&d, "AAAA"), reinterpret_cast<void *>(-1));
}

TEST(ConfigurationNames, CutRules) {
    struct Case {
        const char *id, *plain, *automatic;
    };
    // Both modes drop the extension and a "-12" ending. The plain mode also cuts from the voltage
    // suffix on; the automatic one cuts "_3v" when it stands right before the extension and keeps
    // it otherwise.
    const Case cases[] = {
        {"board_3v-12.bit", "board", "board_3v"},
        {"my_5vx.bit", "my", "my_5vx"},
        {"board_3v.bit", "board", "board"},
        {"fiber_cam12.bit", "fiber_cam12", "fiber_cam12"},
        {"", "", ""},
    };
    char name[128];
    for (const Case &c : cases) {
        qor_fname_from_id(c.id, name, 0);
        EXPECT_STREQ(name, c.plain) << c.id;
        qor_fname_from_id(c.id, name, 1);
        EXPECT_STREQ(name, c.automatic) << c.id;
    }
}

TEST(Helpers, SlashesAndZero) {
    EXPECT_EQ(has_slashes("a/b"), 1);
    EXPECT_EQ(has_slashes("a\\b"), 1);
    EXPECT_EQ(has_slashes("ab"), 0);
    char buf[4] = {1, 2, 3, 4};
    qor_zero(buf, 3);
    EXPECT_EQ(buf[2], 0);
    EXPECT_EQ(buf[3], 4);
}

} // namespace
