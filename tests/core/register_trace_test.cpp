// The register trace: which registers the watch lists mark, and the lines the register
// operations print for them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "abi/driver_abi.h"
#include "libqor.h"
#include "sim/qorsim.h"
#include "support/board_access.h"
#include "support/capture.h"
#include "support/virtual_board.h"

namespace {

// The watch tables are process-wide: every test starts and ends with nothing watched.
void clear_watches() {
    // Spaces 0, 1 and 3 sit above the low 16 bits; a length of 256 from offset 0 with a last
    // argument of 0 takes the marks off each. Space 2 is left out because a watch set there has no
    // effect, as a test below checks.
    for (uint32_t space : {0x00000000u, 0x00010000u, 0x00030000u})
        qor_set_dump_reg_address(space, 256, 0);
    // These switches are separate from the tables: clearing the marks alone would leave the
    // indirect class or the trace on for the next test.
    qor_set_dump_ir_access(0);
    qor_set_dump_reg_access(0);
}

// Probes space 1 one offset at a time, so the result is in ascending order and the expected lists
// must be too.
std::vector<uint32_t> watched_interface_offsets() {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < 256; ++i)
        if (is_reg_dumpable(0x01010000 + i)) out.push_back(i);
    return out;
}

class RegisterTraceTest : public VirtualBoardTest {
  protected:
    void SetUp() override {
        VirtualBoardTest::SetUp();
        clear_watches();
    }
    // GoogleTest runs this even after a failed ASSERT, so a test that stops halfway still leaves
    // no marks behind.
    void TearDown() override {
        clear_watches();
        VirtualBoardTest::TearDown();
    }
};

TEST_F(RegisterTraceTest, WatchListsMarkInterfaceOffsets) {
    // Numbers are hexadecimal in either case and a range includes both ends. In "none here" the
    // first word leaves only e, giving 0xe, and the second leaves e and e, which join to 0xee.
    struct {
        const char *spec;
        std::vector<uint32_t> offsets;
    } cases[] = {
        {"4", {4}},
        {"10-12", {0x10, 0x11, 0x12}},
        {"20-22 40:4a", {0x20, 0x21, 0x22, 0x40, 0x4a}},
        {"Ab fe-FF", {0xab, 0xfe, 0xff}},
        {"0x5", {5}},                   // 'x' is ignored: the digits run on
        {"fd-103", {0xfd, 0xfe, 0xff}}, // cut at the table's end
        {"12-10", {}},                  // backwards: nothing
        {"none here", {0xe, 0xee}},     // only the hex digits count
        {"xyz", {}},
        {"", {}},
    };
    for (const auto &c : cases) {
        clear_watches();
        qor_setenv_reg_dump(c.spec);
        EXPECT_EQ(watched_interface_offsets(), c.offsets) << c.spec;
    }
}

// The first watch a process sets switches the trace on. Checked in a fresh process, since
// the tables, once made, last as long as the process.
TEST(RegisterTraceStart, TheFirstWatchSwitchesTheTraceOn) {
    // The threadsafe style runs the test binary again for the child, so the tables are not
    // inherited from earlier tests as they would be after a plain fork. The fixture is not used
    // because its clear_watches would touch the tables before the check.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            bool before = is_reg_dumpable(0x01010004) == 0 && qor_get_dump_reg_access() == 0;
            qor_set_dump_reg_address(0x01010004, 1, 1);
            std::exit(before && qor_get_dump_reg_access() == 1 && is_reg_dumpable(0x01010004) ? 0
                                                                                              : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(RegisterTraceTest, WatchesBySpaceAndTheDmaTablesFirstEntries) {
    // A length of 10 from offset 4 would reach 13, yet the marks must stop at 7.
    qor_set_dump_reg_address(0x04030004, 10, 1);
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(is_reg_dumpable(0x04030000 + i), i >= 4 && i <= 7) << i;
    EXPECT_FALSE(is_reg_dumpable(0x04010004)) << "spaces are separate";

    qor_set_dump_reg_address(0x040000c4, 1, 1);
    EXPECT_TRUE(is_reg_dumpable(0x040000c4));
    EXPECT_TRUE(is_reg_dumpable(0x020000c4)) << "the width does not matter";
    EXPECT_FALSE(is_reg_dumpable(0x04020004)) << "space 2 is never traced";
    qor_set_dump_reg_address(0x04020004, 1, 1);
    EXPECT_FALSE(is_reg_dumpable(0x04020004));

    EXPECT_FALSE(is_reg_dumpable(0x10000004));
    qor_set_dump_ir_access(1);
    EXPECT_TRUE(is_reg_dumpable(0x10000004)) << "the indirect class has one switch";
    EXPECT_TRUE(is_reg_dumpable(0x1fff0000));
}

TEST_F(RegisterTraceTest, AccessesToWatchedRegistersPrintTheirLines) {
    Handle dev(qor_open_channel("dax", 0, 1));
    ASSERT_TRUE(dev);
    qor_setenv_reg_dump("2");
    qor_set_dump_reg_access(1);
    CaptureStream out(stdout);
    qor_reg_write(dev.get(), 0x01010002, 0x5a);
    qor_reg_read(dev.get(), 0x01010002);
    qor_reg_or(dev.get(), 0x01010002, 0x81);
    qor_reg_and(dev.get(), 0x01010002, 0x0f);
    qor_reg_write(dev.get(), 0x01010003, 0x11); // not watched
    qor_reg_setclear(dev.get(), 0x01010002, 1); // pulses print nothing
    // The OR and AND lines show the register after the change, not the operand: 0x5a | 0x81 is
    // 0xdb, and 0xdb & 0x0f is 0x0b.
    EXPECT_EQ(out.finish(), "1: reg write 01010002 0000005a\n"
                            "1: reg read  01010002 0000005a\n"
                            "1: reg or    01010002 000000db\n"
                            "1: reg and   01010002 0000000b\n");

    qor_set_dump_reg_access(0);
    CaptureStream quiet(stdout);
    qor_reg_write(dev.get(), 0x01010002, 1);
    EXPECT_EQ(quiet.finish(), "") << "the switch is off";
}

TEST_F(RegisterTraceTest, AFailedReadPrintsNothingAndTheDummyDevicePrints) {
    Handle dev(qor_open("dax", 0));
    ASSERT_TRUE(dev);
    qor_setenv_reg_dump("10");
    qor_set_dump_reg_access(1);
    qorsim::inject_fault({.code = 15, .mode = qorsim::FaultMode::Once});
    CaptureStream out(stdout);
    qor_reg_read(dev.get(), 0x01010010);
    EXPECT_EQ(out.finish(), "");

    // The mark and the switch set above belong to the process, not to a handle, so they hold for
    // the dummy device too.
    Handle dummy(qor_open("dmy", 0));
    ASSERT_TRUE(dummy);
    CaptureStream dummy_out(stdout);
    qor_reg_read(dummy.get(), 0x01010010);
    EXPECT_EQ(dummy_out.finish(), "0: reg read  01010010 00000000\n");
}

} // namespace
