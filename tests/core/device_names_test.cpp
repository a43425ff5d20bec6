// Splitting what users type to pick a board into name, unit and channel.

#include <gtest/gtest.h>

#include <string>

#include "libqor.h"
#include "support/capture.h"

namespace {

// Each table row pairs an input text and a default name with the name, unit and channel that must
// come out, and one parameterized test feeds the rows to both parse functions. The other tests
// cover null pointers, text that is too long and long text that still fits. The parser returns the
// unit and hands back the name and channel through pointers, so the tests preset those variables
// to tell a result from a leftover.
struct NameCase {
    const char *text;
    const char *default_name;
    const char *name;
    int unit;
    int channel; // -1: no channel in the text
};

class DeviceNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(DeviceNames, SplitsNameUnitAndChannel) {
    const NameCase &c = GetParam();
    char name[256] = "untouched";
    // The start value is also the expected result for a row without a channel, so "dax1" must end
    // with -1 here.
    int channel = -1;
    EXPECT_EQ(qor_parse_unit_channel(c.text, name, c.default_name, &channel), c.unit);
    EXPECT_STREQ(name, c.name);
    EXPECT_EQ(channel, c.channel);
    EXPECT_EQ(qor_parse_unit(c.text, name, c.default_name), c.unit);
}

// An underscore separates a channel only when a unit stands before it: "dax0_1" is unit 0, channel
// 1, while "dax_1" keeps the underscore in its name and takes 1 as the unit. A bare number gets
// the default name, or "dax" if that is null.
INSTANTIATE_TEST_SUITE_P(Examples, DeviceNames,
                         ::testing::Values(NameCase{"dax1", nullptr, "dax", 1, -1},
                                           NameCase{"dax0_1", nullptr, "dax", 0, 1},
                                           NameCase{"3", nullptr, "dax", 3, -1},
                                           NameCase{"3", "fex", "fex", 3, -1},
                                           NameCase{"dax", nullptr, "dax", 0, -1},
                                           NameCase{"", "fex", "fex", 0, -1},
                                           NameCase{"/dev/dax0_1", nullptr, "/dev/dax0_1", 0, 1},
                                           NameCase{"\\dev\\dax2", nullptr, "\\dev\\dax2", 2, -1},
                                           NameCase{"dax_1", nullptr, "dax_", 1, -1},
                                           NameCase{"fex12_15", nullptr, "fex", 12, 15},
                                           NameCase{"0_2", "dax", "dax", 0, 2},
                                           NameCase{"dmyx2", nullptr, "dmyx", 2, -1}));

TEST(DeviceNamesBadInput, NullBuffersAreAllowed) {
    EXPECT_EQ(qor_parse_unit_channel("dax4_1", nullptr, nullptr, nullptr), 4);
    EXPECT_EQ(qor_parse_unit_channel(nullptr, nullptr, nullptr, nullptr), 0);
}

// The rows overrun the name, the unit digits, the channel digits and the default name in turn.
// Rejection must also empty the caller's buffer.
TEST(DeviceNamesBadInput, OverLongTextIsRejectedAsAnIllegalName) {
    struct {
        std::string text;
        std::string default_name;
    } cases[] = {
        {std::string(300, 'a') + "1", "dax"},
        {"dax" + std::string(100, '7'), "dax"},
        {"dax1_" + std::string(100, '7'), "dax"},
        {"1", std::string(400, 'd')},
    };
    for (const auto &c : cases) {
        char name[256] = "untouched";
        CaptureStream err(stderr);
        EXPECT_EQ(qor_parse_unit_channel(c.text.c_str(), name, c.default_name.c_str(), nullptr),
                  -1);
        EXPECT_EQ(err.finish().rfind("Illegal QOR device name (qor_open_device):  ", 0), 0u);
        EXPECT_STREQ(name, "");
    }
}

// The 250 letters and their terminator take 251 of the 256 bytes, because the digits 12 are split
// off as the unit.
TEST(DeviceNamesBadInput, LongButFittingTextIsAccepted) {
    std::string text = std::string(250, 'a') + "12";
    char name[256];
    EXPECT_EQ(qor_parse_unit_channel(text.c_str(), name, nullptr, nullptr), 12);
    EXPECT_EQ(std::string(name), std::string(250, 'a'));
}

} // namespace
