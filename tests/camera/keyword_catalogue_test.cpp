// Walks the whole keyword catalogue: for each keyword a line with a distinctive value must
// change exactly the fields it names, with the right conversion, and nothing else. The expected
// fields are written out here independently of the library's tables, so a keyword wired to the
// wrong field, or a field converted the wrong way, fails.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>

#include "camera/config_internal.h"
#include "config_test_support.h"

namespace {

using Expect = std::function<void(Dependent &, DaxInitInfo &)>;

// One line of a camera file and the edit it should cause. The function starts from default
// structures and sets just the fields that should differ, so whatever it leaves out is checked for
// staying unchanged.
struct KeywordCase {
    std::string line;
    Expect expect;
};

// The init info as it stands after parsing a file that names none of its fields. The five integers
// start at DAX_UNSET, so a 0 given in a file can be told from no value. The memset also clears
// padding, which matters because the walk compares raw bytes.
DaxInitInfo parsed_init_info() {
    DaxInitInfo e;
    std::memset(&e, 0, sizeof e);
    e.startdma = e.enddma = e.flushdma = e.serial_init_delay = e.mgtspeed = DAX_UNSET;
    return e;
}

// clang-format off
#define SAME_INT(f) KeywordCase{#f ": -4242", [](Dependent &d, DaxInitInfo &) { d.f = -4242; }}
// For a keyword whose name differs from its field's, or that is spelled in capitals. The number is
// large enough not to fit a byte, so a field narrowed on the way would show.
#define INT_INTO(kw, f) KeywordCase{kw ": 5151", [](Dependent &d, DaxInitInfo &) { d.f = 5151; }}
// These fields keep the low eight bits of the number: 300 is 256 + 44, so 44 is stored.
#define BYTE_INTO(kw, f) KeywordCase{kw ": 300", [](Dependent &d, DaxInitInfo &) { d.f = 44; }}
// Digits in both cases check that the value is read as hexadecimal whatever the case of its
// letters.
#define HEX_INTO(kw, f) \
    KeywordCase{kw ": 0x1F2e", [](Dependent &d, DaxInitInfo &) { d.f = 0x1f2e; }}
// Naming one of these registers also marks the record as Camera Link. The flag belongs in the
// expectation, or the whole-record comparison would fail on it.
#define CL_HEX_INTO(kw, f) \
    KeywordCase{kw ": 0x1F2e", [](Dependent &d, DaxInitInfo &) { d.f = 0x1f2e, d.cameralink = 1; }}
// An unquoted path ends at the first blank, so the word after it must not reach the field.
#define PATH_INTO(kw, f) \
    KeywordCase{kw ": /opt/cams/x.dat trailing", \
                [](Dependent &d, DaxInitInfo &) { std::strcpy(d.f, "/opt/cams/x.dat"); }}
// Inside quotes a blank belongs to the value, and the quotes themselves are dropped.
#define STR_INTO(kw, f) \
    KeywordCase{kw ": \"Qx 7\"", [](Dependent &d, DaxInitInfo &) { std::strcpy(d.f, "Qx 7"); }}

// Plain integers come first, through a negative value that shows the sign is kept. Written-out
// rows follow where a keyword has a side effect or a conversion of its own: slaved_trig sets two
// flags to 1 even when given 0, and CL_MGTSPEED_NORM is read as hexadecimal without a prefix. A
// new library keyword needs a row here, or the coverage test fails.
std::vector<KeywordCase> general_cases() {
    return {
        SAME_INT(width), SAME_INT(height), SAME_INT(cam_width), SAME_INT(cam_height),
        SAME_INT(depth),
        SAME_INT(extdepth), SAME_INT(slop), SAME_INT(hwpad), SAME_INT(rgb30), SAME_INT(byteswap),
        SAME_INT(shortswap), SAME_INT(skip), SAME_INT(gendata), SAME_INT(fixedlen),
        SAME_INT(interlace),
        SAME_INT(cameratest), SAME_INT(genericsim), SAME_INT(disable_mdout), SAME_INT(sim_width),
        SAME_INT(sim_height), SAME_INT(line_delay), SAME_INT(frame_delay), SAME_INT(frame_height),
        SAME_INT(fv_once), SAME_INT(fval_done), SAME_INT(pingpong_varsize), SAME_INT(continuous),
        SAME_INT(shutter_speed_frontp), SAME_INT(shutter_speed), SAME_INT(shutter_speed_min),
        SAME_INT(shutter_speed_max), SAME_INT(aperture_min), SAME_INT(aperture_max),
        SAME_INT(default_shutter_speed), SAME_INT(default_aperture), SAME_INT(gain_min),
        SAME_INT(gain_max),
        SAME_INT(default_gain), SAME_INT(gain_frontp), SAME_INT(offset_min), SAME_INT(offset_max),
        SAME_INT(offset_frontp), SAME_INT(default_offset), SAME_INT(serial_baud),
        SAME_INT(image_offset),
        SAME_INT(markras), SAME_INT(markbin), SAME_INT(xilinx_rev), SAME_INT(timeout_multiplier),
        SAME_INT(user_timeout), SAME_INT(timeout), SAME_INT(linerate), SAME_INT(header_size),
        SAME_INT(photo_trig), SAME_INT(fieldid_trig), SAME_INT(acquire_mult), SAME_INT(sim_enable),
        SAME_INT(startup_delay), SAME_INT(serial_timeout), SAME_INT(strobe_count),
        SAME_INT(strobe_interval),
        SAME_INT(mc4), SAME_INT(sel_mc4), SAME_INT(dbl_trig), SAME_INT(pulnix), SAME_INT(hskip),
        SAME_INT(hactv), SAME_INT(vskip), SAME_INT(vactv), SAME_INT(cameralink),
        SAME_INT(start_delay),
        SAME_INT(pclock_speed), SAME_INT(frame_period), SAME_INT(kbs_red_row_first),
        SAME_INT(kbs_green_pixel_first), SAME_INT(force_single), SAME_INT(pause_for_serial),
        SAME_INT(variable_size), SAME_INT(header_dma), SAME_INT(header_offset), SAME_INT(htaps),
        SAME_INT(vtaps), SAME_INT(mode16),
        {"sim_ctl: -1", [](Dependent &d, DaxInitInfo &) { d.sim_ctl = 0xFFFFFFFFu; }},
        {"cnt_continuous: 77", [](Dependent &d, DaxInitInfo &) { d.cnt_continuous = 77; }},
        INT_INTO("irris_strip", hwpad), INT_INTO("skipfrm", gendata),
        INT_INTO("simulator_speed", sim_speed),
        INT_INTO("fval_once", fv_once), INT_INTO("fv_done", fval_done),
        INT_INTO("exposure_min", shutter_speed_min), INT_INTO("exposure_max", shutter_speed_max),
        INT_INTO("default_exposure", default_shutter_speed), INT_INTO("DUAL_CHANNEL", dual_channel),
        INT_INTO("DOUBLE_RATE", double_rate), INT_INTO("ENABLE_DALSA", enable_dalsa),
        INT_INTO("INV_SHUTTER", inv_shutter), INT_INTO("INV_PTRIG", inv_ptrig),
        INT_INTO("INV_LVALID", inv_ptrig),
        INT_INTO("INV_FVALID", inv_fvalid), INT_INTO("TRIG_PULSE", trig_pulse),
        INT_INTO("DIS_SHUTTER", dis_shutter), INT_INTO("markrx", markrasx),
        INT_INTO("markry", markrasy),
        INT_INTO("expexsync", mc4),
        {"slaved_trig: 0", [](Dependent &d, DaxInitInfo &) { d.photo_trig = d.fieldid_trig = 1; }},
        {"serial_init_delay: 250", [](Dependent &, DaxInitInfo &e) { e.serial_init_delay = 250; }},
        BYTE_INTO("irig_raw", irig_raw), BYTE_INTO("irig_offset", irig_offset),
        BYTE_INTO("irig_slave", irig_slave),
        HEX_INTO("DIRECTION", direction), HEX_INTO("MODE_CNTL_NORM", mode_cntl_norm),
        {"CL_DATA_PATH_NORM: 0x1F2e",
         [](Dependent &d, DaxInitInfo &) {
              // The path also sets the simulator's tap count. Bits 4 to 7 of 0x1F2e hold 2, which
              // is taps minus one, so three taps are expected.
              d.cl_data_path = 0x1f2e;
              d.cameralink = 1;
              d.cls.taps = 3;
          }},
        CL_HEX_INTO("CL_CFG_NORM", cl_cfg), CL_HEX_INTO("CL_CFG2_NORM", cl_cfg2),
        CL_HEX_INTO("CL_HMAX_NORM", cl_hmax),
        {"CL_MGTSPEED_NORM: 1F2e",
         [](Dependent &d, DaxInitInfo &e) { e.mgtspeed = 0x1f2e, d.cameralink = 1; }},
        HEX_INTO("trigdiv", trigdiv), HEX_INTO("maxdmasize", maxdmasize), HEX_INTO("util2", util2),
        HEX_INTO("shift", shift), HEX_INTO("mask", mask), HEX_INTO("UTIL24", shift),
        HEX_INTO("serial_waitc", serial_waitc), HEX_INTO("serial_waitchar", serial_waitc),
        {"rbtfile: cam_x.bit extra",
         [](Dependent &d, DaxInitInfo &) { std::strcpy(d.rbtfile, "cam_x.bit"); }},
        {"interlace_module: mod.so",
         [](Dependent &d, DaxInitInfo &) {
              // Naming a module also selects interleave method 64, a value that none of the method
              // tokens below has.
              std::strcpy(d.interlace_module, "mod.so");
              d.swinterlace = 64;
          }},
        PATH_INTO("camera_download_file", camera_download_file),
        PATH_INTO("camera_command_file", camera_command_file),
        {"serial_init: \"A:B\"",
         [](Dependent &, DaxInitInfo &e) { std::strcpy(e.serial_init, "A:B:"); }},
        {"serial_binit: \"01 0203\"",
         [](Dependent &d, DaxInitInfo &e) {
             // serial_binit is a pointer into the same structure's serial_init and not a second
             // copy of the text. It points into the expected structure here, and expect_each moves
             // it to the parsed one before comparing. Binary text is kept as written, whereas the
             // plain serial_init row above gains a closing colon.
             std::strcpy(e.serial_init, "01 0203"), e.serial_binit = e.serial_init,
             d.serial_format = 1;
         }},
        {"serial_init_hex: \"0a\"",
         [](Dependent &d, DaxInitInfo &e) {
             // The hex keyword is another way to the same state as serial_binit: format 1, with
             // the pointer set to the buffer.
             std::strcpy(e.serial_init, "0a"), e.serial_binit = e.serial_init, d.serial_format = 1;
         }},
        {"xilinx_init: \"w 2 01\"",
         [](Dependent &d, DaxInitInfo &) { std::strcpy(d.xilinx_init, "w 2 01:"); }},
        {"serial_init_baslerf: \"0102:03\"",
         [](Dependent &d, DaxInitInfo &e) {
              // The framed forms store their text without an added colon and leave serial_binit
              // null; what tells them apart is the format number, 4 here and 5 for the next.
              std::strcpy(e.serial_init, "0102:03");
              d.serial_format = 4;
          }},
        {"serial_init_duncanf: \"0405\"",
         [](Dependent &d, DaxInitInfo &e) {
              std::strcpy(e.serial_init, "0405");
              d.serial_format = 5;
          }},
        STR_INTO("cameratype", cameratype),
        {"camera_model: \"Qx 7\"",
         [](Dependent &d, DaxInitInfo &) {
              // A model, info or class given alone is also copied to cameratype, so each of these
              // three rows expects two strings.
              std::strcpy(d.camera_model, "Qx 7");
              std::strcpy(d.cameratype, "Qx 7");
          }},
        {"camera_info: \"Qx 8\"",
         [](Dependent &d, DaxInitInfo &) {
              std::strcpy(d.camera_info, "Qx 8");
              std::strcpy(d.cameratype, "Qx 8");
          }},
        {"camera_class: \"Qx\"",
         [](Dependent &d, DaxInitInfo &) {
              std::strcpy(d.camera_class, "Qx");
              std::strcpy(d.cameratype, "Qx");
          }},
        STR_INTO("serial_gain", serial_gain), STR_INTO("serial_offset", serial_offset),
        STR_INTO("serial_exposure", serial_exposure), STR_INTO("serial_prefix", serial_prefix),
        STR_INTO("serial_binning", serial_binning), STR_INTO("serial_term", serial_term),
        STR_INTO("serial_response", serial_response), STR_INTO("serial_trigger", serial_trigger),
        {"line_interleave: \"1 3 4\"",
         [](Dependent &d, DaxInitInfo &) {
             // The three numbers are the tap's index, start column and step. Tap index 1 is the
             // first, so it lands in intlv_taps[0], and the line selects interleave method 74 as
             // well.
             d.n_intlv_taps = 1, d.intlv_taps[0].startx = 3, d.intlv_taps[0].dx = 4,
             d.swinterlace = 74;
         }},
    };
}

// Expects the complete flag word, so a value spilling into a neighbouring bit fails. One-bit flags
// are given 3 and must keep only the low bit. The four-bit fields are given 29 (0x1D) and 30
// (0x1E) and must keep 0xD and 0xE at their own shifts.
#define CLS_BITS(kw, v, bits) \
    KeywordCase{kw ": " #v, [](Dependent &d, DaxInitInfo &) { d.cls.flags.all = (bits); }}
// The value is passed as text because some rows are hexadecimal without a prefix and one is a
// fraction.
#define CLS_FIELD(kw, v, f, expected) \
    KeywordCase{kw ": " v, [](Dependent &d, DaxInitInfo &) { d.cls.f = (expected); }}

// Many values are chosen just too wide for their field: 258 taps leave 2, a fill of 1ab leaves
// 0xab and a gap of 65537 leaves 1. The vertical gap of 4000000000 is past the signed 32-bit range
// and must come through whole. The second cls_linescan row shows that 2, whose low bit is clear,
// switches the flag off.
std::vector<KeywordCase> simulator_cases() {
    return {
        CLS_BITS("cls_linescan", 3, 1u << 0), CLS_BITS("cls_lvcont", 3, 1u << 1),
        CLS_BITS("cls_rven", 3, 1u << 2),
        CLS_BITS("cls_uartloop", 3, 1u << 3), CLS_BITS("cls_smallok", 3, 1u << 4),
        CLS_BITS("cls_intlven", 3, 1u << 5), CLS_BITS("cls_firstfc", 3, 1u << 6),
        CLS_BITS("cls_datacnt", 3, 1u << 7), CLS_BITS("cls_dvskip", 29, 0xdu << 8),
        CLS_BITS("cls_dvmode", 30, 0xeu << 12), CLS_BITS("cls_led", 3, 1u << 16),
        CLS_BITS("cls_trigsrc", 3, 1u << 17), CLS_BITS("cls_trigpol", 3, 1u << 18),
        CLS_BITS("cls_trigframe", 3, 1u << 19), CLS_BITS("cls_trigline", 3, 1u << 20),
        CLS_BITS("cls_linescan", 2, 0u),
        CLS_FIELD("cls_taps", "258", taps, 2), CLS_FIELD("cls_filla", "1ab", FillA, 0xab),
        CLS_FIELD("cls_fillb", "0x1cd", FillB, 0xcd), CLS_FIELD("cls_hgap", "65537", hblank, 1),
        CLS_FIELD("cls_hcntmax", "1234", Hcntmax, 1234),
        CLS_FIELD("cls_vgap", "4000000000", vblank, 4000000000u),
        CLS_FIELD("cls_vcntmax", "123456", Vcntmax, 123456u),
        CLS_FIELD("cls_hfvstart", "11", Hfvstart, 11),
        CLS_FIELD("cls_hfvend", "12", Hfvend, 12), CLS_FIELD("cls_hlvstart", "13", Hlvstart, 13),
        CLS_FIELD("cls_hlvend", "14", Hlvend, 14), CLS_FIELD("cls_hrvstart", "15", Hrvstart, 15),
        CLS_FIELD("cls_hrvend", "16", Hrvend, 16),
        CLS_FIELD("cls_pixel_clock", "40.5", pixel_clock, 40.5f),
    };
}

// The same token serves for unrelated methods because only its value, 33, matters here: the parser
// stores it without asking whether it suits the method. Name and field are separate arguments,
// since several names lead to a field called something else.
#define METHOD(name, f) \
    KeywordCase{"method_" name ": SMD_SERIAL", [](Dependent &d, DaxInitInfo &) { d.f = 33; }}
// These methods are written to both the camera record and the init info, so both expectations
// change. The token is in lower case here, which covers case folding within a parsed line.
#define METHOD_BOTH(name) \
    KeywordCase{"method_" #name ": smd_serial", \
                [](Dependent &d, DaxInitInfo &e) { d.name = e.name = 33; }}

// Some fields are reached by two names, as shutter_speed and camera_shutter_timing are. One
// interlace token, of value 72, goes to hwinterlace and leaves swinterlace alone, so the target
// can depend on the value as well as the name. The last row spells its method in mixed case.
std::vector<KeywordCase> method_cases() {
    return {
        METHOD("camera_shutter_speed", camera_shutter_speed),
        METHOD("shutter_speed", camera_shutter_timing),
        METHOD("camera_shutter_timing", camera_shutter_timing),
        METHOD("lock_shutter", lock_shutter),
        METHOD("camera_continuous", camera_continuous), METHOD("camera_binning", camera_binning),
        METHOD("camera_data_rate", camera_data_rate), METHOD("pixelclock_speed", camera_data_rate),
        METHOD("camera_download", camera_download), METHOD("get_gain", get_gain),
        METHOD("get_offset", get_offset), METHOD("set_gain", set_gain),
        METHOD("set_offset", set_offset),
        METHOD("first_open", first_open), METHOD("last_close", last_close),
        METHOD("interlace", swinterlace),
        {"method_interlace: PIRANHA_4CH_HWINTLV",
         [](Dependent &d, DaxInitInfo &) { d.hwinterlace = 72; }},
        METHOD("pingpong_varsize", pingpong_varsize), METHOD("serial_format", serial_format),
        METHOD("serial_mode", serial_mode), METHOD("frame_timing", frame_timing),
        METHOD_BOTH(startdma),
        METHOD_BOTH(enddma), METHOD_BOTH(flushdma), METHOD("header_position", header_position),
        METHOD("header_type", header_type), METHOD("framesync", framesync_mode),
        METHOD("CAMERA_Binning", camera_binning),
    };
}
// clang-format on

class CatalogueWalk : public ConfigFileTest {
  protected:
    // Parses one line at a time and builds the expected state from fresh defaults, so cases do not
    // influence each other's expectations. A line the parser rejects ends the walk of that list,
    // because ASSERT_EQ returns from this function; a wrong field is merely recorded and the walk
    // goes on.
    void expect_each(const std::vector<KeywordCase> &cases) {
        for (const auto &c : cases) {
            SCOPED_TRACE(c.line);
            clear_messages();
            ASSERT_EQ(parse(c.line + "\n"), 0);
            EXPECT_EQ(complaints(), "");
            Dependent want = parsed_defaults();
            DaxInitInfo want_ei = parsed_init_info();
            // The configuration's name comes from the parse itself and not from the keyword, so it
            // is copied across to keep it out of the comparison.
            std::strcpy(want.cfgname, dd.cfgname);
            c.expect(want, want_ei);
            // Both structures hold the same text at different addresses. Without pointing the
            // expected serial_binit at the parsed buffer, the byte comparison would fail for a
            // correct result.
            if (want.serial_format == 1 && want_ei.serial_binit)
                want_ei.serial_binit = ei.serial_init;
            // Comparing bytes covers fields that no expectation names, including padding and what
            // follows the end of a string. Defaults must therefore be built with their bytes
            // cleared, and a parser that left scraps behind a shorter string would fail here.
            EXPECT_EQ(std::memcmp(&want, &dd, sizeof dd), 0) << first_difference(want, dd);
            EXPECT_EQ(std::memcmp(&want_ei, &ei, sizeof ei), 0);
        }
    }
    // The offset is counted in bytes from the start of the record, so it has to be matched against
    // the structure's layout to find the field concerned.
    static std::string first_difference(const Dependent &a, const Dependent &b) {
        auto pa = reinterpret_cast<const unsigned char *>(&a);
        auto pb = reinterpret_cast<const unsigned char *>(&b);
        for (size_t i = 0; i < sizeof a; ++i)
            if (pa[i] != pb[i]) return "first difference at offset " + std::to_string(i);
        return "";
    }
};

// Takes the text between the prefix and the first colon: with "method_" (7 characters) and a colon
// at 15, "method_set_gain: SMD_SERIAL" gives "set_gain". Lines must start with the prefix and
// contain a colon. Keywords with two rows, such as cls_linescan, collapse to one entry.
std::set<std::string> keywords_of(const std::vector<KeywordCase> &cases,
                                  const std::string &prefix = "") {
    std::set<std::string> names;
    for (const auto &c : cases)
        names.insert(c.line.substr(prefix.size(), c.line.find(':') - prefix.size()));
    return names;
}

// Copies the library's names into strings so that the sets compare by text; sets of the bare
// pointers would compare addresses.
std::set<std::string> as_set(const std::vector<const char *> &names) {
    return {names.begin(), names.end()};
}

TEST_F(CatalogueWalk, EveryGeneralKeywordLandsInItsField) { expect_each(general_cases()); }

TEST_F(CatalogueWalk, EverySimulatorKeywordLandsInItsField) { expect_each(simulator_cases()); }

TEST_F(CatalogueWalk, EveryMethodLandsInItsField) { expect_each(method_cases()); }

// The sets must be equal, so this fails both for a library keyword without a case and for a case
// whose keyword the library does not list.
TEST(CatalogueCoverage, TheWalkCoversEveryKeywordTheParserKnows) {
    EXPECT_EQ(keywords_of(general_cases()), as_set(dax::config::general_keywords()));
    EXPECT_EQ(keywords_of(simulator_cases()), as_set(dax::config::simulator_keywords()));
    std::set<std::string> methods;
    // The mixed-case row repeats camera_binning to test case folding. Its spelling is not in the
    // library's list, and the set comparison is case-sensitive, so it is left out.
    for (const auto &name : keywords_of(method_cases(), "method_"))
        if (name != "CAMERA_Binning") methods.insert(name);
    EXPECT_EQ(methods, as_set(dax::config::method_names()));
}

// Several tokens may share a value, as SMD_SERIAL's neighbours AIA_SER_CTRL and KODAK_AIA_SER_CTRL
// do with 27, so the table maps tokens to values and cannot be read backwards.
struct TokenValue {
    const char *token;
    int value;
};

// Every argument token with its value, grouped by value as camera files use them.
// clang-format off
const TokenValue kTokens[] = {
    {"ASCII", 0}, {"QOR_ACT_NEVER", 0}, {"FRAMESYNC_OFF", 0}, {"AIA_MCL", 1}, {"KODAK_AIA_MCL", 1},
    {"QOR_ACT_ONCE", 1}, {"BINARY", 1}, {"HEADER_BEFORE", 1}, {"RS232", 1}, {"IRIG1", 1},
    {"FRAMESYNC_ON", 1},
    {"IRC_160", 2}, {"QOR_ACT_ALWAYS", 2}, {"PULNIX_1010", 2}, {"HEADER_WITHIN", 2},
    {"HEADER_BEGIN", 2},
    {"FRAMECNT", 2}, {"EMULATE_TIMEOUT", 2}, {"KODAK_AIA_SER", 3}, {"AIA_SER", 3},
    {"QOR_ACT_ONELEFT", 3},
    {"ASCII_HEX", 3}, {"HEADER_MIDDLE", 3}, {"IRIG2", 3}, {"KODAK_XHF_INTLC", 4}, {"BYTE_INTLV", 4},
    {"QOR_ACT_CYCLE", 4}, {"HEADER_END", 4}, {"BASLER_FRAMING", 4}, {"KODAK_XHF_SKIP", 5},
    {"BYTE_INTLV_SKIP", 5}, {"QOR_ACT_KBS", 5}, {"HEADER_AFTER", 5}, {"DUNCAN_FRAMING", 5},
    {"FIELD_INTLC", 6}, {"ASCII_NOSPACE", 6}, {"HW_ONLY", 7}, {"ES10_WORD_INTLC", 8},
    {"WORD_INTLV", 8},
    {"BGGR", 9}, {"BGGR_DUAL", 10}, {"BGGR_WORD", 11}, {"BYTE_TEST1", 12}, {"BYTE_TEST2", 13},
    {"BYTE_TEST3", 14}, {"KODAK_SER_14I", 21}, {"SER_14I", 21}, {"HAMAMATSU_4880_SER", 22},
    {"PULNIX_TM1000", 23}, {"PULNIX_TM9700", 24}, {"FOI_REMOTE_AIA", 26},
    {"KODAK_AIA_SER_CTRL", 27},
    {"AIA_SER_CTRL", 27}, {"DALSA_CONTINUOUS", 28}, {"HAMAMATSU_4880_8X", 29}, {"AIA_MC4", 32},
    {"SMD_SERIAL", 33}, {"AIA_SER_ES40", 34}, {"DALSA_4CH_INTLV", 35}, {"SPECINST_SERIAL", 36},
    {"DALSA_2CH_INTLV", 37}, {"INVERT_RIGHT_INTLV", 37}, {"WORD_INTLV_ODD", 38}, {"DDCAM", 39},
    {"DALSA_LS", 40}, {"WORD_INTLV_HILO", 44}, {"SPECINST_4PORT_INTLV", 45}, {"QUADRANT_INTLV", 46},
    {"ILLUNIS_INTLV", 47}, {"ILLUNIS_BGGR", 48}, {"ES10_BGGR_INTLV", 49},
    {"ES10_WORD_BGGR_INTLV", 50},
    {"ES10_WORD_ODD_BGGR_INTLV", 51}, {"AIA_MCL_100US", 52}, {"PIRANHA_4CH_INTLV", 53},
    {"FMRATE_ENABLE", 54}, {"FVAL_ADJUST", 55}, {"BASLER_202K", 56}, {"DUNCAN_2131", 57},
    {"DALSA_2M30_INTLV", 58}, {"EVEN_RIGHT_INTLV", 58}, {"INVERT_RIGHT_INTLV_24_12", 59},
    {"INTLV_24_12", 60}, {"INTLV_1_8_MSB7", 61}, {"INTLV_1_8_MSB0", 62}, {"BGR_2_RGB", 63},
    {"SU320_SERIAL", 65}, {"BASLER202K_SERIAL", 66}, {"ADIMEC_SERIAL", 67}, {"TIMC1001_SERIAL", 68},
    {"PTM6710_SERIAL", 69}, {"PTM1020_SERIAL", 70}, {"AIA_TRIG", 71}, {"PIRANHA_4CH_HWINTLV", 72},
    {"INVERT_RIGHT_BGGR_INTLV", 73}, {"LINE_INTLV_P3_8X4", 76}, {"TOSHIBA_SERIAL", 77},
    {"COHU_SERIAL", 78}, {"WORD_INTLV_TOPBOTTOM", 80}, {"WORD_INTLV_INOUT", 82},
    {"BYTE_INTLV_INOUT", 83},
    {"DALSA_LS_4CH_INTLV", 84}, {"WORD_INTLV_HILO_LINE", 85}, {"WORD_INTLV_TOPMID_LINE", 86},
    {"BYTE_INTLV_MIDTOP_LINE", 87}, {"WORD_INTLV_MIDTOP_LINE", 88}, {"INTLV_10BIT_8TAP_PACKED", 89},
    {"INTLV_10BIT_8TAP_TO_8BIT", 90},
};
// clang-format on

TEST(MethodTokens, EveryTokenHasItsValueInAnyCase) {
    for (const auto &t : kTokens) {
        SCOPED_TRACE(t.token);
        // Both results start at -1 because some tokens stand for 0, and a lookup that reported
        // success without writing would otherwise pass.
        int upper = -1;
        int lower = -1;
        std::string low = t.token;
        for (char &c : low)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(translate_method_arg(t.token, &upper), 1);
        EXPECT_EQ(translate_method_arg(low.c_str(), &lower), 1);
        EXPECT_EQ(upper, t.value);
        EXPECT_EQ(lower, t.value);
    }
}

TEST(MethodTokens, UnknownTokensAndNamesAreRefused) {
    // A refused token must leave the caller's variable alone, which the check after the loop
    // confirms. The list holds a bare beginning of a real token, a real token with one character
    // too many, and plain digits, so neither a partial match nor a number is accepted.
    int value = 1234;
    for (const char *token : {"", "AIA", "AIA_MCL_", "64", "74"})
        EXPECT_EQ(translate_method_arg(token, &value), 0) << token;
    EXPECT_EQ(value, 1234);
    Dependent d = parsed_defaults();
    // An unknown method is refused, and so is a known one without its "method_" prefix.
    EXPECT_EQ(set_method(&d, nullptr, "method_no_such", 3), 0);
    EXPECT_EQ(set_method(&d, nullptr, "camera_binning", 3), 0);
    // startdma normally goes to the init info too; with none given, the call still succeeds and
    // sets the record.
    EXPECT_EQ(set_method(&d, nullptr, "method_startdma", 3), 1);
    EXPECT_EQ(d.startdma, 3);
    // The prefix and the name match in either case, but the name must match to its end: a longer
    // or a shorter one is a different method.
    EXPECT_EQ(is_method("METHOD_Framesync", "framesync"), 1);
    EXPECT_EQ(is_method("method_framesync_x", "framesync"), 0);
    EXPECT_EQ(is_method("method_frame", "framesync"), 0);
}

} // namespace
