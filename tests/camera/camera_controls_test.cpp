// Exposure, gain and black level against virtual cameras of every family: each value is
// checked where it lands (the camera's own register or setting, read back from the camera's
// state, and the picture state it publishes), on the grabber's exposure timer, or in the
// bytes the camera was sent; and cameras that refuse, stay silent or garble give the
// documented results.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "abi/register_map.h"
#include "camera/controls_internal.h"
#include "libdax.h"
#include "sim/qorsim.h"
#include "support/capture.h"
#include "support/serial_channel.h"

namespace {

using namespace qor::regs;

// Record fields as a camera file sets them for one camera.
struct Words {
    // Brace lists in the tables fill these fields in order: format, method, exposure, gain,
    // offset. A case that needs a gain word alone therefore writes an empty exposure word before
    // it, as in {DAX_SERIAL_ASCII, 0, "", "GAIN=%d"}; adding or moving a field shifts the meaning
    // of those lists without a compile error.
    int format = DAX_UNSET;
    int method = 0;
    const char *exposure = "";
    const char *gain = "";
    const char *offset = "";
};

// Overwrites all five fields, so a word that the case leaves at its default clears what the record
// held before. Cases that assign dd.camera_shutter_timing directly rely on plain_channel having
// cleared the words already. Text longer than a record field is cut by snprintf, never written
// past it.
void set_words(Dependent &dd, const Words &w) {
    dd.serial_format = w.format;
    dd.camera_shutter_timing = w.method;
    std::snprintf(dd.serial_exposure, sizeof dd.serial_exposure, "%s", w.exposure);
    std::snprintf(dd.serial_gain, sizeof dd.serial_gain, "%s", w.gain);
    std::snprintf(dd.serial_offset, sizeof dd.serial_offset, "%s", w.offset);
}

// Maker and model select a family where the case gives no method number. The tables spell the
// maker as HAMAMATSU, Hamamatsu and hamamatsu, and the model as C8484-05, C8484 and 8484-03G, and
// expect the same two-value gain for all of them, so the match must not depend on case or on the
// exact model text.
void set_class(Dependent &dd, const char *maker, const char *model) {
    std::snprintf(dd.camera_class, sizeof dd.camera_class, "%s", maker);
    std::snprintf(dd.camera_model, sizeof dd.camera_model, "%s", model);
}

// Fixture for one virtual camera at a time. camera() describes a board and opens channel 0 with a
// neutral record; the test then edits that record in place to pick a family, calls a setter, and
// looks at the camera, the registers or the bytes sent. The edit has to come after camera() or
// plain_channel(), since both reset the record fields.
class CameraControlsTest : public VirtualBoardTest {
  protected:
    void SetUp() override {
        VirtualBoardTest::SetUp();
        // The SMD camera type is remembered for the whole process, not per channel. Without this
        // call a test could run with the type learnt by an earlier one and would not see the type
        // query among the bytes sent.
        dax::controls::forget_smd_camera();
    }

    // Channel 0 of a grabber with the camera the lines describe, its record that of a camera
    // of no particular family: replies waited for 50 ms, no method, no camera class.
    SerialChannel camera(const std::string &lines) {
        // The lines are appended to the board description as they stand, so each must end in a
        // newline. New boards also start a new record of bytes sent: tests that call camera() in a
        // loop compare the whole of bytes_sent() with the bytes of one case.
        use_boards("board: dax\ndevice_id: 52\n" + lines);
        return plain_channel(0, 0);
    }

    // Opens a channel with a carriage return as terminator and puts the record into a state that
    // selects no family. A failed open is reported with EXPECT, because gtest's ASSERT macros need
    // a function returning void; the channel then comes back without a device, and callers that go
    // on to use the record should check c.dev first.
    static SerialChannel plain_channel(int unit, int channel) {
        SerialChannel c = open_serial_channel(unit, channel, "", "\r", 50);
        EXPECT_TRUE(c.dev);
        if (!c.dev) return c;
        Dependent &dd = *c.record;
        set_words(dd, Words{});
        dd.camera_shutter_speed = 0;
        // These two fields choose a route of their own: 33 in set_gain or set_offset sends gain or
        // black level the SMD way, and 32 in set_gain uses the mode control latch. Zero leaves the
        // choice to the words, the method and the class.
        dd.set_gain = dd.set_offset = 0;
        dd.trig_pulse = 1;
        dd.mode_cntl_norm = 0;
        dd.serial_respcnt = 1;
        dd.serial_response[0] = '\0';
        // Reading the rate of an SMD camera changes this multiplier (to 4 in the test of the type
        // and rate), so it is put back to 1 for a channel that is opened again.
        dd.timeout_multiplier = 1;
        // Unset defaults make dax_set_defaults() send nothing; a test gives the ones it wants
        // sent.
        dd.default_shutter_speed = dd.default_gain = dd.default_offset = DAX_UNSET;
        set_class(dd, "", "");
        return c;
    }

    // Cuts the record of bytes sent at a position taken earlier with mark(). The mark must come
    // from the same camera() call: after new boards the record starts again, and substr throws
    // std::out_of_range when the mark lies beyond its end.
    std::string sent_since(size_t mark) { return bytes_sent("dax0", 0).substr(mark); }
    size_t mark() { return bytes_sent("dax0", 0).size(); }
};

std::string held(const std::string &name, const std::string &board = "dax0", int channel = 0) {
    return qorsim::camera_setting(board, channel, name).value_or("<none>");
}

using Held = std::vector<std::pair<std::string, std::string>>;

// One row of the family table: the camera is built from its description, setup edits the neutral
// record, set makes a single library call, and held is compared afterwards. Values in held are
// text in the form the model keeps them, so SMD registers appear in decimal ("70") and Basler or
// Duncan registers as hexadecimal byte strings ("881300").
struct FamilyCase {
    const char *name;
    std::string camera; // description lines of channel 0's camera
    std::function<void(Dependent &)> setup;
    std::function<int(DaxDev *)> set;
    int result;
    Held held; // what the camera keeps afterwards: its settings and its picture state
};

// The role turns the held value into picture state by its factor. Here the value is in
// milliseconds and the state in microseconds: 61234 is sent as the time 0001:01.234 and published
// as 61234 * 1000 = 61234000. CEG starts at L, so a gain of 1 has to change it to H to be seen.
const std::string kHamamatsuLines = "camera: 0 ascii\n"
                                    "camera_setting: 0 EXP 0 \"EXP %t\" role=exposure_us*1000\n"
                                    "camera_setting: 0 CEG L\n";
// The exposure number is a step with a factor of 100, so 9 gives a state of 900 microseconds. Gain
// goes out as two hexadecimal digits: 200 is held as C8, while the state shows 200.
const std::string kPulnixLines = "camera: 0 ascii\n"
                                 "camera_setting: 0 SM 0 :SM%d role=exposure_us*100\n"
                                 "camera_setting: 0 GM 0 :GM%02X role=gain\n";
// Black level takes two numbers in one command. The setter sends the same level in both places, as
// the frame "@BL4;4" in the test of family frames shows, and the camera's BL then reads as that
// single number.
const std::string kAdimecLines = "camera: 0 ascii\n"
                                 "camera_setting: 0 IT 0 @IT%d role=exposure_us\n"
                                 "camera_setting: 0 GA 0 @GA%d role=gain\n"
                                 "camera_setting: 0 BL 0 @BL%d;%d\n";
// Framed commands in hexadecimal, acknowledged by the byte 06. A Toshiba set is two frames, the
// value and then 6E01, so the description must answer that second command as well. Exposure 200 is
// held as C8 and published as 200 * 50 = 10000 microseconds.
const std::string kToshibaLines = "camera: 0 ascii\ncamera_framing: 0 stx\ncamera_ok: 0 \\x06\n"
                                  "camera_setting: 0 SH 0 68%02X role=exposure_us*50\n"
                                  "camera_setting: 0 GN 0 64%02X role=gain\n"
                                  "camera_command: 0 6E01 = \\x06\n";
// The commands lie between the bytes 01 and 81 inside the STX frame. A gain is followed by a
// second frame, cT0, which is why that command is described here too. Gain 320, the highest value
// accepted, is published as 320 * 2 = 640.
const std::string kCohuLines = "camera: 0 ascii\ncamera_framing: 0 stx\ncamera_ok: 0 ok\n"
                               "camera_setting: 0 E2 0 \\x01cE2,%d\\x81 role=exposure_us*1000\n"
                               "camera_setting: 0 B1 0 \\x01cB1,%d\\x81 role=gain*2\n"
                               "camera_setting: 0 B0 0 \\x01cB0,%d\\x81\n"
                               "camera_command: 0 \\x01cT0\\x81 = ok\n";
// The acknowledgement is long on purpose of the check: the same camera with the fault "short" must
// make the exposure fail, so the reply has to be complete and not just begin with INT OK. Exposure
// 250 is published as 250 * 10 = 2500 microseconds.
const std::string kSu320Lines = "camera: 0 ascii\ncamera_ok: 0 INT OK 0123456789ab\n"
                                "camera_setting: 0 INT 0 INT%d role=exposure_us*10\n";

// Builds the table from small makers of setup and set functions. Their lambdas capture by value
// because they are called long after this function has returned; a capture by reference would
// dangle. Words can be copied this way since its pointers refer to string literals.
std::vector<FamilyCase> family_cases() {
    auto words = [](Words w) { return [w](Dependent &dd) { set_words(dd, w); }; };
    auto exposure = [](int v) { return [v](DaxDev *d) { return dax_set_exposure(d, v); }; };
    auto gain = [](int v) { return [v](DaxDev *d) { return dax_set_gain(d, v); }; };
    auto blacklevel = [](int v) { return [v](DaxDev *d) { return dax_set_blacklevel(d, v); }; };
    // An SMD camera needs three selectors: the method, 33 in smd_words, for exposure, and set_gain
    // and set_offset for the other two controls. Setting all of them lets one setup serve the
    // exposure, gain and black level rows.
    auto smd = [](Words w) {
        return [w](Dependent &dd) {
            set_words(dd, w);
            dd.set_gain = dd.set_offset = 33;
        };
    };
    Words smd_words{DAX_UNSET, 33};
    // The SMD rows start from registers that are not zero, to show that a set keeps the other
    // bits. On type 0x11 exposure 2 turns register 2 from 0x40 into 70 (0x46), gain 1 turns 0x05
    // into 69 (0x45), and level 0x35 splits: the low digit 5 joins the 0x90 kept in register 8,
    // giving 149 (0x95), and the 3 goes to register 4. Wider values go low byte first: on type
    // 0x33 exposure 0x012345 becomes 69, 35 and 1, and on Basler 5000 (0x1388) becomes 88 13 00.
    return {
        {"plain word",
         "camera: 0 ascii\ncamera_setting: 0 EXP 0 role=exposure_us*1000\n",
         words({DAX_SERIAL_ASCII, 0, "EXP"}),
         exposure(50),
         0,
         {{"EXP", "50"}, {"state.exposure_us", "50000"}}},
        {"word with a conversion",
         "camera: 0 ascii\ncamera_setting: 0 SHT 0 SHT=%d role=exposure_us*1000\n",
         words({DAX_SERIAL_ASCII, 0, "SHT=%d"}),
         exposure(20),
         0,
         {{"SHT", "20"}, {"state.exposure_us", "20000"}}},
        {"joined in STX and ETX",
         "camera: 0 ascii\ncamera_framing: 0 stx\n"
         "camera_setting: 0 INT 0 INT%d role=exposure_us\n",
         words({DAX_SERIAL_PULNIX_1010, 0, "INT"}),
         exposure(30),
         0,
         {{"INT", "30"}, {"state.exposure_us", "30"}}},
        {"hexadecimal",
         "camera: 0 ascii\ncamera_setting: 0 EXP 0 \"EXP %x\" role=exposure_us\n",
         words({DAX_SERIAL_ASCII_HEX, 0, "EXP"}),
         exposure(31),
         0,
         {{"EXP", "1f"}, {"state.exposure_us", "31"}}},
        {"Hamamatsu 4880 time",
         kHamamatsuLines,
         words({DAX_SERIAL_ASCII, 22, "EXP"}),
         exposure(61234),
         0,
         {{"EXP", "0001:01.234"}, {"state.exposure_us", "61234000"}}},
        {"gain word",
         "camera: 0 ascii\ncamera_setting: 0 GAIN 100 GAIN=%d role=gain*10\n",
         words({DAX_SERIAL_ASCII, 0, "", "GAIN=%d"}),
         gain(7),
         0,
         {{"GAIN", "7"}, {"state.gain", "70"}}},
        {"black level word",
         "camera: 0 ascii\ncamera_setting: 0 BL 0\n",
         words({DAX_SERIAL_ASCII, 0, "", "", "BL"}),
         blacklevel(12),
         0,
         {{"BL", "12"}}},
        {"binning",
         "camera: 0 ascii\ncamera_setting: 0 BIN 11 role=binning\n",
         [](Dependent &dd) {
             // Unequal factors make a swap visible: the call with 2 and 4 is held as "42", second
             // argument first, while the published binning reads 2x4.
             std::snprintf(dd.serial_binning, sizeof dd.serial_binning, "BIN");
             dd.roi_enabled = 0;
         },
         [](DaxDev *d) { return dax_set_binning(d, 2, 4); },
         0,
         {{"BIN", "42"}, {"state.binning", "2x4"}}},
        {"SU320",
         kSu320Lines,
         words({DAX_UNSET, 65}),
         exposure(250),
         0,
         {{"INT", "250"}, {"state.exposure_us", "2500"}}},
        {"Adimec exposure",
         kAdimecLines,
         words({DAX_UNSET, 67}),
         exposure(4000),
         0,
         {{"IT", "4000"}, {"state.exposure_us", "4000"}}},
        {"Adimec gain",
         kAdimecLines,
         [](Dependent &dd) { set_class(dd, "Adimec", "1000m"); },
         gain(150),
         0,
         {{"GA", "150"}, {"state.gain", "150"}}},
        {"Adimec black level",
         kAdimecLines,
         [](Dependent &dd) { set_class(dd, "Adimec", "1000m"); },
         blacklevel(33),
         0,
         {{"BL", "33"}}},
        {"Pulnix exposure",
         kPulnixLines,
         words({DAX_UNSET, 69}),
         exposure(9),
         0,
         {{"SM", "9"}, {"state.exposure_us", "900"}}},
        {"Pulnix gain",
         kPulnixLines,
         [](Dependent &dd) { set_class(dd, "PULNiX", "TM-1020"); },
         gain(0xC8),
         0,
         {{"GM", "C8"}, {"state.gain", "200"}}},
        {"Toshiba exposure",
         kToshibaLines,
         words({DAX_UNSET, 77}),
         exposure(200),
         0,
         {{"SH", "C8"}, {"state.exposure_us", "10000"}}},
        {"Toshiba gain",
         kToshibaLines,
         words({DAX_UNSET, 77}),
         gain(150),
         0,
         {{"GN", "96"}, {"state.gain", "150"}}},
        {"Cohu exposure",
         kCohuLines,
         words({DAX_UNSET, 78}),
         exposure(10),
         0,
         {{"E2", "10"}, {"state.exposure_us", "10000"}}},
        {"Cohu gain",
         kCohuLines,
         words({DAX_UNSET, 78}),
         gain(320),
         0,
         {{"B1", "320"}, {"state.gain", "640"}}},
        {"Cohu black level",
         kCohuLines,
         words({DAX_UNSET, 78}),
         blacklevel(1023),
         0,
         {{"B0", "1023"}}},
        {"Hamamatsu C8484 gain",
         kHamamatsuLines,
         [](Dependent &dd) { set_class(dd, "HAMAMATSU", "C8484-05"); },
         gain(1),
         0,
         {{"CEG", "H"}}},
        {"SMD 0x11 exposure",
         "camera: 0 smd 0x11\ncamera_register: 0 2 0x40\n",
         smd(smd_words),
         exposure(2),
         0,
         {{"reg.02", "70"}, {"state.exposure_us", "2000"}}},
        {"SMD 0x11 gain",
         "camera: 0 smd 0x11\ncamera_register: 0 2 0x05\n",
         smd(smd_words),
         gain(1),
         0,
         {{"reg.02", "69"}, {"state.gain", "200"}}},
        {"SMD 0x11 black level",
         "camera: 0 smd 0x11\ncamera_register: 0 8 0x93\n",
         smd(smd_words),
         blacklevel(0x35),
         0,
         {{"reg.08", "149"}, {"reg.04", "3"}}},
        {"SMD 0x14 exposure",
         "camera: 0 smd 0x14\n",
         smd(smd_words),
         exposure(3),
         0,
         {{"reg.02", "111"}, {"state.exposure_us", "4000"}}},
        {"SMD 0x14 gain",
         "camera: 0 smd 0x14\ncamera_register: 0 1 0x21\n",
         smd(smd_words),
         gain(5),
         0,
         {{"reg.01", "49"}, {"state.gain", "200"}}},
        {"SMD 0x33 exposure",
         "camera: 0 smd 0x33\n",
         smd(smd_words),
         exposure(0x012345),
         0,
         {{"reg.0a", "69"}, {"reg.0b", "35"}, {"reg.0c", "1"}, {"state.exposure_us", "74565"}}},
        {"SMD 0x38 exposure",
         "camera: 0 smd 0x38\ncamera_register: 0 0x0a 3\n",
         smd(smd_words),
         exposure(5),
         0,
         {{"reg.02", "5"}, {"state.exposure_us", "5000"}}},
        {"SMD 0x41 gain",
         "camera: 0 smd 0x41\n",
         smd(smd_words),
         gain(0x1F4),
         0,
         {{"aux.05", "244"}, {"aux.06", "1"}, {"state.gain", "500"}}},
        {"SMD 0x41 black level",
         "camera: 0 smd 0x41\n",
         smd(smd_words),
         blacklevel(0x302),
         0,
         {{"aux.02", "2"}, {"aux.03", "3"}}},
        {"Spectral Instruments exposure",
         "camera: 0 specinst\n",
         words({DAX_UNSET, 36}),
         exposure(40),
         0,
         {{"param.8", "40"}, {"state.exposure_us", "40000"}}},
        {"Spectral Instruments gain",
         "camera: 0 specinst\n",
         [](Dependent &dd) { dd.camera_shutter_speed = 36; },
         gain(2),
         0,
         {{"param.b", "2"}, {"state.gain", "400"}}},
        {"Basler 202k exposure",
         "camera: 0 basler\n",
         words({DAX_UNSET, 66}),
         exposure(5000),
         0,
         {{"reg.a6", "881300"}, {"state.exposure_us", "5000"}}},
        {"Basler 202k gain",
         "camera: 0 basler\n",
         words({}),
         [](DaxDev *d) { return dax_set_gain_basler202k(d, 10, 30); },
         0,
         {{"reg.80", "0a00"}, {"reg.82", "1e00"}, {"state.gain", "120"}}},
        {"Basler 202k offset",
         "camera: 0 basler\n",
         words({}),
         [](DaxDev *d) { return dax_set_offset_basler202k(d, 0x102, 7); },
         0,
         {{"reg.81", "0201"}, {"reg.83", "0700"}}},
        {"Duncan exposure",
         "camera: 0 duncan\n",
         words({}),
         [](DaxDev *d) { return dax_set_exposure_duncan_ch(d, 1500, 1); },
         0,
         {{"reg.14", "01dc05"}, {"state.exposure_us", "1500"}}},
        {"Duncan gain",
         "camera: 0 duncan\n",
         words({}),
         [](DaxDev *d) { return dax_set_gain_duncan_ch(d, 40, 2); },
         0,
         {{"reg.02", "022800"}, {"state.gain", "140"}}},
    };
}

// Runs the whole table in one process. Every row gets its own state directory, a forgotten SMD
// type and a new camera, so that a value held afterwards can come only from that row's description
// and its single set.
TEST_F(CameraControlsTest, EachFamilyHoldsTheValueItWasSent) {
    for (const FamilyCase &k : family_cases()) {
        SCOPED_TRACE(k.name);
        // Virtual cameras keep their registers in the state directory from one board description
        // to the next. A directory named after the case stops registers written by an earlier row
        // from showing up here; it has to be in the environment before camera() builds the boards.
        ScopedEnv state("QORSIM_DIR", path(std::string("state-") + k.name).c_str());
        // Rows with types 0x11, 0x14, 0x33, 0x38 and 0x41 follow one another; a remembered type
        // would send the registers of the previous camera.
        dax::controls::forget_smd_camera();
        SerialChannel c = camera(k.camera);
        ASSERT_TRUE(c.dev);
        k.setup(*c.record);
        EXPECT_EQ(k.set(c.get()), k.result);
        for (const auto &[name, value] : k.held)
            EXPECT_EQ(held(name), value) << name;
    }
}

// The same check on the cameras that the "families" preset puts on units 0 to 3, with three
// channels on the first three units and two on the last. The expected states follow from the
// camera's factor: Toshiba exposure 20 gives 20 * 50 = 1000 microseconds, Pulnix 4 gives 4 * 100 =
// 400, and SU320 7 gives 7 * 10 = 70.
TEST_F(CameraControlsTest, TheFamiliesPresetHoldsACameraOfEachFamily) {
    struct Case {
        int unit, channel;
        std::function<void(Dependent &)> setup;
        std::function<int(DaxDev *)> set;
        const char *key, *value;
    } cases[] = {
        {0, 0,
         [](Dependent &dd) {
             set_words(dd, {DAX_SERIAL_ASCII, 0, "EXP"});
         },
         [](DaxDev *d) { return dax_set_exposure(d, 20); }, "state.exposure_us", "20000"},
        {0, 0,
         [](Dependent &dd) {
             set_words(dd, {DAX_SERIAL_ASCII, 0, "", "GAIN=%d"});
         },
         [](DaxDev *d) { return dax_set_gain(d, 250); }, "state.gain", "250"},
        {0, 1, [](Dependent &dd) { dd.camera_shutter_timing = 33; },
         [](DaxDev *d) { return dax_set_exposure(d, 8); }, "state.exposure_us", "8000"},
        {0, 2, [](Dependent &dd) { dd.camera_shutter_timing = 36; },
         [](DaxDev *d) { return dax_set_gain(d, 1); }, "state.gain", "200"},
        {1, 0, [](Dependent &dd) { dd.camera_shutter_timing = 66; },
         [](DaxDev *d) { return dax_set_exposure(d, 700); }, "state.exposure_us", "700"},
        {1, 1, [](Dependent &) {}, [](DaxDev *d) { return dax_set_gain_duncan_ch(d, 30, 0); },
         "state.gain", "130"},
        {1, 2, [](Dependent &dd) { dd.camera_shutter_timing = 78; },
         [](DaxDev *d) { return dax_set_exposure(d, 3); }, "state.exposure_us", "3000"},
        {2, 0, [](Dependent &dd) { dd.camera_shutter_timing = 77; },
         [](DaxDev *d) { return dax_set_exposure(d, 20); }, "state.exposure_us", "1000"},
        {2, 1, [](Dependent &dd) { dd.camera_shutter_timing = 67; },
         [](DaxDev *d) { return dax_set_exposure(d, 500); }, "state.exposure_us", "500"},
        {2, 2, [](Dependent &dd) { dd.camera_shutter_timing = 69; },
         [](DaxDev *d) { return dax_set_exposure(d, 4); }, "state.exposure_us", "400"},
        {3, 0,
         [](Dependent &dd) {
             set_words(dd, {DAX_SERIAL_ASCII, 22, "EXP"});
         },
         [](DaxDev *d) { return dax_set_exposure(d, 1500); }, "state.exposure_us", "1500000"},
        {3, 1, [](Dependent &dd) { dd.camera_shutter_timing = 65; },
         [](DaxDev *d) { return dax_set_exposure(d, 7); }, "state.exposure_us", "70"},
    };
    // The preset is loaded once for all rows, so the cameras live on between them. Channel 0 of
    // unit 0 appears twice, for exposure and then for gain, and plain_channel() clears the first
    // row's words before the second sets its own.
    use_preset("families");
    for (const Case &k : cases) {
        SCOPED_TRACE(std::to_string(k.unit) + "/" + std::to_string(k.channel));
        dax::controls::forget_smd_camera();
        SerialChannel c = plain_channel(k.unit, k.channel);
        ASSERT_TRUE(c.dev);
        k.setup(*c.record);
        EXPECT_EQ(k.set(c.get()), 0);
        EXPECT_EQ(held(k.key, "dax" + std::to_string(k.unit), k.channel), k.value);
    }
}

// Sets values, spoils the record, and lets dax_update_values_from_camera() fill it again from the
// camera's answers. Maker and words both matter, since the queries differ by family. A level or
// bin of 0 in a row means that the control is not exercised, which matches the empty word in that
// row.
TEST_F(CameraControlsTest, StatusQueriesReadBackWhatTheControlsSet) {
    struct Case {
        int channel;
        Words words;
        const char *maker, *binning_word;
        int exposure, gain, level, bin;
    } cases[] = {
        {0, {DAX_SERIAL_ASCII, 0, "EXE", "DGN", "BKE"}, "Kodak", "", 200, 5, 7, 0},
        {1, {DAX_SERIAL_ASCII, 0, "EXP", "GAI", "OFS"}, "DVC", "BIN", 9, 7, 5, 2},
        {2, {DAX_SERIAL_ASCII, 0, "I=", "G=", ""}, "Atmel", "B=", 100, 5, 0, 2},
    };
    use_preset("families");
    for (const Case &k : cases) {
        SCOPED_TRACE(k.maker);
        SerialChannel c = plain_channel(4, k.channel);
        ASSERT_TRUE(c.dev);
        Dependent &dd = *c.record;
        set_words(dd, k.words);
        set_class(dd, k.maker, "");
        std::snprintf(dd.serial_binning, sizeof dd.serial_binning, "%s", k.binning_word);
        std::snprintf(dd.serial_response, sizeof dd.serial_response, "OK");
        dd.roi_enabled = 0;
        ASSERT_EQ(dax_set_exposure(c.get(), k.exposure), 0);
        ASSERT_EQ(dax_set_gain(c.get(), k.gain), 0);
        if (k.level) {
            ASSERT_EQ(dax_set_blacklevel(c.get(), k.level), 0);
        }
        if (k.bin) {
            ASSERT_EQ(dax_set_binning(c.get(), k.bin, k.bin), 0);
        }
        // The setters leave the requested values in the record, so without this step the
        // comparison below would pass even if no query were made. No row uses -1 as a value.
        dd.shutter_speed = dd.gain = dd.level = dd.binx = dd.biny = -1;
        ASSERT_EQ(dax_update_values_from_camera(c.get()), 0);
        EXPECT_EQ(dd.shutter_speed, k.exposure);
        EXPECT_EQ(dd.gain, k.gain);
        if (k.level) {
            EXPECT_EQ(dd.level, k.level);
        }
        if (k.bin) {
            EXPECT_EQ(dd.binx, k.bin);
        }
    }
    // The units differ by camera although all three words are plain ASCII: 200 on the first is
    // 12600 microseconds, 63 for each step, while 100 on the third is 100000, a step of 1000.
    EXPECT_EQ(held("state.exposure_us", "dax4", 0), "12600");
    EXPECT_EQ(held("state.binning", "dax4", 1), "2x2");
    EXPECT_EQ(held("state.exposure_us", "dax4", 2), "100000");
}

// Sends a gain and then asks the camera itself with its own query text, so the check does not
// depend on the state the simulator publishes.
TEST_F(CameraControlsTest, TheCameraAnswersItsQueryWithTheValueSet) {
    struct Case {
        const char *camera;
        Words words;
        int value;
        const char *query, *answer;
    } cases[] = {
        {"camera_setting: 0 GAIN 1 GAIN=%d\n",
         {DAX_SERIAL_ASCII, 0, "", "GAIN=%d"},
         9,
         "GAIN?",
         "9"},
        {"camera_setting: 0 CEG L\n", {DAX_UNSET, 0}, 1, "?CEG", "CEG H"},
    };
    for (const Case &k : cases) {
        SerialChannel c = camera(std::string("camera: 0 ascii\n") + k.camera);
        set_words(*c.record, k.words);
        // Both rows carry the C8484 class, though it decides in the second alone. In the first,
        // the ASCII format and the gain word win: 9 goes out as GAIN=9, a value the C8484 rule
        // would refuse, since it takes 0 and 1. In the second the format is unset and gain 1
        // becomes CEG H.
        set_class(*c.record, "Hamamatsu", "C8484");
        ASSERT_EQ(dax_set_gain(c.get(), k.value), 0) << k.query;
        // The query fills lines supplied by the caller through an array of pointers, here 64 lines
        // of 64 bytes.
        char buf[64][64];
        char *lines[64];
        for (int i = 0; i < 64; ++i)
            lines[i] = buf[i];
        // The answer to the set, which nothing read, comes first.
        int n = dax_query_serial(c.get(), k.query, lines);
        // Guards the index n - 1 below: a negative or zero count would read before the array.
        ASSERT_GE(n, 1) << k.query;
        EXPECT_STREQ(lines[n - 1], k.answer);
    }
}

// The exposure lands in an 8-bit count and two decade bits, and what the bits mean depends on the
// method. With method 1 no bits stand for single steps: 1000 becomes 100 with Decade0, and 30000 /
// 100 = 300 is held to 255 with Decade1. With method 52 both bits stand for single steps, and 2000
// becomes 200 with neither.
TEST_F(CameraControlsTest, TheGrabberTimesTheExposureOfControlLineCameras) {
    struct Case {
        int method, mode_cntl, trig_pulse, value;
        uint32_t count, decades;
    } cases[] = {
        {1, 0x10, 0, 100, 100, 0},
        {1, 0x10, 0, 1000, 100, kDataPathDecade0},
        {1, 0x10, 0, 30000, 255, kDataPathDecade1},
        {52, 0, 1, 100, 100, kDataPathDecade0 | kDataPathDecade1},
        {52, 0, 1, 2000, 200, 0},
        {71, 0, 1, 300, 30, kDataPathDecade0},
        {9, 0, 0, 40, 40, 0},
    };
    SerialChannel c = camera("camera: 0 ascii\n");
    // All rows share one channel, so their order is part of the check: Decade0 must be gone again
    // for the 30000 row, and both bits must be cleared for 2000 after the row with 100 had set
    // them.
    for (const Case &k : cases) {
        c.record->camera_shutter_timing = k.method;
        c.record->mode_cntl_norm = k.mode_cntl;
        c.record->trig_pulse = k.trig_pulse;
        size_t m = mark();
        EXPECT_EQ(dax_set_exposure(c.get(), k.value), 0) << k.method << " " << k.value;
        EXPECT_EQ(qor_reg_read(c.get(), kShutter), k.count) << k.method << " " << k.value;
        EXPECT_EQ(qor_reg_read(c.get(), kDataPath) & (kDataPathDecade0 | kDataPathDecade1),
                  k.decades)
            << k.method << " " << k.value;
        // These methods use control lines, so a setter that also wrote to the serial port would be
        // caught here.
        EXPECT_EQ(sent_since(m), "") << k.method;
    }
}

// Method 9 depends on trig_pulse. With 0, as in the previous test, the grabber counts 40; with 1
// the setter returns -1, leaves the timer alone and sends nothing. The requested 40 is stored in
// the record all the same.
TEST_F(CameraControlsTest, ACameraTimedByItsTriggerPulseIsNotSentAnExposure) {
    SerialChannel c = camera("camera: 0 ascii\n");
    // A value other than the 40 requested, so that the check below can tell an untouched timer
    // from one that was written.
    qor_reg_write(c.get(), kShutter, 7);
    c.record->camera_shutter_timing = 9;
    c.record->trig_pulse = 1;
    EXPECT_EQ(dax_set_exposure(c.get(), 40), -1);
    EXPECT_EQ(c.record->shutter_speed, 40);
    EXPECT_EQ(qor_reg_read(c.get(), kShutter), 7u);
    EXPECT_EQ(bytes_sent("dax0", 0), "");
}

// Rules for turning a command word into text. A word without a conversion gets a space and the
// value, so an empty word sends " 7", and so does a word that is just %d. Otherwise the value
// fills up to four conversions (G%d,%d gives G7,7), %% gives one percent sign, and a backslash
// keeps the next conversion as text. A fifth conversion, %s, a lone or trailing percent sign, and
// a width or precision of three digits make no command: -1 is returned and nothing is sent.
TEST_F(CameraControlsTest, CommandWordsMakeTheTextSent) {
    struct Case {
        const char *word;
        int value;
        int result;
        const char *sent;
    } cases[] = {
        {"EXP", 50, 0, "EXP 50\r"},
        {"SHT=%d", 20, 0, "SHT=20\r"},
        {"", 7, 0, " 7\r"},
        {"%d", 7, 0, "%d 7\r"},
        {"G%d,%d", 7, 0, "G7,7\r"},
        {"A%04X", 31, 0, "A001F\r"},
        {"P%d%%", 5, 0, "P5%\r"},
        {"Q\\%d=%d", 3, 0, "Q%d=3\r"},
        {"V%d%d%d%d", 1, 0, "V1111\r"},
        {"V%d%d%d%d%d", 1, -1, ""},
        {"GAIN\\%", 1, -1, ""},
        {"%", 1, -1, ""},
        {"G=%s", 1, -1, ""},
        {"G=%", 1, -1, ""},
        {"W%12d", 1, 0, "W           1\r"},
        {"W%100d", 1, -1, ""},
        {"W%.123d", 1, -1, ""},
    };
    SerialChannel c = camera("camera: 0 ascii\n");
    c.record->serial_format = DAX_SERIAL_ASCII;
    for (const Case &k : cases) {
        std::snprintf(c.record->serial_gain, sizeof c.record->serial_gain, "%s", k.word);
        size_t m = mark();
        // Captures warnings alone, from just before the set. A refused word has to explain itself
        // with a warning, and a word that works must not warn at all, even if it is as unusual as
        // "%d".
        CameraDebugCapture log(QOR_MSG_CAM_WARN);
        EXPECT_EQ(dax_set_gain(c.get(), k.value), k.result) << k.word;
        EXPECT_EQ(sent_since(m), k.sent) << k.word;
        // The record takes the requested gain even when the word makes no command, so it tells
        // what was asked for and not what the camera has.
        EXPECT_EQ(c.record->gain, k.value) << k.word;
        std::string warned = log.finish();
        if (k.result < 0)
            EXPECT_NE(warned.find("makes no command"), std::string::npos) << k.word;
        else
            EXPECT_EQ(warned, "") << k.word;
    }
}

TEST_F(CameraControlsTest, ExposureTextByFormat) {
    struct Case {
        int format, method;
        const char *word;
        int value;
        const char *sent;
    } cases[] = {
        {DAX_SERIAL_ASCII, 0, "EXP", 50, "EXP 50\r"},
        {DAX_SERIAL_ASCII, 22, "EXP", 61234, "EXP 0001:01.234\r"},
        {DAX_SERIAL_ASCII_HEX, 0, "EXP", 255, "EXP ff\r"},
        {DAX_SERIAL_PULNIX_1010, 0, "INT", 30, "\x02INT30\x03"},
        {DAX_SERIAL_PULNIX_1010, 22, "EXP", 999,
         "\x02"
         "EXP 0000:00.999\x03"},
    };
    SerialChannel c = camera("camera: 0 ascii\n");
    for (const Case &k : cases) {
        set_words(*c.record, {k.format, k.method, k.word});
        size_t m = mark();
        EXPECT_EQ(dax_set_exposure(c.get(), k.value), 0) << k.sent;
        EXPECT_EQ(sent_since(m), k.sent);
    }
}

// A binary word is a list of hexadecimal bytes in which VL and VH stand for the low and high byte
// of the value: "A5 VL VH" with 0x1234 gives A5 34 12. Without either, the value follows as one
// byte, so "80" with 7 gives 80 07. One digit is enough for a byte, three are refused, and one bad
// item refuses the whole word with nothing sent.
TEST_F(CameraControlsTest, BinaryCommandWordsAreBytes) {
    struct Case {
        const char *word;
        int value;
        int result;
        std::string sent;
    } cases[] = {
        {"A5 VL VH", 0x1234, 0, "\xA5\x34\x12"},
        {"80", 7, 0, std::string("\x80\x07", 2)},
        {"1 VH 2", 0x0300, 0, std::string("\x01\x03\x02", 3)},
        {"ZZ", 1, -1, ""},
        {"123", 1, -1, ""},
        {"01 1G", 1, -1, ""},
    };
    // A loopback returns what was sent, so the setter has bytes to read as a reply and the log can
    // show them.
    SerialChannel c = camera("serial: 0 loopback\n");
    c.record->serial_format = DAX_SERIAL_BINARY;
    std::snprintf(c.record->serial_response, sizeof c.record->serial_response, "x");
    for (const Case &k : cases) {
        std::snprintf(c.record->serial_offset, sizeof c.record->serial_offset, "%s", k.word);
        size_t m = mark();
        EXPECT_EQ(dax_set_blacklevel(c.get(), k.value), k.result) << k.word;
        EXPECT_EQ(sent_since(m), k.sent) << k.word;
    }
    // The same bytes by way of the exposure setter: 0x41 in VL and a literal 0D make "A\r". Here
    // the result is -1 although both bytes went out, where the black levels above gave 0 on the
    // same loopback. The log shows the value in decimal, 65, and the reply in hexadecimal, 41 0d.
    std::snprintf(c.record->serial_exposure, sizeof c.record->serial_exposure, "VL 0D");
    size_t m = mark();
    CameraDebugCapture log(QOR_MSG_CAM_DEBUG);
    EXPECT_EQ(dax_set_exposure(c.get(), 0x41), -1);
    std::string shown = log.finish();
    EXPECT_EQ(sent_since(m), "A\r");
    EXPECT_NE(shown.find("send_serial_binary_cmd(\"VL 0D\", 65)\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("serial response <41 0d > (2)\n"), std::string::npos) << shown;
}

// Most values lie one step outside the accepted range, so the neighbours are worth knowing: the
// family table accepts 10, 320 and 1023 on Cohu where 11, 321 and 1024 are refused here, and 9 on
// Pulnix where 10 is refused. Others exceed the bytes available in the frame, such as 0x1000000
// for the three bytes of a Basler exposure or 0x10000 for a two-byte gain.
TEST_F(CameraControlsTest, OutOfRangeValuesAreRefusedBeforeAnythingIsSent) {
    struct Case {
        const char *name;
        const char *camera;
        std::function<void(Dependent &)> setup;
        std::function<int(DaxDev *)> set;
    } cases[] = {
        {"Toshiba exposure", "camera: 0 ascii\n",
         [](Dependent &dd) { dd.camera_shutter_timing = 77; },
         [](DaxDev *d) { return dax_set_exposure(d, 256); }},
        {"Toshiba gain", "camera: 0 ascii\n", [](Dependent &dd) { dd.camera_shutter_timing = 77; },
         [](DaxDev *d) { return dax_set_gain(d, -1); }},
        {"Cohu exposure", "camera: 0 ascii\n", [](Dependent &dd) { dd.camera_shutter_timing = 78; },
         [](DaxDev *d) { return dax_set_exposure(d, 11); }},
        {"Cohu gain", "camera: 0 ascii\n", [](Dependent &dd) { dd.camera_shutter_timing = 78; },
         [](DaxDev *d) { return dax_set_gain(d, 321); }},
        {"Cohu black level", "camera: 0 ascii\n",
         [](Dependent &dd) { dd.camera_shutter_timing = 78; },
         [](DaxDev *d) { return dax_set_blacklevel(d, 1024); }},
        {"Pulnix exposure", "camera: 0 ascii\n",
         [](Dependent &dd) { dd.camera_shutter_timing = 70; },
         [](DaxDev *d) { return dax_set_exposure(d, 10); }},
        {"Pulnix gain", "camera: 0 ascii\n",
         [](Dependent &dd) { set_class(dd, "PULNiX", "TM-6710CL"); },
         [](DaxDev *d) { return dax_set_gain(d, 256); }},
        {"TIMC1001 exposure", "camera: 0 ascii\n",
         [](Dependent &dd) { dd.camera_shutter_timing = 68; },
         [](DaxDev *d) { return dax_set_exposure(d, 8); }},
        {"Hamamatsu C8484 gain", "camera: 0 ascii\n",
         [](Dependent &dd) { set_class(dd, "Hamamatsu", "C8484"); },
         [](DaxDev *d) { return dax_set_gain(d, 2); }},
        {"Hamamatsu 8484 gain", "camera: 0 ascii\n",
         [](Dependent &dd) { set_class(dd, "hamamatsu", "8484-03G"); },
         [](DaxDev *d) { return dax_set_gain(d, -1); }},
        {"Basler exposure", "camera: 0 basler\n", [](Dependent &) {},
         [](DaxDev *d) { return dax_set_exposure_basler202k(d, 0x1000000); }},
        {"Basler gain", "camera: 0 basler\n", [](Dependent &) {},
         [](DaxDev *d) { return dax_set_gain_basler202k(d, 1, 0x10000); }},
        {"Duncan gain", "camera: 0 duncan\n", [](Dependent &) {},
         [](DaxDev *d) { return dax_set_gain_duncan_ch(d, 0x10000, 0); }},
        {"Duncan channel", "camera: 0 duncan\n", [](Dependent &) {},
         [](DaxDev *d) { return dax_set_exposure_duncan_ch(d, 1, 256); }},
        {"SMD 0x41 gain", "camera: 0 smd 0x41\n", [](Dependent &dd) { dd.set_gain = 33; },
         [](DaxDev *d) { return dax_set_gain(d, 0x10000); }},
        {"SMD 0x11 black level", "camera: 0 smd 0x11\n", [](Dependent &dd) { dd.set_offset = 33; },
         [](DaxDev *d) { return dax_set_blacklevel(d, 0x1000); }},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        // Makes both SMD rows start with the type query, which the expected bytes include. The
        // type has to be known before the range can be checked, as the limits belong to it.
        dax::controls::forget_smd_camera();
        SerialChannel c = camera(k.camera);
        k.setup(*c.record);
        // An SMD camera is asked its type first; that is all it may be sent.
        std::string type_query = std::strstr(k.camera, "smd") ? "\xC3" : "";
        EXPECT_EQ(k.set(c.get()), -1);
        EXPECT_EQ(bytes_sent("dax0", 0), type_query);
        // The TIMC1001 row has no serial traffic to betray a mistake: its shutter goes out on the
        // mode control lines, so the refused 8 must leave them at zero.
        EXPECT_EQ(qor_reg_read(c.get(), kModeCntl), 0u);
    }
}

// The value is stored first and sent afterwards. Exposure 11 is over the Cohu limit of 10, so the
// call fails, yet the getter still gives 11.
TEST_F(CameraControlsTest, ASetterKeepsTheRequestedValueWhenTheCameraRefuses) {
    SerialChannel c = camera("camera: 0 ascii\n");
    c.record->camera_shutter_timing = 78;
    EXPECT_EQ(dax_set_exposure(c.get(), 11), -1);
    EXPECT_EQ(dax_get_exposure(c.get()), 11);
    // A second copy, fetched from the driver, shows that the value was really stored there and not
    // just changed in the library's own record.
    Dependent stored{};
    ASSERT_EQ(qor_get_dependent(c.get(), &stored), 0);
    EXPECT_EQ(stored.shutter_speed, 11);
}

// Starting with all bits set shows which ones the shutter touches. For 5 the register goes from
// 0xFF to 0xFB, which is binary 101 in bits 3 to 1 with the rest kept. Three bits also explain why
// 8 is refused elsewhere.
TEST_F(CameraControlsTest, TheTimc1001TakesItsShutterOnTheModeControlLines) {
    SerialChannel c = camera("camera: 0 ascii\n");
    c.record->camera_shutter_timing = 68;
    qor_reg_write(c.get(), kModeCntl, 0xFF);
    EXPECT_EQ(dax_set_exposure(c.get(), 5), 0);
    EXPECT_EQ(qor_reg_read(c.get(), kModeCntl), 0xFBu);
    EXPECT_EQ(bytes_sent("dax0", 0), "");
}

// The gain of 0x2A passes through mode control but does not stay there: afterwards the register is
// back at 0x10. In kUtil2 the bits of 0x81 are kept and 0x40 is added. Both registers start with
// bits set so that a plain overwrite would fail.
TEST_F(CameraControlsTest, GainThroughTheModeControlLatch) {
    SerialChannel c = camera("camera: 0 ascii\n");
    c.record->set_gain = 32;
    qor_reg_write(c.get(), kModeCntl, 0x10);
    qor_reg_write(c.get(), kUtil2, 0x81);
    EXPECT_EQ(dax_set_gain(c.get(), 0x2A), 0);
    EXPECT_EQ(qor_reg_read(c.get(), kModeCntl), 0x10u);
    EXPECT_EQ(qor_reg_read(c.get(), kUtil2), 0xC1u);
    EXPECT_EQ(bytes_sent("dax0", 0), "");
}

// Pins the exact bytes. In the Basler frame the value 0x030201 goes low byte first and A5 is the
// exclusive or of the bytes from A6 to the last value byte. In the Duncan frame channel 3 comes
// before the value 02 01, and F8 brings the bytes after the 04 to 0x100: 00+02+03+02+01 = 8, and 8
// + 0xF8 = 0x100.
TEST_F(CameraControlsTest, FamilyFramesAreTheBytesTheCameraExpects) {
    struct Case {
        const char *name;
        std::function<void(Dependent &)> setup;
        std::function<int(DaxDev *)> set;
        // A std::string and not a char pointer, because the Duncan frame contains a zero byte; it
        // is built with its length of 8, since a conversion from a plain literal would stop at
        // that zero.
        std::string sent;
    } cases[] = {
        {"Toshiba exposure", [](Dependent &dd) { dd.camera_shutter_timing = 77; },
         [](DaxDev *d) { return dax_set_exposure(d, 0xAB); },
         "\x02"
         "68AB\x03\x02"
         "6E01\x03"},
        {"Toshiba gain", [](Dependent &dd) { dd.camera_shutter_timing = 77; },
         [](DaxDev *d) { return dax_set_gain(d, 5); },
         "\x02"
         "6405\x03\x02"
         "6E01\x03"},
        {"Cohu gain", [](Dependent &dd) { dd.camera_shutter_timing = 78; },
         [](DaxDev *d) { return dax_set_gain(d, 12); },
         "\x02\x01"
         "cB1,12\x81\x03\x02\x01\x63\x54\x30\x81\x03"},
        {"Adimec black level", [](Dependent &dd) { set_class(dd, "Adimec", "x"); },
         [](DaxDev *d) { return dax_set_blacklevel(d, 4); }, "@BL4;4\r"},
        {"Basler exposure", [](Dependent &dd) { dd.camera_shutter_timing = 66; },
         [](DaxDev *d) { return dax_set_exposure(d, 0x030201); },
         "\x02\xA6\x03\x01\x02\x03\xA5\x03"},
        {"Duncan gain", [](Dependent &) {},
         [](DaxDev *d) { return dax_set_gain_duncan_ch(d, 0x0102, 3); },
         std::string("\x02\x04\x00\x02\x03\x02\x01\xF8", 8)},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        SerialChannel c = camera("serial: 0 loopback\n");
        k.setup(*c.record);
        size_t m = mark();
        // The result is left out of the check: the loopback returns the command itself, which is
        // not the acknowledgement that a real family would give.
        k.set(c.get());
        EXPECT_EQ(sent_since(m), k.sent);
    }
}

// For Basler, Spectral Instruments, SU320 and SMD a row without a fault comes first and gives 0,
// so the -1 of the rows after it is due to the fault. Plain ASCII cameras are different: silence
// or garble still gives 0, even with a response of OK in the record, because the reply does not
// decide the result.
TEST_F(CameraControlsTest, MisbehavingCamerasGiveTheDocumentedResult) {
    struct Case {
        const char *camera;
        const char *fault;
        std::function<void(Dependent &)> setup;
        std::function<int(DaxDev *)> set;
        int result;
    };
    auto basler = [](Dependent &dd) { dd.camera_shutter_timing = 66; };
    auto specinst = [](Dependent &dd) { dd.camera_shutter_timing = 36; };
    auto su320 = [](Dependent &dd) { dd.camera_shutter_timing = 65; };
    auto smd = [](Dependent &dd) { dd.camera_shutter_timing = 33; };
    auto ascii = [](Dependent &dd) {
        set_words(dd, {DAX_SERIAL_ASCII, 0, "EXP"});
        std::snprintf(dd.serial_response, sizeof dd.serial_response, "OK");
    };
    auto expose = [](DaxDev *d) { return dax_set_exposure(d, 10); };
    // Must outlive the table below, whose rows keep pointers obtained from c_str().
    const std::string su320_camera =
        "camera: 0 ascii\ncamera_ok: 0 INT OK 0123456789ab\ncamera_setting: 0 INT 0 INT%d\n";
    Case cases[] = {
        {"camera: 0 basler\n", "", basler, expose, 0},
        {"camera: 0 basler\n", "silent", basler, expose, -1},
        {"camera: 0 basler\n", "nak", basler, expose, -1},
        {"camera: 0 basler\n", "garble", basler, expose, -1},
        {"camera: 0 specinst\n", "", specinst, expose, 0},
        {"camera: 0 specinst\n", "silent", specinst, expose, -1},
        {"camera: 0 specinst\n", "nak", specinst, expose, -1},
        {"camera: 0 specinst\n", "garble", specinst, expose, -1},
        {"camera: 0 specinst\n", "extra", specinst, expose, -1},
        {"camera: 0 specinst\n", "short", specinst, expose, -1},
        {su320_camera.c_str(), "", su320, expose, 0},
        {su320_camera.c_str(), "silent", su320, expose, -1},
        {su320_camera.c_str(), "short", su320, expose, -1},
        {"camera: 0 smd 0x38\n", "", smd, expose, 0},
        {"camera: 0 smd 0x38\n", "silent", smd, expose, -1},
        {"camera: 0 smd 0x38\n", "nak", smd, expose, -1},
        {"camera: 0 ascii\ncamera_setting: 0 EXP 0\n", "silent", ascii, expose, 0},
        {"camera: 0 ascii\ncamera_setting: 0 EXP 0\n", "garble", ascii, expose, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.camera) + k.fault);
        dax::controls::forget_smd_camera();
        // An empty fault adds no line at all, which leaves a camera that behaves.
        std::string fault = *k.fault ? std::string("camera_fault: 0 ") + k.fault + "\n" : "";
        SerialChannel c = camera(k.camera + fault);
        k.setup(*c.record);
        EXPECT_EQ(k.set(c.get()), k.result);
    }
}

// Puts far more bytes in the receive queue than a reply would have, and checks that a setter still
// gets its command through. The first half takes the word route, the second the SMD route on the
// same channel.
TEST_F(CameraControlsTest, TheReplyOfAChatteringCameraIsDrainedWithoutOverrun) {
    SerialChannel c = camera("camera: 0 ascii\ncamera_setting: 0 GAIN 0\n");
    set_words(*c.record, {DAX_SERIAL_ASCII, 0, "", "GAIN"});
    std::snprintf(c.record->serial_response, sizeof c.record->serial_response, "OK");
    // These bytes are already waiting when the setter starts, so it meets them instead of the
    // expected OK.
    qorsim::serial_arrive("dax0", 0, std::string(3000, 'z'));
    EXPECT_EQ(dax_set_gain(c.get(), 3), 0);
    EXPECT_EQ(held("GAIN"), "3");
    // Moves the next gain from the word route to the SMD route; the format is unset too, so that
    // the word GAIN no longer applies.
    c.record->set_gain = 33;
    c.record->serial_format = DAX_UNSET;
    qorsim::serial_arrive("dax0", 0, std::string(3000, 'z'));
    // Not an SMD camera: it answers the type query with stale bytes or nothing sensible.
    EXPECT_EQ(dax_set_gain(c.get(), 1), 0);
}

// The first exposure spends two queries before the write, later ones none, until the remembered
// type is dropped.
TEST_F(CameraControlsTest, TheSmdTypeAndRateAreReadOncePerProcess) {
    SerialChannel c = camera("camera: 0 smd 0x38\ncamera_register: 0 0x0a 4\n");
    c.record->camera_shutter_timing = 33;
    c.record->timeout_multiplier = 1;
    ASSERT_EQ(dax_set_exposure(c.get(), 3), 0);
    // A read is one byte, C0 plus the register number, and a write is 80 plus the number followed
    // by the value. So C3 asks the type, CA reads register 0x0a, and 82 03 writes exposure 3 to
    // register 2. The 4 read from register 0x0a becomes the timeout multiplier.
    EXPECT_EQ(bytes_sent("dax0", 0), std::string("\xC3\xCA\x82\x03", 4));
    EXPECT_EQ(c.record->timeout_multiplier, 4);
    size_t m = mark();
    ASSERT_EQ(dax_set_exposure(c.get(), 6), 0);
    EXPECT_EQ(sent_since(m), std::string("\x82\x06", 2));
    dax::controls::forget_smd_camera();
    m = mark();
    ASSERT_EQ(dax_set_exposure(c.get(), 7), 0);
    EXPECT_EQ(sent_since(m), std::string("\xC3\xCA\x82\x07", 4));
}

// Only a type that was really answered may be remembered. The silent camera is asked twice within
// one call, and the failure shows as type ffffffff, which is -1 in hexadecimal.
TEST_F(CameraControlsTest, ASilentSmdCameraIsAskedItsTypeAgainNextTime) {
    SerialChannel c = camera("camera: 0 smd 0x14\ncamera_fault: 0 silent\n");
    c.record->camera_shutter_timing = 33;
    CameraDebugCapture log(QOR_MSG_CAM_WARN);
    EXPECT_EQ(dax_set_exposure(c.get(), 3), -1);
    EXPECT_EQ(log.finish(), "libdax: unknown SMD camera type ffffffff\n");
    EXPECT_EQ(bytes_sent("dax0", 0), "\xC3\xC3");
    // The type is deliberately not forgotten here. If the failed answer had been kept, this
    // working camera would fail as well; instead it is asked anew and exposure 3 is published as
    // 4000 microseconds.
    c = camera("camera: 0 smd 0x14\n");
    c.record->camera_shutter_timing = 33;
    EXPECT_EQ(dax_set_exposure(c.get(), 3), 0);
    EXPECT_EQ(held("state.exposure_us"), "4000");
}

TEST_F(CameraControlsTest, SmdEdgeCases) {
    {
        // The first exposure makes the type known, so the refused 7 can be seen to send nothing at
        // all: the range check comes before register 2 is read.
        SerialChannel c = camera("camera: 0 smd 0x11\n");
        c.record->camera_shutter_timing = 33;
        ASSERT_EQ(dax_set_exposure(c.get(), 1), 0);
        size_t m = mark();
        EXPECT_EQ(dax_set_exposure(c.get(), 7), -1);
        EXPECT_EQ(sent_since(m), "");
    }
    {
        // R1 without an answer: the warning, and no write.
        dax::controls::forget_smd_camera();
        // A working camera teaches the process the type 0x11. The silent one that follows is then
        // not asked for its type, and the first byte it gets is C2, the read of register 2 that
        // must precede a write because other bits in it are to be kept.
        SerialChannel c = camera("camera: 0 smd 0x11\n");
        c.record->camera_shutter_timing = 33;
        c.record->serial_respcnt = 1;
        ASSERT_EQ(dax_set_exposure(c.get(), 1), 0);
        c = camera("camera: 0 smd 0x11\ncamera_fault: 0 silent\n");
        // Needed again because camera() opened a new channel and reset its method to 0.
        c.record->camera_shutter_timing = 33;
        CameraDebugCapture log(QOR_MSG_CAM_WARN);
        EXPECT_EQ(dax_set_exposure(c.get(), 2), -1);
        EXPECT_EQ(log.finish(), "libdax: no response from SMD R1 reg read\n");
        EXPECT_EQ(bytes_sent("dax0", 0), "\xC2");
    }
}

// Bit 0x08 of register 2 makes an exposure also set the grabber's frame period. With it, exposure
// 2 gives 64000 and, with 0x40 in register 8, exposure 8 gives 29000; without it the period stays
// 0, even though register 8 has the same 0x40.
TEST_F(CameraControlsTest, ADalstarWithItsPeriodBitSetsTheFramePeriod) {
    struct Case {
        int r1, r3, value, period;
    } cases[] = {
        {0x08, 0x00, 2, 64000},
        {0x08, 0x40, 8, 29000},
        {0x00, 0x40, 1, 0},
    };
    for (const Case &k : cases) {
        dax::controls::forget_smd_camera();
        // The exposure values differ between rows, so they serve as directory names and keep the
        // registers of one row out of the next.
        ScopedEnv state("QORSIM_DIR", path("state-" + std::to_string(k.value)).c_str());
        char lines[128];
        std::snprintf(lines, sizeof lines,
                      "camera: 0 smd 0x11\ncamera_register: 0 2 %d\ncamera_register: 0 8 %d\n",
                      k.r1, k.r3);
        SerialChannel c = camera(lines);
        c.record->camera_shutter_timing = 33;
        ASSERT_EQ(dax_set_exposure(c.get(), k.value), 0);
        EXPECT_EQ(dax_get_frame_period(c.get()), k.period) << k.value;
        // A period must come with the FvAdjust bit in kDaxUtil3; the row without a period says
        // nothing about that bit.
        if (k.period) {
            EXPECT_EQ(qor_reg_read(c.get(), kDaxUtil3) & kDaxUtil3FvAdjust, kDaxUtil3FvAdjust);
        }
    }
}

// Covers three stages: no defaults, two of them, all three. The gain default is given last but is
// sent between exposure and black level, so the order is fixed by dax_set_defaults() and not by
// when a value was assigned.
TEST_F(CameraControlsTest, DefaultsAreSetInOrderAndOnlyWhenGiven) {
    SerialChannel c = camera("camera: 0 ascii\ncamera_setting: 0 EXP 0\n"
                             "camera_setting: 0 GAIN 0\ncamera_setting: 0 BL 0\n");
    set_words(*c.record, {DAX_SERIAL_ASCII, 0, "EXP", "GAIN", "BL"});
    dax_set_defaults(c.get());
    EXPECT_EQ(bytes_sent("dax0", 0), "");
    c.record->default_shutter_speed = 5;
    c.record->default_offset = 9;
    dax_set_defaults(c.get());
    EXPECT_EQ(bytes_sent("dax0", 0), "EXP 5\rBL 9\r");
    c.record->default_gain = 2;
    size_t m = mark();
    dax_set_defaults(c.get());
    EXPECT_EQ(sent_since(m), "EXP 5\rGAIN 2\rBL 9\r");
    EXPECT_EQ(held("GAIN"), "2");
}

// A parameter is sent as the letter G, four bytes of number and four bytes of value, high byte
// first, unlike the Basler and Duncan frames. Number 0x1234 and value 0x10203 make nine bytes, and
// the camera then holds 66051, the same value in decimal. The expected text is built with its
// length because it contains zeros.
TEST_F(CameraControlsTest, SpecInstParametersAreAnExchange) {
    SerialChannel c = camera("camera: 0 specinst\n");
    CameraDebugCapture log(QOR_MSG_CAM_DEBUG | QOR_MSG_CAM_INFO);
    EXPECT_EQ(dax_specinst_setparam(c.get(), 0x1234, 0x10203), 0);
    std::string shown = log.finish();
    EXPECT_EQ(bytes_sent("dax0", 0), std::string("G\0\0\x12\x34\0\x01\x02\x03", 9));
    EXPECT_NE(shown.find("dax_specinst_setparam(G 1234 10203)\n"), std::string::npos);
    EXPECT_EQ(held("param.1234"), "66051");

    c = camera("camera: 0 specinst\ncamera_fault: 0 nak\n");
    // The exposure setter reaches the same exchange through method 36, so a camera that answers no
    // must fail it at each level, and the log has to show the reason as well as the final -1.
    c.record->camera_shutter_timing = 36;
    CameraDebugCapture failing(QOR_MSG_CAM_DEBUG | QOR_MSG_CAM_INFO);
    EXPECT_EQ(dax_set_exposure(c.get(), 9), -1);
    shown = failing.finish();
    EXPECT_NE(shown.find("dax_set_exposure_specinst(9)\n"), std::string::npos);
    EXPECT_NE(shown.find("invalid or missing serial response from specinst\n"), std::string::npos);
    EXPECT_NE(shown.find("dax_set_exposure_specinst() apparently FAILED\n"), std::string::npos);
    EXPECT_NE(shown.find("dax_set_exposure returns -1\n"), std::string::npos);
}

// Checks the messages of the three setters. G and B are words this camera does not have, yet the
// calls report 0, since an ASCII reply does not decide the result. The lines are searched one by
// one because the log may hold other messages between them.
TEST_F(CameraControlsTest, TheSettersReport) {
    SerialChannel c = camera("camera: 0 ascii\ncamera_setting: 0 EXP 0\n");
    set_words(*c.record, {DAX_SERIAL_ASCII, 0, "EXP", "G", "B"});
    CameraDebugCapture log(QOR_MSG_CAM_DEBUG);
    dax_set_exposure(c.get(), 3);
    dax_set_gain(c.get(), 4);
    dax_set_blacklevel(c.get(), 5);
    std::string shown = log.finish();
    for (const char *line :
         {"dax_set_exposure(3)\n", "dax_set_exposure returns 0\n", "dax_set_gain(4)\n",
          "dax_set_gain returning 0\n", "dax_set_blacklevel(5)\n", "dax_set_blacklevel() 0\n"})
        EXPECT_NE(shown.find(line), std::string::npos) << line;
}

// Getters and limits come straight from the record, so nothing may be sent. The obsolete calls all
// return -1, and the exact log shows which of them speak: dax_set_mode() writes no line, and
// dax_set_gain_ch() names channel 1 as A, 2 as B and any other tried here as a question mark.
TEST_F(CameraControlsTest, GettersLimitsAndObsoleteCalls) {
    SerialChannel c = camera("camera: 0 ascii\n");
    Dependent &dd = *c.record;
    dd.shutter_speed = 11, dd.gain = 12, dd.level = 13;
    dd.shutter_speed_min = 1, dd.shutter_speed_max = 2, dd.gain_min = 3, dd.gain_max = 4;
    dd.offset_min = 5, dd.offset_max = 6, dd.camera_shutter_timing = 52;
    CameraDebugCapture log(QOR_MSG_CAM_DEBUG | QOR_MSG_CAM_WARN);
    EXPECT_EQ(dax_get_exposure(c.get()), 11);
    EXPECT_EQ(dax_get_gain(c.get()), 12);
    EXPECT_EQ(dax_get_blacklevel(c.get()), 13);
    EXPECT_EQ(dax_shutter_method(c.get()), 52);
    EXPECT_EQ(dax_get_aperture(c.get()), -1);
    EXPECT_EQ(dax_set_aperture(c.get(), 3), -1);
    EXPECT_EQ(dax_set_mode(c.get(), 1), -1);
    EXPECT_EQ(dax_set_gain_ch(c.get(), 7, 1), -1);
    EXPECT_EQ(dax_set_gain_ch(c.get(), 8, 2), -1);
    EXPECT_EQ(dax_set_gain_ch(c.get(), 9, 0), -1);
    EXPECT_EQ(log.finish(), "dax_get_exposure() 11\n"
                            "dax_get_gain() 12\n"
                            "dax_get_blacklevel() 13\n"
                            "dax_shutter_method()\n"
                            "dax_get_aperture is OBSOLETE\n"
                            "dax_set_aperture is OBSOLETE\n"
                            "dax_set_gain_ch(7, [A]) ret -1\n"
                            "dax_set_gain_ch(8, [B]) ret -1\n"
                            "dax_set_gain_ch(9, [?]) ret -1\n");
    // Listed in the order in which the limits 1 to 6 were assigned above, so that a getter
    // returning its neighbour's field fails.
    int (*limits[])(DaxDev *) = {dax_get_min_shutter, dax_get_max_shutter, dax_get_min_gain,
                                 dax_get_max_gain,    dax_get_min_offset,  dax_get_max_offset};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(limits[i](c.get()), i + 1);
    EXPECT_EQ(bytes_sent("dax0", 0), "");
}

// Contrast with a value the camera refuses, which is stored and then fails. Here the store itself
// fails, so the exposure ends before any command is made: -1, two log lines, no bytes.
TEST_F(CameraControlsTest, AStoreTheDriverRefusesFailsTheExposure) {
    SerialChannel c = camera("camera: 0 ascii\n");
    set_words(*c.record, {DAX_SERIAL_ASCII, 0, "EXP"});
    qorsim::inject_fault({"", -1, 31, qorsim::FaultMode::Always});
    CameraDebugCapture log(QOR_MSG_CAM_DEBUG);
    EXPECT_EQ(dax_set_exposure(c.get(), 3), -1);
    EXPECT_EQ(log.finish(), "dax_set_exposure(3)\ndax_set_exposure ret -1\n");
    EXPECT_EQ(bytes_sent("dax0", 0), "");
}

// Covers one setter for each way of writing to the port. The fault hits the request for free space
// that precedes a write, so the setter must return a negative result and no part of the command
// may go out.
TEST_F(CameraControlsTest, AWriteTheDriverRefusesIsAFailure) {
    struct Case {
        const char *name;
        std::function<void(Dependent &)> setup;
        std::function<int(DaxDev *)> set;
    } cases[] = {
        {"ASCII exposure",
         [](Dependent &dd) {
             set_words(dd, {DAX_SERIAL_ASCII, 0, "EXP"});
         },
         [](DaxDev *d) { return dax_set_exposure(d, 1); }},
        {"ASCII gain",
         [](Dependent &dd) {
             set_words(dd, {DAX_SERIAL_ASCII, 0, "", "G"});
         },
         [](DaxDev *d) { return dax_set_gain(d, 1); }},
        {"Adimec exposure", [](Dependent &dd) { dd.camera_shutter_timing = 67; },
         [](DaxDev *d) { return dax_set_exposure(d, 1); }},
        {"Adimec gain", [](Dependent &dd) { set_class(dd, "Adimec", ""); },
         [](DaxDev *d) { return dax_set_gain(d, 1); }},
        {"Adimec black level", [](Dependent &dd) { set_class(dd, "Adimec", ""); },
         [](DaxDev *d) { return dax_set_blacklevel(d, 1); }},
        {"Pulnix exposure", [](Dependent &dd) { dd.camera_shutter_timing = 69; },
         [](DaxDev *d) { return dax_set_exposure(d, 1); }},
        {"Cohu exposure", [](Dependent &dd) { dd.camera_shutter_timing = 78; },
         [](DaxDev *d) { return dax_set_exposure(d, 1); }},
        {"Toshiba gain", [](Dependent &dd) { dd.camera_shutter_timing = 77; },
         [](DaxDev *d) { return dax_set_gain(d, 1); }},
        {"Hamamatsu gain", [](Dependent &dd) { set_class(dd, "Hamamatsu", "C8484"); },
         [](DaxDev *d) { return dax_set_gain(d, 1); }},
        {"Basler exposure", [](Dependent &) {},
         [](DaxDev *d) { return dax_set_exposure_basler202k(d, 1); }},
        {"Duncan exposure", [](Dependent &) {},
         [](DaxDev *d) { return dax_set_exposure_duncan_ch(d, 1, 0); }},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        SerialChannel c = camera("camera: 0 ascii\n");
        k.setup(*c.record);
        // Injected after the channel is open and the record is set up, so that the setter alone
        // meets it.
        qorsim::inject_fault({.code = qor::abi::QOR_CMD_GET_SERIAL_SPACE});
        EXPECT_LT(k.set(c.get()), 0);
        // Cleared inside the loop, or the next row would open its channel with the fault still
        // active.
        qorsim::clear_faults();
        EXPECT_EQ(bytes_sent("dax0", 0), "");
    }
}

// What a camera answers to raw bytes, once `count` bytes have come.
std::string answer(DaxDev *dev, const std::string &bytes, int count) {
    dax_serial_binary_command(dev, bytes.data(), static_cast<int>(bytes.size()));
    // Waits for the full count and not for the first byte, since a reply that arrives in pieces
    // would otherwise be read too early.
    int n = dax_serial_wait(dev, 500, count);
    char buf[65] = {};
    // Reads at most 64 bytes into the 65-byte buffer. A wait that fails or finds nothing gives 0,
    // and a failed read is raised to 0 below, so both end as an empty string and never as a huge
    // length.
    n = n > 0 ? dax_serial_read(dev, buf, std::min(n, 64)) : 0;
    return std::string(buf, static_cast<size_t>(std::max(n, 0)));
}

// Writes a register through the library, then asks for it with raw bytes on a new channel. The
// Basler query has 83 where a write has 03, and its answer carries 0x010203 as 03 02 01. The
// Duncan answer gives channel 1 and then 0x0302 as 02 03. For SMD type 0x14, C2 reads register 2,
// which holds 7B after exposure 1.
TEST_F(CameraControlsTest, RegisterCamerasAnswerWhatAnEarlierProgramWrote) {
    struct Case {
        const char *camera;
        std::function<void(Dependent &)> setup;
        std::function<int(DaxDev *)> set;
        std::string ask, answer;
    } cases[] = {
        {"camera: 0 basler\n", [](Dependent &) {},
         [](DaxDev *d) { return dax_set_exposure_basler202k(d, 0x010203); },
         std::string("\x02\xA6\x83\x00\x00\x00\x25\x03", 8),
         std::string("\x02\xA6\x03\x03\x02\x01\xA5\x03", 8)},
        {"camera: 0 duncan\n", [](Dependent &) {},
         [](DaxDev *d) { return dax_set_gain_duncan_ch(d, 0x0302, 1); },
         std::string("\x02\x01\x00\x02\xFE", 5),
         std::string("\x02\x04\x00\x02\x01\x02\x03\xF8", 8)},
        {"camera: 0 smd 0x14\n", [](Dependent &dd) { dd.camera_shutter_timing = 33; },
         [](DaxDev *d) { return dax_set_exposure(d, 1); }, "\xC2", "\x7B"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.camera);
        dax::controls::forget_smd_camera();
        {
            // The inner block ends the first channel's life before the second one is opened.
            SerialChannel c = camera(k.camera);
            k.setup(*c.record);
            ASSERT_EQ(k.set(c.get()), 0);
        }
        // Another program: the same camera, its model made anew from the board's state.
        SerialChannel c = camera(std::string(k.camera) + "# the next program\n");
        // The expected length is the number of bytes waited for, so a complete reply ends the wait
        // at once and a shorter one shows up as a difference.
        EXPECT_EQ(answer(c.get(), k.ask, static_cast<int>(k.answer.size())), k.answer);
    }
}

} // namespace
