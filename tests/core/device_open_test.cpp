// Opening and closing units and channels on the virtual board and the dummy device.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "abi/driver_abi.h"
#include "libqor.h"
#include "sim/qorsim.h"
#include "support/capture.h"
#include "support/trace_reader.h"
#include "support/virtual_board.h"

namespace {

// These tests open units and channels through the library's various open calls, then check the
// handle's identity, path and channel or the messages a failed open prints. They pick the
// installed boards first, capture the standard streams around the call, and read the command trace
// where the traffic itself matters. The trace goes to the file named by QORSIM_TRACE, which has to
// be set before the open that is to be recorded. Cases that need fresh process state or a second
// process run part of their work in a child.
class DeviceOpenTest : public VirtualBoardTest {};

TEST_F(DeviceOpenTest, DefaultBoardsOpenWithTheirIdentity) {
    Handle dax0(qor_open("dax", 0));
    ASSERT_TRUE(dax0);
    EXPECT_EQ(dax0->devid, 52u);
    EXPECT_EQ(dax0->devtype, static_cast<uint32_t>(QOR_FAMILY_DAX));
    EXPECT_EQ(dax0->DMA_channels, 3);
    EXPECT_STREQ(dax0->qor_devname, "/dev/dax0");
    EXPECT_EQ(dax0->buffer_granularity, 4096u);
    EXPECT_EQ(dax0->mezz.id, 0xffff);
    EXPECT_NE(dax0->fd, 0u);

    Handle dax1(qor_open("dax", 1));
    ASSERT_TRUE(dax1);
    EXPECT_EQ(dax1->devid, 155u);
    EXPECT_EQ(dax1->DMA_channels, 2);

    Handle fex0(qor_open("fex", 0));
    ASSERT_TRUE(fex0);
    EXPECT_EQ(fex0->devtype, static_cast<uint32_t>(QOR_FAMILY_FEX));
    EXPECT_EQ(fex0->DMA_channels, 16);
}

// Channel 0 has no suffix of its own in the path: "dax0_0" and "dax0" both open /dev/dax0, while
// "dax0_1" opens /dev/dax0_1.
TEST_F(DeviceOpenTest, DeviceStringsReachTheirChannels) {
    struct {
        const char *text;
        const char *path;
        uint32_t channel;
    } cases[] = {{"dax0_1", "/dev/dax0_1", 1},
                 {"dax0_0", "/dev/dax0", 0},
                 {"dax0", "/dev/dax0", 0},
                 {"dax0_2", "/dev/dax0_2", 2}};
    for (const auto &c : cases) {
        char name[256];
        // Starting at 0 gives a text that names no channel, such as "dax0", a valid channel to
        // open.
        int channel = 0;
        int unit = qor_parse_unit_channel(c.text, name, nullptr, &channel);
        Handle dev(qor_open_channel(name, unit, channel));
        ASSERT_TRUE(dev) << c.text;
        EXPECT_STREQ(dev->qor_devname, c.path);
        EXPECT_EQ(dev->channel_no, c.channel);
        EXPECT_EQ(dev->unit_no, 0u);
    }
}

TEST_F(DeviceOpenTest, AChannelTheBoardDoesNotHaveFailsToOpen) {
    CaptureStream out(stdout);
    // The default dax0 has three channels, 0 to 2, so 3 is the first one past the end.
    EXPECT_EQ(qor_open_device("dax", 0, 3, 0), nullptr);
    EXPECT_EQ(out.finish(), "qor_mac_open failed  returned -19\n\n");
}

// The path in the message is lower case, so the board is found and the open fails afterwards, when
// the name as typed is compared with the family.
TEST_F(DeviceOpenTest, UpperCaseNameFailsTheFamilyCheck) {
    CaptureStream out(stdout);
    Handle dev(qor_open("DAX", 0));
    EXPECT_FALSE(dev);
    EXPECT_NE(out.finish().find("/dev/dax0 not match for dax\n"), std::string::npos);
    Handle quiet(qor_open_quiet("FEX", 0));
    EXPECT_FALSE(quiet);
}

// A name given as a path is used as it stands, so the node is found, but "/dev/dax0" is not the
// family name "dax" and the open is refused. Id 200 belongs to no known family, so there is no
// family name to compare and the same kind of path opens.
TEST_F(DeviceOpenTest, PathNamesFailTheFamilyCheckOfTheMainFamiliesOnly) {
    use_boards("board: dax\ndevice_id: 52\nboard: fex\ndevice_id: 65\n"
               "board: abc\ndevice_id: 200\n");
    CaptureStream out(stdout);
    EXPECT_FALSE(Handle(qor_open("/dev/dax0", 0)));
    EXPECT_FALSE(Handle(qor_open("/dev/fex0", 0)));
    std::string printed = out.finish();
    EXPECT_NE(printed.find("/dev/dax0 not match for dax\n"), std::string::npos);
    EXPECT_NE(printed.find("/dev/fex0 not match for fex\n"), std::string::npos);
    Handle other(qor_open("/dev/abc0", 0));
    ASSERT_TRUE(other);
    EXPECT_EQ(other->devtype, static_cast<uint32_t>(QOR_FAMILY_UNKNOWN));
    EXPECT_STREQ(other->qor_devname, "/dev/abc0");
}

TEST_F(DeviceOpenTest, UnitBeyondTheInstalledBoards) {
    CaptureStream out(stdout), err(stderr);
    EXPECT_EQ(qor_open_quiet("dax", 2), nullptr);
    EXPECT_EQ(out.finish(), "");
    EXPECT_EQ(err.finish(), "");

    // The first stderr capture is already finished, so this one holds just the report of the plain
    // open, which names the path, unit and channel it tried.
    CaptureStream err2(stderr);
    EXPECT_EQ(qor_open("dax", 2), nullptr);
    EXPECT_EQ(err2.finish(), "qor_devname /dev/dax2 unit 2 channel 0\n"
                             "QOR /dev/dax2 open failed.\nCheck board installation and unit "
                             "number, and try restarting the computer\n");
}

TEST_F(DeviceOpenTest, ChannelCountsFollowTheDeviceId) {
    struct {
        uint32_t id;
        int channels;
    } cases[] = {{155, 2}, {156, 32}, {76, 4}, {52, 3}, {33, 4}, {39, 16}, {32, 34}, {200, 1}};
    for (const auto &c : cases) {
        // The board's type has to suit its id, or the family check would refuse the open before
        // the channel count could be looked at. Id 200 has no family and is opened as dax, with
        // one channel.
        const char *family = qor_devtype_from_id(c.id) == QOR_FAMILY_FEX ? "fex" : "dax";
        use_boards(std::string("board: ") + family + "\ndevice_id: " + std::to_string(c.id) + "\n");
        Handle dev(qor_open(family, 0));
        ASSERT_TRUE(dev) << c.id;
        EXPECT_EQ(dev->DMA_channels, c.channels) << c.id;
    }
}

TEST_F(DeviceOpenTest, FailedDeviceIdReadLeavesNothingOpen) {
    std::string trace = path("trace.txt");
    ScopedEnv t("QORSIM_TRACE", trace.c_str());
    // An open reads the device id twice. Once fails the first read and Nth with nth = 2 fails the
    // second, so both ways out of the open have to close the connection.
    for (qorsim::FaultMode mode : {qorsim::FaultMode::Once, qorsim::FaultMode::Nth}) {
        // Removes the rule left from the previous round, so that only the new one decides which
        // read fails.
        qorsim::clear_faults();
        qorsim::inject_fault(
            {.board = "dax0", .code = qor::abi::QOR_CMD_GET_DEVICE_ID, .mode = mode, .nth = 2});
        CaptureStream err(stderr);
        EXPECT_EQ(qor_open("dax", 0), nullptr);
        EXPECT_NE(err.finish().find("qor_ioctl(QOR_CMD_GET_DEVICE_ID): "), std::string::npos);
    }
    // Both rounds append to this one trace, so it should show two opens and two closes, one pair
    // for each fault mode.
    std::string lines = read_file(trace);
    EXPECT_EQ(lines.find("dax0_0 open status 0\ndax0_0 33"), 0u) << lines;
    // Every connection that was opened was closed again.
    size_t opens = 0, closes = 0;
    // Stepping p forward by one after a match keeps the search from finding the same place again.
    for (size_t p = 0; (p = lines.find(" open status 0", p)) != std::string::npos; ++p)
        ++opens;
    for (size_t p = 0; (p = lines.find(" close status 0", p)) != std::string::npos; ++p)
        ++closes;
    EXPECT_EQ(opens, 2u);
    EXPECT_EQ(closes, 2u);
}

TEST_F(DeviceOpenTest, OpenReadsTheIdTwiceAndResetsTheCounters) {
    std::string trace = path("trace.txt");
    ScopedEnv t("QORSIM_TRACE", trace.c_str());
    Handle dev(qor_open_channel("dax", 0, 2));
    ASSERT_TRUE(dev);
    // The trace is read while the handle is still open, so it holds the commands of the open alone
    // and no close.
    std::vector<TracedCommand> cmds = read_trace(trace);
    ASSERT_EQ(cmds.size(), 3u);
    EXPECT_EQ(cmds[0].code, 33u);
    EXPECT_EQ(cmds[1].code, 33u);
    EXPECT_EQ(cmds[2].code, 79u);
    for (const TracedCommand &c : cmds) {
        EXPECT_EQ(c.where, "dax0_2");
        EXPECT_EQ(c.channel, 2u);
        EXPECT_EQ(c.status, 0);
    }
}

TEST_F(DeviceOpenTest, DummyDeviceNeedsNoDriver) {
    // With no boards installed, the open can succeed only if the dummy device works without one.
    use_preset("none");
    Handle dev(qor_open("dmyx", 2));
    ASSERT_TRUE(dev);
    EXPECT_EQ(access(path("dmyx2").c_str(), F_OK), 0) << "created in the working directory";
    EXPECT_EQ(dev->devid, static_cast<uint32_t>(DMY_ID));
    EXPECT_EQ(dev->devtype, static_cast<uint32_t>(QOR_FAMILY_DUMMY));
    EXPECT_STREQ(dev->qor_devname, "./dmyx2");
    EXPECT_EQ(dev->DMA_channels, 0);
    // The 77 is a marker: the command reports success, yet the variable must keep its value.
    uint32_t id = 77;
    EXPECT_EQ(qor_ioctl(dev.get(), qor::abi::command_word(33, 4, QOR_CMD_GET_FLAG), &id), 0);
    EXPECT_EQ(id, 77u) << "the dummy device sends nothing";
}

TEST_F(DeviceOpenTest, OverLongNamesAreIllegal) {
    // The open is stricter than qor_parse_unit_channel, which accepts a name of 250 letters: these
    // 83 characters are already refused. A null name takes the same path and is printed as (null).
    std::string name = "dax" + std::string(80, 'x');
    CaptureStream err(stderr);
    EXPECT_EQ(qor_open(name.c_str(), 0), nullptr);
    EXPECT_EQ(qor_open(nullptr, 0), nullptr);
    std::string printed = err.finish();
    EXPECT_NE(printed.find("Illegal QOR device name (qor_open_device):  " + name + "\n"),
              std::string::npos);
    EXPECT_NE(printed.find("Illegal QOR device name (qor_open_device):  (null)\n"),
              std::string::npos);
}

// The caller supplies the record here. qor_close_device ends the connection and zeroes fd but
// leaves the memory usable, so the record can be cleared and opened again as another board and
// channel.
TEST_F(DeviceOpenTest, CloseDeviceKeepsTheRecordForReopening) {
    QorDev *dev = static_cast<QorDev *>(std::calloc(1, sizeof(QorDev)));
    ASSERT_EQ(qor_open_device_struct(dev, "dax", 0, 1, 0), dev);
    EXPECT_EQ(qor_close_device(dev), 0);
    EXPECT_EQ(dev->fd, 0u);
    *dev = QorDev{};
    ASSERT_EQ(qor_open_device_struct(dev, "fex", 0, 5, 0), dev);
    EXPECT_EQ(dev->channel_no, 5u);
    EXPECT_EQ(qor_close(dev), 0);
}

TEST_F(DeviceOpenTest, WithoutTheVirtualBoardMissingNodesFailQuietly) {
    // This switches the virtual board off, so the open looks for a real device node. The test
    // relies on the machine having no dax unit 9.
    ScopedEnv real("QORSIM", "0");
    CaptureStream out(stdout), err(stderr);
    EXPECT_EQ(qor_open_quiet("dax", 9), nullptr);
    EXPECT_EQ(out.finish(), "");
    EXPECT_EQ(err.finish(), "");
}

// The debug variables are read once per process, so each case runs in a child of its own.
TEST_F(DeviceOpenTest, DebugEnvironmentIsReadAtOpen) {
    std::string log = path("debug.log");
    // The variables are set inside the child, so they do not leak into later tests. Its exit code
    // carries the verdict: 0 only if the open succeeded, the default level gained the bits 0xc0
    // and both messages are in the log. The log is read before the handle goes away, so the
    // messages must have reached the file by then.
    EXPECT_EXIT(
        {
            setenv("QORDEBUG", "3", 1);
            setenv("QORDEBUGFILE", log.c_str(), 1);
            Handle dev(qor_open("dax", 0));
            bool level = qor_msg_default_level() == (QOR_MSG_DEFAULT_LEVEL | 0xc0);
            std::string text = read_file(log);
            bool logged =
                text.find("environment DEBUG set to 3: enabling debug in qorlib\n") == 0 &&
                text.find("qor_open for dax unit 0 succeeded\n") != std::string::npos;
            std::exit(dev && level && logged ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // The first open settles the level from QORDEBUG=0, so the change to 3 before the second open
    // must have no effect.
    EXPECT_EXIT(
        {
            setenv("QORDEBUG", "0", 1);
            Handle first(qor_open("dax", 0));
            setenv("QORDEBUG", "3", 1);
            Handle second(qor_open("dax", 0));
            std::exit(qor_msg_default_level() == QOR_MSG_DEFAULT_LEVEL ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The child writes the register through channel 0 and the parent reads it through channel 1, so
// the value has to live in board state that outlasts the child and is shared by the channels.
TEST_F(DeviceOpenTest, TwoProcessesSeeTheSameBoard) {
    const uint32_t write_word = qor::abi::command_word(14, 16, QOR_CMD_SET_FLAG);
    const uint32_t read_word = qor::abi::command_word(15, 16, QOR_CMD_SET_FLAG | QOR_CMD_GET_FLAG);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        QorDev *dev = qor_open("dax", 0);
        qor::abi::RegRequest r{.value = 0xCAFE0042, .address = 0x04010040, .extra = 0};
        int st = dev ? qor_ioctl(dev, write_word, &r) : -1;
        qor_close(dev);
        // _exit skips the exit handlers and stream flushing inherited from the parent, which would
        // otherwise run in both processes.
        _exit(st == 0 ? 0 : 1);
    }
    int status = 0;
    // Waiting for the child puts its write before the read below.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    Handle dev(qor_open_channel("dax", 0, 1));
    ASSERT_TRUE(dev);
    qor::abi::RegRequest r{.value = 0, .address = 0x04010040, .extra = 0};
    ASSERT_EQ(qor_ioctl(dev.get(), read_word, &r), 0);
    EXPECT_EQ(r.value, 0xCAFE0042u);
}

} // namespace
