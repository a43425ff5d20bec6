// Cameras as a description file plugs them into a board's serial ports: what the lines give
// the camera, and what is wrong with a bad line.

#include <gtest/gtest.h>

#include <string>

#include "sim/description.h"
#include "support/capture.h"
#include "support/virtual_board.h"

namespace {

// Parses description text held in string literals and compares the cameras found with literal
// expected values. The tests of good text read the result through units[0] and then serial_peer
// with a channel number. One table pairs bad lines with the complete message parse_description
// must leave in its error string. The last test sends a bad line through a board file and
// qor_open_quiet instead, and reads the message from stderr.
TEST(CameraDescription, LinesDescribeTheCamera) {
    std::string error;
    // The adjacent literals join into one text. Each camera line stands ahead of the camera_ lines
    // for its channel, because those are refused until the channel has a camera.
    auto d = qorsim::parse_description("board: dax\ndevice_id: 52\n"
                                       "camera: 1 ascii\n"
                                       "camera_prefix: 1 :\n"
                                       "camera_command: 1 ID? = my camera 2.0\n"
                                       "camera_command: 1 NOP =\n"
                                       "camera_baud: 1 115200\n"
                                       "camera_setting: 1 GAIN 4\n"
                                       "camera_error: 1 E01 bad command\n"
                                       "camera_ok: 1 DONE\n"
                                       "camera_reply_end: 1 crlf\n"
                                       "camera_fault: 1 late 250\n"
                                       "camera: 2 duncan\n"
                                       "baud_register: missing\n"
                                       "serial_transmit_space: 512\n",
                                       "f.txt", &error);
    // An assertion rather than an expectation, since everything below dereferences d; on failure
    // it prints the parser's own message.
    ASSERT_TRUE(d) << error;
    qorsim::UnitDescription &u = d->units[0];
    // Two camera lines give two peers. The baud_register and serial_transmit_space lines carry no
    // channel number and end up on the unit itself.
    ASSERT_EQ(u.serial_peers.size(), 2u);
    // serial_peer takes the channel number written in the line, not a position in serial_peers:
    // the channels here are 1 and 2, and 0 has no camera.
    const qorsim::CameraDescription &c = u.serial_peer(1)->camera;
    EXPECT_EQ(c.kind, qorsim::CameraDescription::Kind::Ascii);
    EXPECT_EQ(c.prefix, ":");
    // Commands keep the order of the file, as pairs of command and reply split at the equals sign.
    // The size is asserted because the lines below index the list.
    ASSERT_EQ(c.commands.size(), 2u);
    EXPECT_EQ(c.commands[0].first, "ID?");
    // The reply runs to the end of the line, so its inner spaces survive.
    EXPECT_EQ(c.commands[0].second, "my camera 2.0");
    EXPECT_EQ(c.commands[1].first, "NOP");
    // Nothing after the equals sign means an empty reply. That differs from leaving the sign out,
    // which the table of bad lines expects to be refused.
    EXPECT_EQ(c.commands[1].second, "");
    EXPECT_EQ(c.baud, 115200);
    ASSERT_EQ(c.settings.size(), 1u);
    // The starting value is kept as text, so it is compared with "4" and not with a number.
    EXPECT_EQ(c.settings[0].initial, "4");
    EXPECT_EQ(c.error_reply, "E01 bad command");
    EXPECT_EQ(c.ok_reply, "DONE");
    EXPECT_TRUE(c.crlf);
    EXPECT_EQ(c.fault, qorsim::CameraDescription::Fault::Late);
    // The number after late is the delay; late without a number is refused.
    EXPECT_EQ(c.late_ms, 250);
    EXPECT_EQ(u.serial_peer(2)->camera.kind, qorsim::CameraDescription::Kind::Duncan);
    EXPECT_TRUE(u.baud_register_missing);
    EXPECT_EQ(u.serial_transmit_space, 512u);
}

TEST(CameraDescription, SettingsMayHaveAPatternAndARole) {
    using Role = qorsim::AsciiSetting::Role;
    std::string error;
    // The doubled backslashes matter: the parser receives the characters \x01 and \x81 and must
    // turn each escape into one byte itself. The EXP pattern is quoted because it contains a
    // space.
    auto d = qorsim::parse_description("board: dax\ndevice_id: 52\n"
                                       "camera: 0 ascii\n"
                                       "camera_framing: 0 stx\n"
                                       "camera_setting: 0 EXP 5 \"EXP %t\" role=exposure_us*1000\n"
                                       "camera_setting: 0 CB 0 \\x01cB1,%d\\x81 role=gain*2.5\n"
                                       "camera_setting: 0 BIN 11 role=binning\n"
                                       "camera_setting: 0 OFS 0\n"
                                       "camera: 1 smd 0x41\n"
                                       "camera_register: 1 0x0a 7\n",
                                       "f.txt", &error);
    ASSERT_TRUE(d) << error;
    const qorsim::CameraDescription &c = d->units[0].serial_peer(0)->camera;
    EXPECT_TRUE(c.stx_framing);
    ASSERT_EQ(c.settings.size(), 4u);
    // Rows follow the order of the setting lines. BIN and OFS show the defaults: no pattern gives
    // an empty one, no role gives None, and no factor gives a scale of 1. The CB pattern is
    // written as two literals because c, B and 1 are hex digits, which a single literal would take
    // into the \x01 escape.
    struct {
        const char *name, *initial, *pattern;
        Role role;
        double scale;
    } expected[] = {
        {"EXP", "5", "EXP %t", Role::ExposureUs, 1000},
        {"CB", "0",
         "\x01"
         "cB1,%d\x81",
         Role::Gain, 2.5},
        {"BIN", "11", "", Role::Binning, 1},
        {"OFS", "0", "", Role::None, 1},
    };
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(c.settings[i].name, expected[i].name);
        EXPECT_EQ(c.settings[i].initial, expected[i].initial);
        EXPECT_EQ(c.settings[i].pattern, expected[i].pattern);
        EXPECT_EQ(c.settings[i].role, expected[i].role);
        // Exact comparison of doubles works here because 1000, 2.5 and 1 all have exact binary
        // forms.
        EXPECT_EQ(c.settings[i].scale, expected[i].scale);
    }
    const qorsim::CameraDescription &smd = d->units[0].serial_peer(1)->camera;
    EXPECT_EQ(smd.kind, qorsim::CameraDescription::Kind::Smd);
    EXPECT_EQ(smd.smd_type, 0x41);
    ASSERT_EQ(smd.registers.size(), 1u);
    // A register is a pair of number and value, and each may be hex or decimal: 0x0a and 7 stand
    // in the same line.
    EXPECT_EQ(smd.registers[0], std::make_pair(0x0a, 7));
}

TEST(CameraDescription, BadCameraLinesNameTheFileAndLine) {
    struct {
        // Where a case has two lines, the first is valid and only sets up the channel; the second
        // is the one refused.
        const char *lines;
        const char *error;
    } cases[] = {
        {"camera: 0 sony\n", "cam.txt:3: bad camera '0 sony' (<channel> ascii, basler, duncan, "
                             "specinst, or smd [<type>])"},
        {"camera: ascii\n", "cam.txt:3: bad camera 'ascii' (<channel> ascii, basler, duncan, "
                            "specinst, or smd [<type>])"},
        {"camera: 0 ascii\ncamera: 0 basler\n", "cam.txt:4: channel 0 already has a serial peer"},
        {"camera_setting: 0 GAI 1\n",
         "cam.txt:3: 'camera_setting' needs the number of a channel given a camera by an earlier "
         "'camera' line"},
        {"camera: 0 ascii\ncamera_setting: 0 GAI\n", "cam.txt:4: bad camera_setting '0 GAI'"},
        {"camera: 0 ascii\ncamera_command: 0 ID?\n", "cam.txt:4: bad camera_command '0 ID?'"},
        {"camera: 0 ascii\ncamera_command: 0 A =B\n", "cam.txt:4: bad camera_command '0 A =B'"},
        {"camera: 0 ascii\ncamera_baud: 0 fast\n", "cam.txt:4: bad camera_baud '0 fast'"},
        {"camera: 0 ascii\ncamera_fault: 0 late\n", "cam.txt:4: bad camera_fault '0 late'"},
        {"camera: 0 ascii\ncamera_fault: 0 noisy\n", "cam.txt:4: bad camera_fault '0 noisy'"},
        {"camera: 0 ascii\ncamera_reply_end: 0 lf\n", "cam.txt:4: bad camera_reply_end '0 lf'"},
        {"camera: 0 ascii\ncamera_colour: 0 red\n", "cam.txt:4: unknown keyword 'camera_colour'"},
        {"baud_register: broken\n", "cam.txt:3: bad baud_register 'broken' (missing or present)"},
        {"serial_transmit_space: 0\n", "cam.txt:3: bad serial_transmit_space '0' (1 to 65536)"},
        {"camera: 7 ascii\n", "cam.txt: board dax0 has no channel 7 for its serial peer"},
        {"camera: 0 smd 0x100\n", "cam.txt:3: bad camera '0 smd 0x100' (<channel> ascii, "
                                  "basler, duncan, specinst, or smd [<type>])"},
        {"camera: 0 ascii 3\n", "cam.txt:3: bad camera '0 ascii 3' (<channel> ascii, basler, "
                                "duncan, specinst, or smd [<type>])"},
        {"camera: 0 ascii\ncamera_setting: 0 G 1 G=%s\n",
         "cam.txt:4: bad camera_setting '0 G 1 G=%s'"},
        {"camera: 0 ascii\ncamera_setting: 0 G 1 G=\n", "cam.txt:4: bad camera_setting '0 G 1 G='"},
        {"camera: 0 ascii\ncamera_setting: 0 G 1 role=brightness\n",
         "cam.txt:4: bad camera_setting '0 G 1 role=brightness'"},
        {"camera: 0 ascii\ncamera_setting: 0 G 1 role=gain*0\n",
         "cam.txt:4: bad camera_setting '0 G 1 role=gain*0'"},
        {"camera: 0 ascii\ncamera_setting: 0 G 1 role=binning*2\n",
         "cam.txt:4: bad camera_setting '0 G 1 role=binning*2'"},
        {"camera: 0 ascii\ncamera_setting: 0 G 1 \"G %d\n",
         "cam.txt:4: bad camera_setting '0 G 1 \"G %d'"},
        {"camera: 0 ascii\ncamera_setting: 0 G 1 G%d G%x\n",
         "cam.txt:4: bad camera_setting '0 G 1 G%d G%x'"},
        {"camera: 0 ascii\ncamera_framing: 0 etx\n", "cam.txt:4: bad camera_framing '0 etx'"},
        {"camera: 0 smd\ncamera_register: 0 0x40 1\n", "cam.txt:4: bad camera_register '0 0x40 1'"},
        {"camera: 0 smd\ncamera_register: 0 2 256\n", "cam.txt:4: bad camera_register '0 2 256'"},
    };
    for (const auto &c : cases) {
        // A fresh string for each case, so a message left by the previous one cannot satisfy the
        // comparison.
        std::string error;
        std::string text = std::string("board: dax\ndevice_id: 52\n") + c.lines;
        // The case's text is printed on failure, since all rows share this one line.
        EXPECT_FALSE(qorsim::parse_description(text, "cam.txt", &error)) << c.lines;
        EXPECT_EQ(error, c.error);
    }
}

// GoogleTest does not let TEST and TEST_F share a suite name, so the test that needs the virtual
// board fixture gets a fixture name of its own.
class CameraDescriptionFileTest : public VirtualBoardTest {};

TEST_F(CameraDescriptionFileTest, ABadCameraLineInTheSelectedFileIsReported) {
    use_boards("board: dax\ndevice_id: 52\ncamera: 0 ascii\ncamera_setting: 0\n");
    // Capturing has to begin before the open, because the message is written while the open is
    // failing.
    CaptureStream err(stderr);
    EXPECT_FALSE(Handle(qor_open_quiet("dax", 0))) << "a set that cannot be loaded has no boards";
    // The whole captured text is compared, so a second message or a missing newline would fail
    // too.
    EXPECT_EQ(err.finish(), "qorsim: " + path("boards.txt") + ":4: bad camera_setting '0'\n");
}

} // namespace
