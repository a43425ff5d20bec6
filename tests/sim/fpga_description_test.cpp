// The FPGA configuration port a description file gives a board: its policy and personality
// lines, and what is wrong with a bad one.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/description.h"

namespace {

using Policy = qorsim::FpgaPortDescription::Policy;

// Feeds fpga_policy and fpga_personality lines to qorsim::parse_description behind a fixed
// two-line board, and compares the result with a table. A good case lists the full port state
// expected after its lines, so a field its lines do not mention is checked for its default. A bad
// case gives the exact message, which carries the file name, the line number and the rejected
// value.
struct PortLines {
    const char *lines;
    Policy policy;
    uint32_t refuse_first;
    std::vector<uint8_t> signature;
    uint32_t personality;
};

TEST(FpgaDescription, LinesDescribeThePort) {
    // The empty case pins the defaults: accept everything, no signature, personality 0. The case
    // with two policy lines shows that the later one replaces the earlier. The signature case
    // mixes upper and lower case digits.
    const PortLines cases[] = {
        {"", Policy::AcceptAll, 0, {}, 0},
        {"fpga_policy: refuse_all\n", Policy::RefuseAll, 0, {}, 0},
        {"fpga_policy: refuse_all\nfpga_policy: accept_all\n", Policy::AcceptAll, 0, {}, 0},
        {"fpga_policy: refuse_first 3\n", Policy::RefuseFirst, 3, {}, 0},
        {"fpga_policy: signature aa9955660C\n",
         Policy::Signature,
         0,
         {0xAA, 0x99, 0x55, 0x66, 0x0C},
         0},
        {"fpga_personality: 0x4C\n", Policy::AcceptAll, 0, {}, 0x4C},
    };
    for (const PortLines &c : cases) {
        std::string error;
        auto d = qorsim::parse_description(std::string("board: dax\ndevice_id: 74\n") + c.lines,
                                           "f.txt", &error);
        ASSERT_TRUE(d) << error;
        const qorsim::FpgaPortDescription &f = d->units[0].fpga;
        EXPECT_EQ(f.policy, c.policy) << c.lines;
        EXPECT_EQ(f.refuse_first, c.refuse_first) << c.lines;
        EXPECT_EQ(f.signature, c.signature) << c.lines;
        EXPECT_EQ(f.personality, c.personality) << c.lines;
    }
}

TEST(FpgaDescription, BadLinesNameTheFileAndLine) {
    // Starts with the quote that closes the rejected value, so each case supplies only the text up
    // to that value.
    const char *kPolicyHelp =
        "' (accept_all, refuse_all, refuse_first <k> or signature <1-32 hex bytes>)";
    // The signature cases fail for different reasons: abc has an odd number of digits, zz is not
    // hex, and 66 digits make 33 bytes, one over the limit of 32. The strings are owned here
    // because some are joined at run time.
    struct {
        std::string lines;
        std::string error;
    } cases[] = {
        {"fpga_policy: sometimes\n",
         std::string("f.txt:3: bad fpga_policy 'sometimes") + kPolicyHelp},
        {"fpga_policy: refuse_first 0\n",
         std::string("f.txt:3: bad fpga_policy 'refuse_first 0") + kPolicyHelp},
        {"fpga_policy: signature abc\n",
         std::string("f.txt:3: bad fpga_policy 'signature abc") + kPolicyHelp},
        {"fpga_policy: signature zz\n",
         std::string("f.txt:3: bad fpga_policy 'signature zz") + kPolicyHelp},
        {"fpga_policy: signature " + std::string(66, 'a') + "\n",
         "f.txt:3: bad fpga_policy 'signature " + std::string(66, 'a') + kPolicyHelp},
        {"fpga_personality: 0\n", "f.txt:3: bad fpga_personality '0' (a device id 1-0xffff)"},
        {"fpga_colour: red\n", "f.txt:3: unknown keyword 'fpga_colour'"},
    };
    for (const auto &c : cases) {
        std::string error;
        EXPECT_FALSE(
            qorsim::parse_description("board: dax\ndevice_id: 74\n" + c.lines, "f.txt", &error))
            << c.lines;
        EXPECT_EQ(error, c.error);
    }
}

} // namespace
