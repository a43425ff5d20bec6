// Camera modes, the shutter lock, binning and status queries against virtual cameras: what the
// camera is sent, what lands in the interface's registers and the record, and what the
// camera's answers set.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "abi/register_map.h"
#include "libdax.h"
#include "support/capture.h"
#include "support/serial_channel.h"

namespace {

using namespace qor::regs;

// Drives the mode, lock, binning and status calls of the library through one open channel of a
// described board. A test opens the channel with camera(), seeds the fields of the record that the
// call reads, and then checks the result, the record, the registers and the bytes sent. The log of
// sent bytes keeps growing over a test, so a test that makes several calls notes its length first
// and compares what was added since. Most tables run on one channel, so a row may find what the
// row before it left in the registers and the record.
class CameraModesTest : public VirtualBoardTest {
  protected:
    // A caller that passes its own lines replaces the default, so it must repeat the "camera: 0
    // ascii" line. A failed open is reported with EXPECT, because ASSERT returns without a value
    // and cannot be used in a function that returns one.
    SerialChannel camera(const std::string &lines = "camera: 0 ascii\n") {
        use_boards("board: dax\ndevice_id: 52\n" + lines);
        SerialChannel c = open_serial_channel(0, 0, "", "\r", 50);
        EXPECT_TRUE(c.dev);
        return c;
    }

    // What the camera received since the mark.
    std::string sent_since(size_t mark) { return bytes_sent("dax0", 0).substr(mark); }
};

// Rows with method 3 expect trig_pulse 1 and bits added to DAX_CFG; rows with method 1 expect
// trig_pulse 0 and no added bits. The bits depend on the mode control too: 0x06 goes with mode
// control 0, and 0x02 with 0x10.
TEST_F(CameraModesTest, AModeSetsWhoTimesTheExposure) {
    using Setter = int (*)(DaxDev *, const char *);
    struct Case {
        Setter set;
        const char *mode;
        int min, max, multiplier, method;
        uint32_t mode_cntl, cfg_bits;
        const char *exposure_word;
        const char *sent;
    } cases[] = {
        {dax_set_mode_dvc, "ULT", 1, 2047, 10, 3, 0, 0x06, "EXP", "MDE ULT\r"},
        {dax_set_mode_dvc, "HNL", 1, 1044, 7, 3, 0, 0x06, "EXP", "MDE HNL\r"},
        {dax_set_mode_dvc, "HDO", 1, 1044, 1, 3, 0x10, 0x02, "EXP", "MDE HDO\r"},
        {dax_set_mode_dvc, "PDX", 1, 25500, 1, 1, 0x10, 0x00, "", "MDE PDX\r"},
        {dax_set_mode_kodak, "TR", 1, 255, 7, 3, 0x10, 0x02, "EXE", "MDE TR\r"},
        {dax_set_mode_kodak, "CD", 1, 25500, 7, 1, 0x10, 0x00, "", "MDE CD\r"},
        {dax_set_mode_atmel, "T=0", 0, 0, 7, 3, 0, 0x06, "I=", "T=0\r"},
        {dax_set_mode_atmel, "T=2", 1, 1044, 1, 3, 0x10, 0x02, "I=", "T=2\r"},
    };
    SerialChannel c = camera();
    for (const Case &k : cases) {
        // A row that expects a multiplier of 7 expects this seed to be still there after the call.
        c.record->timeout_multiplier = 7;
        // 0x81 shares no bit with 0x06, so the check shows that the setter keeps the other bits:
        // for ULT 0x81 becomes 0x87. Writing it again for the next row also drops the bits the
        // last one added.
        qor_reg_write(c.get(), DAX_CFG, 0x81);
        size_t mark = bytes_sent("dax0", 0).size();
        ASSERT_EQ(k.set(c.get(), k.mode), 0) << k.mode;
        EXPECT_EQ(c.record->shutter_speed_min, k.min) << k.mode;
        EXPECT_EQ(c.record->shutter_speed_max, k.max) << k.mode;
        EXPECT_EQ(c.record->timeout_multiplier, k.multiplier) << k.mode;
        EXPECT_EQ(c.record->camera_shutter_timing, k.method) << k.mode;
        EXPECT_EQ(c.record->trig_pulse, k.method == 3 ? 1 : 0) << k.mode;
        // This register is not reseeded between rows. "T=0" finds the 0x10 that "CD" left and has
        // to bring it back to 0.
        EXPECT_EQ(qor_reg_read(c.get(), kModeCntl), k.mode_cntl) << k.mode;
        EXPECT_EQ(qor_reg_read(c.get(), DAX_CFG), 0x81u | k.cfg_bits) << k.mode;
        EXPECT_STREQ(c.record->serial_exposure, k.exposure_word) << k.mode;
        EXPECT_EQ(sent_since(mark), k.sent) << k.mode;
    }
}

// Four refused calls leave three warnings, and the last of these carries no mode name. The value
// 99 is no mode's maximum in the table above, so any setter that wrote its limits before refusing
// would show.
TEST_F(CameraModesTest, AnUnknownModeChangesNothing) {
    SerialChannel c = camera();
    c.record->shutter_speed_max = 99;
    CameraDebugCapture log;
    EXPECT_EQ(dax_set_mode_dvc(c.get(), "XYZ"), -1);
    EXPECT_EQ(dax_set_mode_atmel(c.get(), "T=9"), -1);
    EXPECT_EQ(dax_set_mode_kodak(c.get(), "ZZ"), -1);
    EXPECT_EQ(dax_set_mode_dvc(c.get(), nullptr), -1);
    EXPECT_EQ(log.finish(), "WARNING: unsupported DVC mode: XYZ\n"
                            "WARNING: unsupported ATMEL mode: T=9\n"
                            "WARNING: unsupported DVC mode: \n");
    EXPECT_EQ(c.record->shutter_speed_max, 99);
    EXPECT_EQ(bytes_sent("dax0", 0), "");
}

TEST_F(CameraModesTest, TheShutterLockByEachMethod) {
    // The record's lock_shutter picks the method. Method 0 succeeds without sending anything, and
    // the unknown method 7 comes back as the result, also without a command.
    struct Case {
        int method;
        int result;
        const char *locked, *unlocked;
    } cases[] = {
        {3, 0, "SHE OF\r", "SHE ON\r"},
        {21, 0, "SHE FO\r", "SHE ON\r"},
        {22, 0, "ASH O\r", "ASH A\r"},
        {0, 0, "", ""},
        {7, 7, "", ""},
    };
    SerialChannel c = camera();
    for (const Case &k : cases) {
        c.record->lock_shutter = k.method;
        size_t mark = bytes_sent("dax0", 0).size();
        EXPECT_EQ(dax_enable_lock(c.get(), 1), k.result) << k.method;
        EXPECT_EQ(sent_since(mark), k.locked) << k.method;
        mark = bytes_sent("dax0", 0).size();
        EXPECT_EQ(dax_enable_lock(c.get(), 0), k.result) << k.method;
        EXPECT_EQ(sent_since(mark), k.unlocked) << k.method;
    }
    // Method 1 works through bit 0x08 of the mode control instead of a serial command. Starting
    // from 0x10 shows that the other bit survives: locking gives 0x18, unlocking 0x10 again.
    c.record->lock_shutter = 1;
    qor_reg_write(c.get(), kModeCntl, 0x10);
    EXPECT_EQ(dax_enable_lock(c.get(), 1), 0);
    EXPECT_EQ(qor_reg_read(c.get(), kModeCntl), 0x18u);
    EXPECT_EQ(dax_enable_lock(c.get(), 0), 0);
    EXPECT_EQ(qor_reg_read(c.get(), kModeCntl), 0x10u);
}

TEST_F(CameraModesTest, BinningSendsTheCamerasCommand) {
    // The command word decides how the factors are written. With "BIN", 2 by 4 goes out as the
    // digits 42, the vertical factor first; "B=" sends 1 for 2 by 2, and "BX" sends the horizontal
    // factor alone. An empty word or a factor of 3 or 0 is refused before anything is sent.
    struct Case {
        const char *word;
        int xbin, ybin;
        int result;
        const char *sent;
    } cases[] = {
        {"BIN", 2, 4, 0, "BIN 42\r"}, {"B=", 2, 2, 0, "B=1\r"}, {"BX", 2, 1, 0, "BX 2\r"},
        {"BN=", 4, 4, 0, "BN=4\r"},   {"", 2, 2, -1, ""},       {"BIN", 3, 1, -1, ""},
        {"BIN", 1, 1, 0, "BIN 11\r"}, {"BIN", 2, 0, -1, ""},
    };
    SerialChannel c = camera();
    c.record->roi_enabled = 0;
    for (const Case &k : cases) {
        std::snprintf(c.record->serial_binning, sizeof c.record->serial_binning, "%s", k.word);
        size_t mark = bytes_sent("dax0", 0).size();
        EXPECT_EQ(dax_set_binning(c.get(), k.xbin, k.ybin), k.result) << k.word << k.xbin;
        EXPECT_EQ(sent_since(mark), k.sent) << k.word << k.xbin;
        if (k.result == 0) {
            EXPECT_EQ(c.record->binx, k.xbin);
        }
    }
}

TEST_F(CameraModesTest, BinningScalesTheRegionOfInterest) {
    SerialChannel c = camera();
    Dependent &dd = *c.record;
    std::snprintf(dd.serial_binning, sizeof dd.serial_binning, "BIN");
    dd.roi_enabled = 1;
    // A previous factor of 0 must not upset the scaling: hskip still goes from 10 to 5, as it
    // would from a factor of 1.
    dd.binx = 0;
    dd.biny = 1;
    dd.width = 1022;
    dd.height = 600;
    dd.hskip = 10;
    dd.vskip = 4;
    ASSERT_EQ(dax_set_binning(c.get(), 2, 2), 0);
    EXPECT_EQ(dd.hskip, 5);
    // Half of 1022 is 511, and the expected 508 is the next multiple of 4 below it. Half of 600 is
    // 300, which is such a multiple already.
    EXPECT_EQ(dd.hactv, 508);
    EXPECT_EQ(dd.vskip, 2);
    EXPECT_EQ(dd.vactv, 300);
    EXPECT_EQ(dd.binx, 2);
    EXPECT_EQ(dd.biny, 2);
}

TEST_F(CameraModesTest, StatusRepliesSetTheRecord) {
    // The line breaks inside a reply are written as a backslash and an n, since a real newline
    // ends the line of the board description. The exposure word or the camera class selects the
    // query, and with it how numbers are read: "EXP 100" is hexadecimal and gives 256, "I=300" is
    // decimal.
    struct Case {
        const char *what;
        const char *camera;
        const char *exposure_word, *camera_class;
        int level, gain, shutter, binx, biny;
    } cases[] = {
        {"Kodak, decimal exposure", "camera_command: 0 STS? = BKE 12\\nGAE 3\\nEXE 12.6\\nBNS 22\n",
         "EXE", "", 12, 3, 200, 2, 2},
        {"Kodak, whole exposure", "camera_command: 0 STS? = EXE 200\\nBNS 2x\n", "EXE", "", -1, -1,
         200, -1, -1},
        {"DVC, hexadecimal", "camera_command: 0 STA = OFS 1f\\nGAI 0a\\nEXP 100\\nBIN 21\n", "EXP",
         "", 31, 10, 256, 2, 1},
        {"Atmel", "camera_command: 0 !=3 = G=5\\nI=300\\nB=1\n", "I=", "", -1, 5, 300, 2, 2},
        {"Hamamatsu",
         "camera_command: 0 ?CEG = CEG 7\ncamera_command: 0 ?CEO = CEO 9\n"
         "camera_command: 0 ?SHT = SHT 40\n",
         "", "Hamamatsu", 9, 7, 40, -1, -1},
    };
    for (const Case &k : cases) {
        SerialChannel c = camera(std::string("camera: 0 ascii\n") + k.camera);
        Dependent &dd = *c.record;
        std::snprintf(dd.serial_exposure, sizeof dd.serial_exposure, "%s", k.exposure_word);
        std::snprintf(dd.camera_class, sizeof dd.camera_class, "%s", k.camera_class);
        // Values that the reply lacks or garbles must stay at -1, as both binning factors do after
        // "BNS 2x".
        dd.level = dd.gain = dd.shutter_speed = dd.binx = dd.biny = -1;
        EXPECT_EQ(dax_update_values_from_camera(c.get()), 0) << k.what;
        EXPECT_EQ(dd.level, k.level) << k.what;
        EXPECT_EQ(dd.gain, k.gain) << k.what;
        EXPECT_EQ(dd.shutter_speed, k.shutter) << k.what;
        EXPECT_EQ(dd.binx, k.binx) << k.what;
        EXPECT_EQ(dd.biny, k.biny) << k.what;
        c.dev.reset();
    }
}

TEST_F(CameraModesTest, TheDvcStateCarriesTheMode) {
    SerialChannel c =
        camera("camera: 0 ascii\ncamera_command: 0 STA = MDE=HDO\\nEXP 2a\\nBIN 12\n");
    std::snprintf(c.record->camera_class, sizeof c.record->camera_class, "dvc 1312");
    c.record->level = 3;
    c.record->gain = 4;
    DaxDvcState state;
    // Filling the struct with a nonzero byte shows that the call itself wrote the fields checked
    // below. Level and gain are not in the reply, so they come from the record.
    std::memset(&state, 'z', sizeof state);
    ASSERT_EQ(dax_get_dvc_state(c.get(), &state), 0);
    EXPECT_EQ(std::string(state.mode, 3), "HDO");
    EXPECT_EQ(state.exposure, 42);
    EXPECT_EQ(state.binx, 1);
    EXPECT_EQ(state.biny, 2);
    EXPECT_EQ(state.blacklevel, 3);
    EXPECT_EQ(state.gain, 4);
}

TEST_F(CameraModesTest, NoAnswerOrNoFamilyIsAFailure) {
    SerialChannel c = camera("camera: 0 ascii\ncamera_fault: 0 silent\n");
    std::snprintf(c.record->serial_exposure, sizeof c.record->serial_exposure, "EXE");
    c.record->shutter_speed = 5;
    EXPECT_EQ(dax_update_values_from_camera(c.get()), -1);
    EXPECT_EQ(c.record->shutter_speed, 5);
    // Without an exposure word or a class there is no query to choose, so this call fails for
    // another reason than the silent camera above.
    c.record->serial_exposure[0] = '\0';
    EXPECT_EQ(dax_update_values_from_camera(c.get()), -1) << "a family without a status query";
    std::snprintf(c.record->camera_class, sizeof c.record->camera_class, "DVC");
    DaxDvcState state{};
    EXPECT_EQ(dax_get_dvc_state(c.get(), &state), -1);
    EXPECT_EQ(state.exposure, 5) << "filled from the record";
}

} // namespace
