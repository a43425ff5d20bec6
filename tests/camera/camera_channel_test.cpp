// Camera channels on the virtual board: the record the driver keeps per channel, what an open
// makes of it, the camera debug switch, and the board predicates.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "abi/driver_abi.h"
#include "libdax.h"
#include "sim/qorsim.h"
#include "support/camera_channel.h"
#include "support/virtual_board.h"

namespace {

class CameraChannelTest : public VirtualBoardTest {
  protected:
    // Stores a record with a geometry in channel `channel` of dax0, as initialisation does.
    static void configure(int channel, int width, int height) {
        // Goes through the plain qor handle, so the stored record holds nothing but the geometry:
        // everything else, the interface revision included, stays 0. The handle is local and is
        // gone before the test opens its own channel. A failed ASSERT here leaves this helper but
        // not the calling test.
        Handle dev(qor_open_channel("dax", 0, channel));
        ASSERT_TRUE(dev);
        Dependent record{};
        record.width = width;
        record.height = height;
        ASSERT_EQ(qor_set_dependent(dev.get(), &record), 0);
    }
};

// The record outlives the process that stored it: a later process opening the channel reads
// what the first one stored, and only that channel's.
TEST_F(CameraChannelTest, ALaterProcessReadsTheRecordTheChannelHolds) {
    EXPECT_EQ(dax_channel_initialized(0, 1), 0) << "never configured";
    // A real second process is needed: within one process the values could come from the library's
    // own memory instead of the driver's record.
    pid_t child = fork();
    if (child == 0) {
        Channel dev(dax_open_channel("dax", 0, 1));
        bool ok = dev && dax_set_cameratype(dev.get(), "Acme X1") == 0;
        dev->dd_p->width = 640;
        dev->dd_p->height = 480;
        // The geometry set above exists just in this process's copy of the record until this call
        // hands it to the driver.
        ok = ok && qor_set_dependent(dev.get(), dev->dd_p) == 0;
        // _Exit ends the child without running the rest of the test program or its exit handlers;
        // the exit code is the child's one way to report.
        std::_Exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Checked before anything is read back, so a child that failed to store is not mistaken for a
    // record that was lost.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    Channel dev(dax_open_channel("dax", 0, 1));
    ASSERT_TRUE(dev);
    EXPECT_EQ(dev->dd_p->width, 640);
    EXPECT_EQ(dev->dd_p->height, 480);
    EXPECT_STREQ(dax_get_cameratype(dev.get()), "Acme X1");
    EXPECT_STREQ(dax_camera_type(dev.get()), "Acme X1");
    EXPECT_EQ(dax_channel_initialized(0, 1), 1);
    EXPECT_EQ(dax_channel_initialized(0, 0), 0) << "channels keep records of their own";
}

TEST_F(CameraChannelTest, OpenSetsTheInterfaceRevisionWithoutStoringIt) {
    configure(0, 8, 8);
    // A null name opens the dax board: the device id is 52 and the record is the one configure
    // stored in dax0.
    Channel dev(dax_open(nullptr, 0));
    ASSERT_TRUE(dev);
    EXPECT_EQ(dev->devid, 52u);
    EXPECT_EQ(dev->channel_no, 0u);
    EXPECT_EQ(dev->dd_p->xilinx_rev, 2);
    EXPECT_EQ(dev->tmpbufsize, 0u);
    // Fetches the driver's copy separately from dd_p. The open put revision 2 into dd_p, while the
    // driver still holds the 0 from configure; the width of 8 proves that it is the same record.
    Dependent held{};
    ASSERT_EQ(qor_get_dependent(dev.get(), &held), 0);
    EXPECT_EQ(held.xilinx_rev, 0) << "the driver's copy is left as stored";
    EXPECT_EQ(held.width, 8);
}

// A caller's plain Dependent is 3824 bytes while the driver moves 4096: only the record's bytes
// reach it (AddressSanitizer would report the rest landing beyond it).
TEST_F(CameraChannelTest, APlainRecordIsFilledAndStoredWithoutOverrun) {
    configure(0, 1024, 2);
    Channel dev(dax_open_channel("dax", 0, 0));
    ASSERT_TRUE(dev);
    // On the heap and of exactly the record's size, so that a copy of 4096 bytes would run 272
    // bytes past the end, where AddressSanitizer notices it.
    auto record = std::make_unique<Dependent>();
    ASSERT_EQ(qor_get_dependent(dev.get(), record.get()), 0);
    EXPECT_EQ(record->width, 1024);
    record->height = 3;
    ASSERT_EQ(qor_set_dependent(dev.get(), record.get()), 0);
    EXPECT_EQ(qor_get_dependent(dev.get(), nullptr), -1);
    EXPECT_EQ(qor_set_dependent(dev.get(), nullptr), -1);
    // A second open reads the record anew, so the height of 3 must have come through the driver
    // and not from the first channel's copy.
    Channel again(dax_open_channel("dax", 0, 0));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->dd_p->height, 3);
}

TEST_F(CameraChannelTest, FailedOpensLeaveNothingOpen) {
    // The trace has to be switched on before the first open, since the opens and closes are
    // counted from its lines.
    std::string trace = path("trace");
    ScopedEnv t("QORSIM_TRACE", trace.c_str());
    EXPECT_EQ(dax_open_channel("dax", 7, 0), nullptr) << "no such unit";
    // The fault fires once, on the next fetch of a record. The device itself opens, then reading
    // its record fails, which is the path where a handle could be left behind.
    qorsim::inject_fault(
        {.code = qor::abi::QOR_CMD_GET_DEPENDENT, .mode = qorsim::FaultMode::Once});
    EXPECT_EQ(dax_open_channel("dax", 0, 0), nullptr) << "record unreadable";
    std::string lines = read_file(trace);
    size_t opens = 0, closes = 0;
    // Stepping p past each match makes the next search start after it; without the step the same
    // line would be found for ever.
    for (size_t p = 0; (p = lines.find(" open status 0", p)) != std::string::npos; ++p)
        ++opens;
    for (size_t p = 0; (p = lines.find(" close status 0", p)) != std::string::npos; ++p)
        ++closes;
    // Unit 7 never opened, so the one successful open is that of unit 0, and it needs exactly one
    // matching close.
    EXPECT_EQ(opens, 1u) << lines;
    EXPECT_EQ(closes, 1u) << "the channel whose record could not be read was closed";
    EXPECT_EQ(dax_close(nullptr), -1);
}

// The dummy device keeps no record: both directions report success and change nothing.
TEST_F(CameraChannelTest, DummyDeviceKeepsNoRecord) {
    Channel dev(dax_open_channel("dmy", 0, 0));
    ASSERT_TRUE(dev);
    Dependent record{};
    // A pattern that a zeroed or filled record would not show, so the byte tested below proves
    // that the fetch left the caller's memory alone.
    std::memset(&record, 0x5A, sizeof record);
    EXPECT_EQ(qor_get_dependent(dev.get(), &record), 0);
    EXPECT_EQ(reinterpret_cast<unsigned char *>(&record)[100], 0x5A);
    EXPECT_EQ(qor_set_dependent(dev.get(), &record), 0);
    EXPECT_EQ(read_file(dev->qor_devname), "") << "nothing written to the backing file";
}

TEST_F(CameraChannelTest, BoardPredicates) {
    Channel grabber(dax_open_channel("dax", 0, 0));
    Channel simulator(dax_open_channel("dax", 1, 0));
    Channel io(dax_open_channel("fex", 0, 0));
    ASSERT_TRUE(grabber && simulator && io);
    EXPECT_EQ(dax_is_cameralink(grabber.get()), 1);
    EXPECT_EQ(dax_is_simulator(grabber.get()), 0);
    EXPECT_EQ(dax_is_simulator(simulator.get()), 1);
    EXPECT_EQ(dax_is_cameralink(io.get()), 0);
    // Changes the answer through the record alone: the board behind the channel is the same one
    // that gave 0 on the line before.
    io->dd_p->cameralink = 1;
    EXPECT_EQ(dax_is_cameralink(io.get()), 1) << "a record marked Camera Link";
}

TEST_F(CameraChannelTest, ABoardOfId145IsASimulatorWhenItsPromSaysSo) {
    // The configuration's name is the PROM's id text, read at the default segment's id.
    constexpr uint32_t kIdAddress = 0x7FFF80;
    // The name must begin with clsim or dclsim: myclsim.bit contains the word further in and does
    // not count.
    struct Case {
        const char *id;
        int simulator;
    } cases[] = {{"clsim_3v-12.bit", 1},
                 {"dclsim.bit", 1},
                 {"camera_link.bit", 0},
                 {"myclsim.bit", 0},
                 {"", 0}};
    for (const Case &c : cases) {
        // The board is set up again per case, so the channel opened below reads this case's id
        // text.
        use_boards("board: dax\ndevice_id: 145\nprom: 10\n");
        std::vector<uint8_t> id(c.id, c.id + std::strlen(c.id));
        // The vector is built without the string's terminator; the zeros added here end the text
        // and fill the rest of the 128 bytes.
        id.resize(128, 0);
        ASSERT_TRUE(qorsim::set_flash_contents("dax0", kIdAddress, id));
        Channel dev(dax_open_channel("dax", 0, 0));
        ASSERT_TRUE(dev);
        EXPECT_EQ(dax_is_simulator(dev.get()), c.simulator) << c.id;
    }
}

TEST_F(CameraChannelTest, CameraTypeIsCutToItsField) {
    Channel dev(dax_open_channel("dax", 0, 0));
    ASSERT_TRUE(dev);
    std::string long_name(200, 'x');
    EXPECT_EQ(dax_set_cameratype(dev.get(), long_name.c_str()), 0);
    // 200 characters are cut to 127, which leaves room for the terminator, and the call still
    // reports success.
    EXPECT_EQ(std::string(dax_get_cameratype(dev.get())), long_name.substr(0, 127));
    EXPECT_STREQ(dax_get_camera_model(dev.get()), "");
}

// The debug switch is process-wide, so each case runs in a child of its own; the exit code
// names what went wrong.
int debug_case(const char *first, const char *second, int level, bool camera_messages) {
    // A null leaves the variable as it is, so the open that follows finds it unset.
    if (first) setenv("DAXDEBUG", first, 1);
    Channel a(dax_open(nullptr, 0));
    if (second) setenv("DAXDEBUG", second, 1);
    Channel b(dax_open(nullptr, 0));
    if (!a || !b) return 2;
    if (dax_debug_level() != level) return 3;
    uint32_t mask = qor_msg_get_level(qor_msg_default_handle());
    // Both camera bits must be set to count as on; a mask with one of them is treated as off.
    bool on =
        (mask & (QOR_MSG_CAM_INFO | QOR_MSG_CAM_DEBUG)) == (QOR_MSG_CAM_INFO | QOR_MSG_CAM_DEBUG);
    return on == camera_messages ? 0 : 4;
}

TEST_F(CameraChannelTest, DebugEnvironmentIsReadUntilFoundSet) {
    struct {
        const char *what;
        const char *first, *second;
        int level;
        bool camera_messages;
    } cases[] = {
        {"2 switches the camera messages on", "2", nullptr, 2, true},
        {"0 enables nothing and is not looked up again", "0", "3", 0, false},
        {"unset is looked up again", nullptr, "1", 1, true},
        {"a set value is not looked up again", "1", "0", 1, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The child inherits the environment, so a value from the shell that started the tests
        // would otherwise decide the cases that rely on an unset variable.
        unsetenv("DAXDEBUG");
        // EXPECT_EXIT runs the statement in a child process, which keeps the level found there out
        // of the other cases. In the case "0" then "3", the 0 already counts as found, so the
        // level stays 0.
        EXPECT_EXIT(std::_Exit(debug_case(c.first, c.second, c.level, c.camera_messages)),
                    ::testing::ExitedWithCode(0), "");
    }
}

// Runs in the test process itself, so it ends with the level back at 0 and the default messages,
// for the tests that follow.
TEST(CameraDebug, LevelsAndMessages) {
    EXPECT_EQ(dax_debug(3), 0);
    EXPECT_EQ(dax_debug_level(), 3);
    dax_setdebug(nullptr, 0);
    EXPECT_EQ(dax_debug_level(), 0);
    dax_new_debug(1);
    // An exact comparison: switching debug on adds the two camera bits to the default level and
    // nothing else, and switching it off takes both away again.
    EXPECT_EQ(qor_msg_get_level(qor_msg_default_handle()),
              QOR_MSG_DEFAULT_LEVEL | QOR_MSG_CAM_INFO | QOR_MSG_CAM_DEBUG);
    dax_new_debug(0);
    EXPECT_EQ(qor_msg_get_level(qor_msg_default_handle()), QOR_MSG_DEFAULT_LEVEL);
    EXPECT_EQ(dax_debug_level(), 0);
}

} // namespace
