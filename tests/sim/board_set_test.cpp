// The virtual board's selection: presets, description files and what is wrong with them, the
// command trace, and channels the board does not have.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "abi/driver_abi.h"
#include "libqor.h"
#include "sim/description.h"
#include "support/capture.h"
#include "support/trace_reader.h"
#include "support/virtual_board.h"

namespace {

// The text also covers the accepted spellings: comments on their own line or after a value, blank
// lines, a carriage return before the newline, and hexadecimal ids (0x41 is 65).
TEST(Description, UnitsAreNumberedPerFamily) {
    std::string error;
    auto d = qorsim::parse_description("# two grabbers and an I/O board\n"
                                       "board: dax\r\ndevice_id: 52\n\n"
                                       "board: fex   # comment\ndevice_id: 0x41\n"
                                       "board: dax\ndevice_id: 147\nchannels: 2\n"
                                       "fault: 15 nth 3 -22\n",
                                       "t", &error);
    ASSERT_TRUE(d) << error;
    ASSERT_EQ(d->units.size(), 3u);
    EXPECT_EQ(d->units[0].name(), "dax0");
    // No channels line was given, so the count follows from the device id; dax1 below replaces its
    // own with 2.
    EXPECT_EQ(d->units[0].channels, 3);
    EXPECT_EQ(d->units[1].name(), "fex0");
    EXPECT_EQ(d->units[1].devid, 65u);
    EXPECT_EQ(d->units[2].name(), "dax1");
    EXPECT_EQ(d->units[2].channels, 2);
    ASSERT_EQ(d->units[2].faults.size(), 1u);
    // The fault line reads as command 15, the third time, status -22. The parser adds the name of
    // the board it stands under, which keeps the fault from hitting dax0.
    EXPECT_EQ(d->units[2].faults[0].mode, qorsim::FaultMode::Nth);
    EXPECT_EQ(d->units[2].faults[0].nth, 3u);
    EXPECT_EQ(d->units[2].faults[0].status, -22);
    EXPECT_EQ(d->units[2].faults[0].board, "dax1");
}

// A number must be used up completely and be in range, so "52x" and 70000 are both refused. A
// missing device_id shows only when the board's lines are over, so that message has no line
// number. The status of a fault must be negative, hence the refusal of 5.
TEST(Description, ProblemsNameTheFileLineAndProblem) {
    struct {
        const char *text;
        const char *error;
    } cases[] = {
        {"board: dax\ndevice_id: 52\ncamra: ascii\n", "f.txt:3: unknown keyword 'camra'"},
        {"board: dax\ndevice_id: fifty\n", "f.txt:2: bad device id 'fifty'"},
        {"board: dax\ndevice_id: 70000\n", "f.txt:2: bad device id '70000'"},
        {"board: dax\ndevice_id: 52x\n", "f.txt:2: bad device id '52x'"},
        {"board: dax\ndevice_id:\n", "f.txt:2: bad device id ''"},
        {"device_id: 52\n", "f.txt:1: 'device_id' before the first 'board' line"},
        {"board: Dax\n", "f.txt:1: bad board family 'Dax' (lower-case letters)"},
        {"board dax\n", "f.txt:1: expected 'keyword: value'"},
        {"board: dax\n", "f.txt: board dax0 has no device_id"},
        {"board: dax\ndevice_id: 52\nchannels: 99\n", "f.txt:3: bad channel count '99'"},
        {"board: dax\ndevice_id: 52\nfault: 33 sometimes\n",
         "f.txt:3: bad fault mode 'sometimes' (always, once or nth N)"},
        {"board: dax\ndevice_id: 52\nfault: 33 once 5\n",
         "f.txt:3: bad fault status (a negative error number)"},
        {"board: dax\ndevice_id: 52\nfault: 2000 once\n",
         "f.txt:3: fault needs a command code and a mode"},
        {"\x7f\x45\x4c\x46\x02\x01\x01\n", "f.txt:1: expected 'keyword: value'"},
    };
    for (const auto &c : cases) {
        std::string error;
        EXPECT_FALSE(qorsim::parse_description(c.text, "f.txt", &error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
}

class BoardSetTest : public VirtualBoardTest {};

TEST_F(BoardSetTest, ABadDescriptionFileIsReportedAndHoldsNoBoards) {
    use_boards("board: dax\ndevice_id: 52\nfrobnicate: 1\n");
    // Capturing starts before the open because that is when the file is read and the problem
    // printed.
    CaptureStream err(stderr);
    EXPECT_FALSE(Handle(qor_open_quiet("dax", 0)));
    EXPECT_EQ(err.finish(), "qorsim: " + path("boards.txt") + ":3: unknown keyword 'frobnicate'\n");
}

TEST_F(BoardSetTest, ASelectionThatIsNeitherPresetNorFile) {
    // path("") is an existing directory, so this covers a path that is there but cannot be read as
    // a description, besides a name that matches nothing.
    for (std::string selection : {std::string("no-such-preset"), path("")}) {
        setenv("QORSIM", selection.c_str(), 1);
        CaptureStream err(stderr);
        EXPECT_FALSE(Handle(qor_open_quiet("dax", 0)));
        EXPECT_EQ(err.finish(), "qorsim: QORSIM=" + selection +
                                    " names neither a preset nor a readable description file\n");
    }
}

// A selection takes effect at the next open, even within one process and while a handle from the
// earlier preset is still open, as second is when io32 is chosen.
TEST_F(BoardSetTest, PresetsHoldTheirBoards) {
    use_preset("none");
    EXPECT_FALSE(Handle(qor_open_quiet("dax", 0)));
    use_preset("dual");
    Handle second(qor_open("dax", 1));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->devid, 147u);
    use_preset("io32");
    Handle io(qor_open("fex", 0));
    ASSERT_TRUE(io);
    EXPECT_EQ(io->DMA_channels, 32);
}

// Opening a board issues a reset-counts command, which is code 79 here. Making it fail makes the
// open itself fail and print the command's name. The fault stands under the first board, so dax1
// opens as usual.
TEST_F(BoardSetTest, DescriptionFaultsFailTheirBoardsCommands) {
    use_boards("board: dax\ndevice_id: 52\nfault: 79 always\nboard: dax\ndevice_id: 147\n");
    CaptureStream err(stderr);
    EXPECT_FALSE(Handle(qor_open("dax", 0)));
    EXPECT_NE(err.finish().find("qor_ioctl(QOR_CMD_RESET_COUNTS): "), std::string::npos);
    EXPECT_TRUE(Handle(qor_open("dax", 1)));
}

TEST_F(BoardSetTest, TraceRecordsEveryCommandWithItsStatus) {
    std::string trace = path("trace.txt");
    ScopedEnv t("QORSIM_TRACE", trace.c_str());
    {
        Handle dev(qor_open_channel("fex", 0, 7));
        ASSERT_TRUE(dev);
        uint32_t v = 0;
        // No command has number 600, so it is traced as "unknown" with the not-supported status
        // instead of being left out.
        qor_ioctl(dev.get(), qor::abi::command_word(600, 4, QOR_CMD_SET_FLAG), &v);
    }
    std::string text = read_file(trace);
    // Searching backwards from position 0 can match only at the start, so this asks for the open
    // to be the first line. The 7 in fex0_7 is the channel.
    EXPECT_EQ(text.rfind("fex0_7 open status 0\n", 0), 0u);
    EXPECT_NE(text.find("fex0_7 close status 0\n"), std::string::npos);
    std::vector<TracedCommand> cmds = read_trace(trace);
    // The open sends three commands itself and the test one more. The open and close lines are not
    // counted as commands.
    ASSERT_EQ(cmds.size(), 4u);
    EXPECT_EQ(cmds[0].name, "QOR_CMD_GET_DEVICE_ID");
    EXPECT_EQ(cmds[2].name, "QOR_CMD_RESET_COUNTS");
    EXPECT_EQ(cmds[3].name, "unknown");
    EXPECT_EQ(cmds[3].status, qor::abi::kStatusNotSupported);
}

TEST_F(BoardSetTest, MalformedRequestsAreRefused) {
    Handle dev(qor_open("dax", 0));
    ASSERT_TRUE(dev);
    // Two bytes, and the command word states that size too, so the request is refused instead of
    // writing past the variable.
    uint16_t small = 0;
    // Too little room for the answer, or no parameter where one is needed.
    EXPECT_EQ(qor_ioctl(dev.get(), qor::abi::command_word(33, 2, QOR_CMD_GET_FLAG), &small),
              qor::abi::kStatusInvalid);
    EXPECT_EQ(qor_ioctl(dev.get(), qor::abi::command_word(14, 16, QOR_CMD_SET_FLAG), nullptr),
              qor::abi::kStatusInvalid);
    // Descriptors no board decodes: space 2, width 0 or 5, past the end of a space.
    for (uint32_t desc : {0x04020000u, 0x00010000u, 0x05010000u, 0x0401FFFEu, 0x50000000u}) {
        // The width is the top byte and the offset the low half: 0x0401FFFE asks for four bytes
        // from offset fffe, and the last two would lie beyond ffff.
        qor::abi::RegRequest r{.value = 1, .address = desc};
        EXPECT_EQ(qor_ioctl(dev.get(), qor::abi::command_word(14, 16, QOR_CMD_SET_FLAG), &r),
                  qor::abi::kStatusInvalid)
            << std::hex << desc;
    }
}

TEST_F(BoardSetTest, RegisterWidthsAreHonoured) {
    Handle dev(qor_open("dax", 0));
    ASSERT_TRUE(dev);
    // Command 14 carries the request one way, so SET alone is enough. Command 15 below needs both
    // flags, because the descriptor goes in and the value comes back in the same structure.
    auto write = [&](uint32_t desc, uint32_t value) {
        qor::abi::RegRequest r{.value = value, .address = desc};
        return qor_ioctl(dev.get(), qor::abi::command_word(14, 16, QOR_CMD_SET_FLAG), &r);
    };
    auto read = [&](uint32_t desc) {
        // Starts with a value no register here holds, so a read that fills in nothing, or only
        // some of the bytes, shows up in the comparison.
        qor::abi::RegRequest r{.value = 0xdeadbeef, .address = desc};
        qor_ioctl(dev.get(), qor::abi::command_word(15, 16, QOR_CMD_SET_FLAG | QOR_CMD_GET_FLAG),
                  &r);
        return static_cast<uint32_t>(r.value);
    };
    // Registers are bytes with the lowest at the lowest offset: 0x11223344 at offset 10 puts 44
    // there, 33 at 11 and 1122 in the pair from 12. Writing AB to offset 11 then replaces only the
    // 33, giving 0x1122AB44.
    ASSERT_EQ(write(0x04010010, 0x11223344), 0);
    EXPECT_EQ(read(0x01010010), 0x44u);
    EXPECT_EQ(read(0x02010012), 0x1122u);
    EXPECT_EQ(read(0x0301004c), 0u);
    ASSERT_EQ(write(0x01010011, 0xAB), 0);
    EXPECT_EQ(read(0x04010010), 0x1122AB44u);
    // Spaces and the second region are separate storage.
    ASSERT_EQ(write(0x30000010, 7), 0);
    // The same offset, 10, now has three contents: 0x1122AB44 in space 1, 7 in the second region
    // and still 0 in space 0.
    EXPECT_EQ(read(0x04000010), 0u);
    EXPECT_EQ(read(0x30000010), 7u);
}

} // namespace
