// The configuration file parser: line syntax, the continue-or-stop rules, the completions made
// after the last line, and input that is broken in every way a file can be.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "config_test_support.h"
#include "support/capture.h"

namespace {

using Parser = ConfigFileTest;

// Writes configuration text to a file, parses it into the fixture's record dd and init info ei,
// and checks the result, the fields and the messages. A line the parser cannot use has one of two
// outcomes: a message and a parse that goes on to return 0, or a parse that stops there with -1
// and keeps what earlier lines set. Fields start from the defaults again with a new parse, while
// messages pile up until clear_messages, so a test that parses repeatedly clears them where an old
// message could satisfy a later check. The last tests call the line helpers directly.
TEST_F(Parser, EmptyFileGivesTheDefaultsWithTheFileName) {
    std::string file = write("");
    ASSERT_EQ(dax_readcfg(file.c_str(), &dd, &ei), 0);
    Dependent want = parsed_defaults();
    std::strcpy(want.cfgname, file.c_str());
    // This compares all bytes of the record, so the file name has to be copied into the expected
    // one first.
    EXPECT_EQ(std::memcmp(&want, &dd, sizeof dd), 0);
    EXPECT_EQ(ei.serial_init[0], '\0');
    EXPECT_EQ(ei.serial_binit, nullptr);
    EXPECT_EQ(ei.startdma, DAX_UNSET);
    EXPECT_EQ(ei.mgtspeed, DAX_UNSET);
    EXPECT_EQ(complaints(), "");
    EXPECT_NE(messages(QOR_MSG_LIB_DEBUG).find("Reading/processing config file " + file + ":\n\n"),
              std::string::npos);
}

TEST_F(Parser, CommentsBlankLinesAndBlanksBeforeTheColonAreIgnored) {
    // Blanks before the colon are dropped even inside the keyword, so "wid th" is read as width.
    // The last line has no newline and must still count.
    ASSERT_EQ(parse("# a camera\n\n   \t \n   # indented: comment\n\r\nwid th\t : 640 pixels\n  "
                    "height:480"),
              0);
    EXPECT_EQ(dd.width, 640);
    EXPECT_EQ(dd.height, 480);
    EXPECT_EQ(complaints(), "");
}

TEST_F(Parser, KeywordWithoutItsValueStopsTheParseAndSaysWhere) {
    ASSERT_EQ(parse("height: 480\nwidth:\ndepth: 8\n"), -1);
    EXPECT_EQ(dd.height, 480);
    // The depth line comes after the one that stopped the parse and is not reached, while the
    // height before it is kept.
    EXPECT_EQ(dd.depth, 0);
    std::string debug = messages(QOR_MSG_LIB_DEBUG);
    EXPECT_NE(debug.find("Expected:\n\n\twidth: <parameter>\n"), std::string::npos);
    EXPECT_NE(debug.find("\nGot:\n\n\twidth:\n"), std::string::npos);
    EXPECT_NE(complaints().find("camera.cfg, line 2: parse stopped\n"), std::string::npos);
}

TEST_F(Parser, KeywordsAreCaseSensitive) {
    ASSERT_EQ(parse("# cam\nWidth: 640\ndual_channel: 1\nDUAL_CHANNEL: 1\n"), 0);
    EXPECT_EQ(dd.width, 0);
    EXPECT_EQ(dd.dual_channel, 1);
    EXPECT_EQ(complaints(), "WARNING: unrecognized argument \"Width:\" line 2 (ignored)\n"
                            "WARNING: unrecognized argument \"dual_channel:\" line 3 (ignored)\n");
}

TEST_F(Parser, MethodNamesAndTokensIgnoreCaseButThePrefixDoesNot) {
    // Only the leading "method_" must be in lower case. The name after it and the value match in
    // any case, so the first line sets the timing to 1 and the second is ignored with a warning.
    ASSERT_EQ(parse("method_Camera_Shutter_Timing: aia_mcl\nMETHOD_camera_binning: AIA_MCL\n"), 0);
    EXPECT_EQ(dd.camera_shutter_timing, 1);
    EXPECT_EQ(dd.camera_binning, 0);
    EXPECT_EQ(complaints(),
              "WARNING: unrecognized argument \"METHOD_camera_binning:\" line 2 (ignored)\n");
}

TEST_F(Parser, MethodLineRules) {
    struct Case {
        const char *line;
        int result;
        const char *complaint;
    };
    // An unknown method or an unknown value is a warning, but a missing value stops the parse. A
    // value that follows the colon without a blank counts as missing here, although a plain number
    // may follow its colon directly.
    const Case cases[] = {
        {"method_framesync: NO_SUCH", 0,
         "WARNING: unrecognized argument \"method_framesync:\" line 1 (ignored)\n"},
        {"method_no_such: AIA_MCL", 0,
         "WARNING: unknown method direcive \"method_no_such\" (ignored)\n"
         "WARNING: unrecognized argument \"method_no_such:\" line 1 (ignored)\n"},
        {"method_framesync:FRAMESYNC_ON", -1, "parse stopped"},
        {"method_framesync:", -1, "parse stopped"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        clear_messages();
        EXPECT_EQ(parse(std::string(c.line) + "\n"), c.result);
        EXPECT_EQ(dd.framesync_mode, 0);
        EXPECT_NE(complaints().find(c.complaint), std::string::npos) << complaints();
    }
    EXPECT_NE(messages(QOR_MSG_LIB_DEBUG)
                  .find("Expected:\n\n\tmethod_framesync:: <method>: <parameter>\n"),
              std::string::npos);
}

TEST_F(Parser, InterlaceMethodSeventyTwoIsTheHardwareInterleave) {
    // The two lines use the same keyword but end in different fields: the second goes to
    // hwinterlace and leaves the 9 in swinterlace alone.
    ASSERT_EQ(parse("method_interlace: BGGR\nmethod_interlace: PIRANHA_4CH_HWINTLV\n"), 0);
    EXPECT_EQ(dd.swinterlace, 9);
    EXPECT_EQ(dd.hwinterlace, 72);
}

TEST_F(Parser, QuotedValueRules) {
    // A quote that is never closed makes the line unusable, so cameratype stays empty and is then
    // completed from camera_model after the last line. The 11 characters reported are the opening
    // quote and the ten letters after it.
    ASSERT_EQ(parse("cameratype: \"Unfinished\ncamera_model: \"M 1\" # trailing\n"), 0);
    EXPECT_STREQ(dd.cameratype, "M 1");
    EXPECT_STREQ(dd.camera_model, "M 1");
    EXPECT_EQ(complaints(), "WARNING: unrecognized argument \"cameratype:\" line 1 (ignored)\n");
    EXPECT_NE(messages(QOR_MSG_LIB_DEBUG)
                  .find("\tcameratype: \"command\" (up to 126 chars);\n"
                        "\nGot:\n\n\t\"Unfinished, 11 chars\n"),
              std::string::npos);
}

TEST_F(Parser, OverLongQuotedValuesAreCutToTheField) {
    // The field keeps 31 characters and a terminator. A value of 31 is stored whole although the
    // warning is already given and names 29; values of 40 and 500 are cut to 31.
    std::string fits(31, 'a');
    ASSERT_EQ(parse("camera_model: \"" + fits + "\"\n"), 0);
    EXPECT_EQ(std::string(dd.camera_model), fits);
    EXPECT_EQ(complaints(), "WARNING parsing " + path("camera.cfg") +
                                ": 'camera_model' arg exceeds 29 char max (truncating)\n");
    clear_messages();
    ASSERT_EQ(parse("camera_model: \"" + std::string(40, 'b') + "\"\nserial_gain: \"" +
                    std::string(500, 'c') + "\"\n"),
              0);
    EXPECT_EQ(std::string(dd.camera_model), std::string(31, 'b'));
    EXPECT_EQ(std::string(dd.serial_gain), std::string(31, 'c'));
    ASSERT_EQ(parse("camera_model: \"" + std::string(30, 'd') + "\"\n"), 0);
    EXPECT_EQ(std::string(dd.camera_model), std::string(30, 'd'));
}

TEST_F(Parser, BracketedValuesAreHexadecimalBytes) {
    // Reading stops at the first byte with something else attached: "42zz" still gives 42, and the
    // 43 after it is dropped.
    ASSERT_EQ(
        parse("serial_term: <1b 40 0d>\nserial_prefix: <41 42zz 43>\nserial_response: <0a>\n"), 0);
    EXPECT_STREQ(dd.serial_term, "\x1b\x40\r");
    EXPECT_STREQ(dd.serial_prefix, "AB");
    EXPECT_STREQ(dd.serial_response, "\n");
}

TEST_F(Parser, CameraTypeIsCompletedFromClassModelAndInfo) {
    struct Case {
        const char *text;
        const char *type;
    };
    // Class, model and info are joined with blanks when no type is given. A given type gets the
    // class in front unless it already starts with it, so "Acme X1" is not doubled.
    const Case cases[] = {
        {"camera_class: \"Acme\"\ncamera_model: \"X1\"\n", "Acme X1"},
        {"camera_class: \"Acme\"\ncamera_model: \"X1\"\ncamera_info: \"rev b\"\n", "Acme X1 rev b"},
        {"camera_class: \"Acme\"\ncameratype: \"X1 fast\"\n", "Acme X1 fast"},
        {"camera_class: \"Acme\"\ncameratype: \"Acme X1\"\n", "Acme X1"},
        {"cameratype: \"X1\"\n", "X1"},
        {"camera_model: \"X1\"\n", "X1"},
        {"camera_info: \"lab\"\n", "lab"},
        {"", ""},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(parse(c.text), 0);
        EXPECT_STREQ(dd.cameratype, c.type) << c.text;
    }
    Dependent d = parsed_defaults();
    // The type fills its field before the class is added. "Acme " takes five characters, so the
    // end of the old type is cut to make a string of 127, and the call still returns 1.
    std::memset(d.cameratype, 'x', sizeof d.cameratype - 1);
    std::strcpy(d.camera_class, "Acme");
    EXPECT_EQ(resolve_cameratype(&d), 1);
    EXPECT_EQ(std::string(d.cameratype), "Acme " + std::string(122, 'x'));
}

TEST_F(Parser, BitfileNamesGetTheirExtension) {
    struct Case {
        const char *value;
        const char *name;
    };
    // An ".rbt" ending is replaced and a missing one added, while a dotted name such as
    // "1a.2-3b.4" stays as it is. A dot in a directory name is not an extension: "fw.d/cam" still
    // gets ".bit".
    const Case cases[] = {
        {"cam", "cam.bit"},
        {"cam.rbt", "cam.bit"},
        {"cam.bit", "cam.bit"},
        {"1a.2-3b.4", "1a.2-3b.4"},
        {"_SKIPPED_", "_SKIPPED_.bit"},
        {"fw.d/cam", "fw.d/cam.bit"},
        {"fw.d/cam.rbt", "fw.d/cam.bit"},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(parse(std::string("rbtfile: ") + c.value + "\n"), 0);
        EXPECT_STREQ(dd.rbtfile, c.name) << c.value;
    }
    // With ".bit" this name would have 257 characters, over the limit of 255, so it is kept
    // without the extension and the parse goes on. A name of 256 is too long by itself and stops
    // the parse.
    ASSERT_EQ(parse("rbtfile: " + std::string(253, 'r') + "\n"), 0);
    EXPECT_EQ(std::string(dd.rbtfile), std::string(253, 'r'));
    EXPECT_NE(complaints().find("no room to add"), std::string::npos);
    EXPECT_EQ(parse("rbtfile: " + std::string(256, 'r') + "\n"), -1);
    EXPECT_NE(complaints().find("'rbtfile' path exceeds 255 char max"), std::string::npos);
}

TEST_F(Parser, SimulatorTapsComeFromTheDataPath) {
    ASSERT_EQ(parse("CL_DATA_PATH_NORM: 37\n"), 0);
    EXPECT_EQ(dd.cl_data_path, 0x37);
    EXPECT_EQ(dd.cls.taps, 4);
    EXPECT_EQ(dd.cameralink, 1);
    // An explicit cls_taps wins over the 4 taps derived from the data path. The next parse gives
    // only CL_CFG_NORM, which also marks the camera as Camera Link but derives no taps.
    ASSERT_EQ(parse("CL_DATA_PATH_NORM: 37\ncls_taps: 2\n"), 0);
    EXPECT_EQ(dd.cls.taps, 2);
    ASSERT_EQ(parse("CL_CFG_NORM: 0x08\n"), 0);
    EXPECT_EQ(dd.cl_cfg, 8);
    EXPECT_EQ(dd.cameralink, 1);
    EXPECT_EQ(dd.cls.taps, 0);
}

// A value with no hexadecimal digit at all is as malformed as a missing one: it is not 0.
TEST_F(Parser, HexValueWithoutDigitsIsReportedAndSkipped) {
    ASSERT_EQ(parse(""), 0);
    // The defaults come from parsing an empty text, so the checks hold whatever values they have.
    const Dependent defaults = dd;
    // A hexadecimal keyword without its value is skipped with a warning, whereas "width:" stops
    // the parse. Nine digits do not fit 32 bits, and "0x" alone has no digit, so both are skipped
    // too.
    ASSERT_EQ(parse("MODE_CNTL_NORM:\nDIRECTION: 123456789\nCL_CFG_NORM: zz\nutil2: "
                    "0x\nwidth: 8\nMODE_CNTL_NORM: 0x1fzz\n"),
              0);
    EXPECT_EQ(dd.direction, defaults.direction);
    EXPECT_EQ(dd.cl_cfg, defaults.cl_cfg);
    EXPECT_EQ(dd.cameralink, defaults.cameralink);
    EXPECT_EQ(dd.util2, defaults.util2);
    EXPECT_EQ(dd.width, 8);
    EXPECT_EQ(dd.mode_cntl_norm, 0x1f) << "digits up to the first other character";
    EXPECT_EQ(complaints(), "WARNING: unrecognized argument \"MODE_CNTL_NORM:\" line 1 (ignored)\n"
                            "WARNING: unrecognized argument \"DIRECTION:\" line 2 (ignored)\n"
                            "WARNING: unrecognized argument \"CL_CFG_NORM:\" line 3 (ignored)\n"
                            "WARNING: unrecognized argument \"util2:\" line 4 (ignored)\n");
}

TEST_F(Parser, SlavedTriggerNeedsANumber) {
    // The number 9 is stored as 1 in both flags. After the failed parse photo_trig is 0, so
    // nothing is carried over from the first one.
    ASSERT_EQ(parse("slaved_trig: 9\n"), 0);
    EXPECT_EQ(dd.photo_trig, 1);
    EXPECT_EQ(dd.fieldid_trig, 1);
    ASSERT_EQ(parse("slaved_trig: yes\n"), -1);
    EXPECT_EQ(dd.photo_trig, 0);
}

TEST_F(Parser, NumbersFollowTheFormattedInputRules) {
    // Reading stops at the first character that does not belong to the number, so decimal "0x10"
    // gives 0 and "12.5MHz" gives 12.5. The irig_offset keeps the low byte of its value: 258 less
    // 256 is 2.
    ASSERT_EQ(parse("width: 640 pixels\nheight: 0x10\ndepth: +12\nslop: -3\nirig_offset: 258\n"
                    "cls_pixel_clock: 12.5MHz\nserial_baud:115200\n"),
              0);
    EXPECT_EQ(dd.width, 640);
    EXPECT_EQ(dd.height, 0);
    EXPECT_EQ(dd.depth, 12);
    EXPECT_EQ(dd.slop, -3);
    EXPECT_EQ(dd.irig_offset, 2);
    EXPECT_FLOAT_EQ(dd.cls.pixel_clock, 12.5f);
    EXPECT_EQ(dd.serial_baud, 115200);
}

TEST_F(Parser, HugeNumbersAreMalformedNotWrapped) {
    // The first two values lie just outside the signed 32-bit range, and 4294967296 just outside
    // the unsigned one. The floating-point field refuses overflow, nan and inf as well.
    for (const char *line :
         {"width: 2147483648", "width: -2147483649", "width: 99999999999999999999999",
          "cls_vgap: 4294967296", "irig_raw: 99999999999", "cls_pixel_clock: 1e999",
          "cls_pixel_clock: nan", "cls_pixel_clock: inf", "width: abc"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(parse(std::string(line) + "\n"), -1);
    }
    // The limits themselves are accepted.
    ASSERT_EQ(parse("width: 2147483647\nheight: -2147483648\ncls_vgap: 4294967295\n"), 0);
    EXPECT_EQ(dd.width, INT32_MAX);
    EXPECT_EQ(dd.height, INT32_MIN);
    EXPECT_EQ(dd.cls.vblank, 4294967295u);
}

TEST_F(Parser, LongLinesAreReadInCountedPieces) {
    std::string long_line(1100, 'x');
    ASSERT_EQ(parse(long_line + "\nWidth: 1\n"), 0);
    std::string c = complaints();
    EXPECT_NE(c.find("line 1 (ignored)"), std::string::npos);
    EXPECT_NE(c.find("line 2 (ignored)"), std::string::npos);
    EXPECT_NE(c.find("\"Width:\" line 3 (ignored)"), std::string::npos);
    EXPECT_NE(c.find("\"" + std::string(256, 'x') + "\" line 1 (ignored)\n"), std::string::npos);
    clear_messages();
    // This comment fills a piece exactly, so its newline arrives alone as the next piece and must
    // pass as a blank line.
    ASSERT_EQ(parse("#" + std::string(1022, 'x') + "\nwidth: 5\n"), 0);
    EXPECT_EQ(dd.width, 5);
    EXPECT_EQ(complaints(), "");
}

TEST_F(Parser, RegisterWritesQueueUpToThirtyTwo) {
    std::string text;
    for (int i = 0; i < 33; ++i)
        text += "xregwrite_" + std::to_string(i) + ": " + std::to_string(i % 10) + "f\n";
    text += "width: 7\n";
    // The message for the 33rd write goes to standard output and not through the message handler,
    // which is why the stream is captured and complaints() stays empty. That write is dropped and
    // the parse goes on to the width line.
    CaptureStream out(stdout);
    ASSERT_EQ(parse(text), 0);
    EXPECT_EQ(out.finish(), "Error! Too_many xregwrite_ directives (max 32)\n");
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(dd.xilinx_flag[i], i);
        // The value is a decimal digit followed by f, read as hexadecimal: register 3 gets "3f",
        // which is 3 * 16 + 15 = 63.
        EXPECT_EQ(dd.xilinx_value[i], (i % 10) * 16 + 15);
    }
    EXPECT_EQ(dd.width, 7);
    EXPECT_EQ(complaints(), "");
}

TEST_F(Parser, RegisterWriteRangeErrors) {
    struct Case {
        const char *line;
        int result;
        const char *message;
    };
    // Address 255 cannot be written because 0xff in xilinx_flag marks an unused slot, so 254 is
    // the highest. Numbers too large to hold are clamped and then refused by range. A line without
    // a colon, a value or a register number is skipped with a message, and the parse continues.
    const Case cases[] = {
        {"xregwrite_255: 1", -1, "Address 255 is out of range for xilinx_255.\n"},
        {"xregwrite_-1: 1", -1, "Address -1 is out of range for xilinx_-1.\n"},
        {"xregwrite_99999999999: 1", -1, "Address 2147483647 is out of range"},
        {"xregwrite_3: 100", -1, "Value 100 is out of range for xilinx_3.\n"},
        {"xregwrite_3: 123456789abc", -1, "Value ffffffff is out of range"},
        {"xregwrite_3 1", 0, "Expected:\n\n\txregwrite_<reg>: <hex_parameter>\n"},
        {"xregwrite_3:", 0, "Expected:\n\n\txregwrite_<reg>: <hex_parameter>\n"},
        {"xregwrite_3: zz", 0, "Expected:\n\n\txregwrite_<reg>: <hex_parameter>\n"},
        {"xregwrite_: 4", 0, "Expected:\n\n\txregwrite_<reg>: <hex_parameter>\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        clear_messages();
        EXPECT_EQ(parse(std::string(c.line) + "\nwidth: 1\n"), c.result);
        // The width line follows the tested one, so it is set only if the parse went on.
        EXPECT_EQ(dd.width, c.result == 0 ? 1 : 0);
        EXPECT_EQ(dd.xilinx_flag[0], 0xff);
        EXPECT_NE(messages(0xFFF).find(c.message), std::string::npos) << messages(0xFFF);
    }
    ASSERT_EQ(parse("xregwrite_254: ff\n"), 0);
    EXPECT_EQ(dd.xilinx_flag[0], 254);
    EXPECT_EQ(dd.xilinx_value[0], 0xff);
}

TEST_F(Parser, SerialInitialisationAccumulatesAndIsReplaced) {
    // Entries are joined with colons, so "A" and "B:" become "A::B:".
    ASSERT_EQ(parse("serial_init: \"A\"\nserial_init: \"B:\"\n"), 0);
    EXPECT_STREQ(ei.serial_init, "A::B:");
    // The baslerf form throws away what has been gathered and sets its own serial format.
    ASSERT_EQ(parse("serial_init: \"A\"\nserial_init: \"B\"\nserial_init_baslerf: \"0102\"\n"), 0);
    EXPECT_STREQ(ei.serial_init, "0102");
    EXPECT_EQ(dd.serial_format, 4);
    ASSERT_EQ(parse("serial_binit: \"01\"\nserial_init_hex: \"0203 4\"\n"), 0);
    EXPECT_STREQ(ei.serial_init, "01 0203 4");
    // The pointer leads into serial_init itself; binary text has no buffer of its own. Its entries
    // are joined with a blank instead of colons.
    EXPECT_EQ(ei.serial_binit, ei.serial_init);
    EXPECT_EQ(dd.serial_format, 1);
    // An escaped colon does not end an entry, so another colon is added after it.
    ASSERT_EQ(parse("serial_init: \"x\\:y\\:\"\n"), 0);
    EXPECT_STREQ(ei.serial_init, "x\\:y\\::");
}

TEST_F(Parser, SerialInitialisationOverflowEmptiesTheBuffer) {
    std::string part(600, 'a');
    // Either part fits alone, but together they pass 1023 characters. The first part is lost with
    // the second: the buffer ends up empty, and the parse still returns 0.
    ASSERT_EQ(parse("serial_init: \"" + part + "\"\nserial_init: \"" + part + "\"\n"), 0);
    EXPECT_STREQ(ei.serial_init, "");
    EXPECT_NE(messages(QOR_MSG_LIB_DEBUG).find("Serial initialization exceeds max of 1023 chars\n"),
              std::string::npos);
    EXPECT_NE(complaints().find("line 2 (ignored)"), std::string::npos);
    clear_messages();
    // A single value that is too long is dropped whole here, while camera_model and serial_gain
    // are cut to their field.
    ASSERT_EQ(parse("serial_init: \"" + std::string(1100, 'b') + "\"\nxilinx_init: \"" +
                    std::string(300, 'w') + "\"\n"),
              0);
    EXPECT_STREQ(ei.serial_init, "");
    EXPECT_STREQ(dd.xilinx_init, "");
    EXPECT_NE(messages(QOR_MSG_LIB_DEBUG).find("(up to 1022 chars)"), std::string::npos);
    EXPECT_NE(messages(QOR_MSG_LIB_DEBUG).find("(up to 254 chars)"), std::string::npos);
}

TEST_F(Parser, LineInterleaveTaps) {
    // The first number is the count of taps, and a start and a step follow for each of them. Tabs
    // separate as well as blanks, and the line also sets swinterlace to 74.
    ASSERT_EQ(parse("line_interleave: \"2 0 2\t1 2\"\n"), 0);
    EXPECT_EQ(dd.n_intlv_taps, 2);
    EXPECT_EQ(dd.intlv_taps[0].startx, 0);
    EXPECT_EQ(dd.intlv_taps[0].dx, 2);
    EXPECT_EQ(dd.intlv_taps[1].startx, 1);
    EXPECT_EQ(dd.intlv_taps[1].dx, 2);
    EXPECT_EQ(dd.swinterlace, 74);
    // Three taps need six numbers and there are five, so the parse stops and the count stays 0.
    EXPECT_EQ(parse("line_interleave: \"3 0 3 1 3 2\"\n"), -1);
    EXPECT_NE(messages(QOR_MSG_LIB_DEBUG).find("Not Enough arguments for 3 channels\n"),
              std::string::npos);
    EXPECT_EQ(dd.n_intlv_taps, 0);
    // All nine pairs are present, so it is the count that is refused. Eight is the most, as the
    // last parse shows.
    EXPECT_EQ(parse("line_interleave: \"9 0 9 1 9 2 9 3 9 4 9 5 9 6 9 7 9 8 9\"\n"), -1);
    EXPECT_EQ(parse("line_interleave: \"0\"\n"), -1);
    ASSERT_EQ(parse("line_interleave: \"8 0 8 1 8 2 8 3 8 4 8 5 8 6 8 7 8\"\n"), 0);
    EXPECT_EQ(dd.intlv_taps[7].startx, 7);
}

TEST_F(Parser, WindowsLineEndingsParseLikeUnixOnes) {
    // The text mixes the kinds of value, quoted, bracketed, hexadecimal, method and plain, since a
    // carriage return left at the end could harm each in its own way.
    const std::string text =
        "# camera\nwidth: 1024\ncameratype: \"Acme Z\"\nrbtfile: cam\nserial_init: \"A:B\"\n"
        "method_framesync: FRAMESYNC_ON\nxregwrite_3: 1f\nCL_DATA_PATH_NORM: 17\nline_interleave: "
        "\"1 0 1\"\n"
        "serial_term: <0d 0a>\ncls_pixel_clock: 20\n\n";
    std::string crlf;
    for (char c : text)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    Dependent unix_dd{};
    DaxInitInfo unix_ei{};
    ASSERT_EQ(dax_readcfg(write(text, "unix.cfg").c_str(), &unix_dd, &unix_ei), 0);
    ASSERT_EQ(dax_readcfg(write(crlf, "dos.cfg").c_str(), &dd, &ei), 0);
    // The two files differ in name, so the name is made equal before the records are compared byte
    // for byte.
    std::strcpy(unix_dd.cfgname, dd.cfgname);
    EXPECT_EQ(std::memcmp(&unix_dd, &dd, sizeof dd), 0);
    EXPECT_STREQ(unix_ei.serial_init, ei.serial_init);
    EXPECT_EQ(complaints(), "");
}

TEST_F(Parser, MissingFileLeavesTheRecordUntouched) {
    // The fill pattern shows any write: a file that cannot be opened must be noticed before the
    // defaults go into the record.
    std::memset(&dd, 0x5a, sizeof dd);
    Dependent before = dd;
    std::string missing = path("missing.cfg");
    EXPECT_EQ(dax_readcfg(missing.c_str(), &dd, &ei), -1);
    EXPECT_EQ(std::memcmp(&before, &dd, sizeof dd), 0);
    EXPECT_EQ(complaints(), missing + ": No such file or directory\n");
    clear_messages();
    // A path that goes through an ordinary file fails with another system error, and the message
    // has to give that one.
    std::string under_a_file = write("width: 1\n") + "/x.cfg";
    EXPECT_EQ(dax_readcfg(under_a_file.c_str(), &dd, &ei), -1);
    EXPECT_EQ(std::memcmp(&before, &dd, sizeof dd), 0);
    EXPECT_EQ(complaints(), under_a_file + ": Not a directory\n");
}

TEST_F(Parser, DirectoryIsRefusedLikeAFileThatCannotBeRead) {
    std::memset(&dd, 0x5a, sizeof dd);
    Dependent before = dd;
    // On Linux a directory can be opened for reading and fails only when it is read, so a
    // successful open is not enough to start filling the record.
    EXPECT_EQ(dax_readcfg(path("").c_str(), &dd, &ei), -1);
    EXPECT_EQ(std::memcmp(&before, &dd, sizeof dd), 0);
    EXPECT_NE(complaints().find(": Is a directory\n"), std::string::npos);
}

// Root reads files whatever their permissions, so as root the parse runs in a child that has
// given root up.
TEST_F(Parser, UnreadableFileIsRefused) {
    std::string file = write("width: 1\n");
    ASSERT_EQ(chmod(file.c_str(), 0), 0);
    // The result and the message are joined in one answer because the child can report no more
    // than its exit code.
    auto refused = [&] {
        return dax_readcfg(file.c_str(), &dd, &ei) == -1 &&
               complaints() == file + ": Permission denied\n";
    };
    if (geteuid() != 0) {
        EXPECT_TRUE(refused());
        return;
    }
    // The group is given up before the user, since without root the process could no longer change
    // it. Exit code 2 tells a failure to give up root from a wrong answer, which is 1.
    EXPECT_EXIT(
        {
            if (setgid(65534) != 0 || setuid(65534) != 0) std::exit(2);
            std::exit(refused() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(Parser, NulBytesEndTheTextOfTheirLine) {
    // The lengths 20 and 10 are needed because a string built from the literal alone would end at
    // its first NUL. The height after the NUL is ignored, and a line that starts with one counts
    // as blank.
    std::string text =
        std::string("width: 64\0height: 9\n", 20) + std::string("\0depth: 3\n", 10) + "slop: 2\n";
    ASSERT_EQ(parse(text), 0);
    EXPECT_EQ(dd.width, 64);
    EXPECT_EQ(dd.height, 0);
    EXPECT_EQ(dd.depth, 0);
    EXPECT_EQ(dd.slop, 2);
    EXPECT_EQ(complaints(), "");
}

TEST_F(Parser, BinaryFileEndsWithAResultNotACrash) {
    std::string bytes;
    // The generator starts from a fixed value, so the bytes are the same in every run and a
    // failure can be repeated.
    uint32_t x = 12345;
    for (int i = 0; i < 200000; ++i) {
        x = x * 1103515245u + 12345u;
        bytes += static_cast<char>(x >> 23);
    }
    int r = parse(bytes);
    EXPECT_TRUE(r == 0 || r == -1);
    EXPECT_EQ(qor_msg_default_handle()->func != nullptr, true);
}

// Without init info from the caller its directives are still accepted, and startdma reaches the
// record. The file name and the record itself may not be null.
TEST_F(Parser, NullInitInfoUsesAPrivateOne) {
    EXPECT_EQ(dax_readcfg(write("serial_init: \"A\"\nmethod_startdma: QOR_ACT_ONCE\n").c_str(), &dd,
                          nullptr),
              0);
    EXPECT_EQ(dd.startdma, 1);
    EXPECT_EQ(dax_readcfg(nullptr, &dd, nullptr), -1);
    EXPECT_EQ(dax_readcfg(write("").c_str(), nullptr, nullptr), -1);
}

TEST_F(Parser, EmbeddedTextIsTheCallingThreadsOwn) {
    std::memset(&dd, 0x5a, sizeof dd);
    EXPECT_EQ(dax_readcfg_emb("builtin-camera", &dd, &ei), -1);
    EXPECT_EQ(static_cast<unsigned char>(dd.width), 0x5a);
    EXPECT_EQ(complaints(), "No embedded configuration text set for builtin-camera\n");
    clear_messages();
    // Lines ending in either style can be mixed, and they are counted as in a file. The name
    // passed to the parse is not opened; it becomes cfgname.
    ASSERT_EQ(dax_set_embedded_cfg("width: 320\r\nheight: 240\nWidth: 1\n"), 0);
    ASSERT_EQ(dax_readcfg_emb("builtin-camera", &dd, &ei), 0);
    EXPECT_EQ(dd.width, 320);
    EXPECT_EQ(dd.height, 240);
    EXPECT_STREQ(dd.cfgname, "builtin-camera");
    EXPECT_EQ(complaints(), "WARNING: unrecognized argument \"Width:\" line 3 (ignored)\n");
    int other = 0;
    // The text set above belongs to this thread, so the new one finds none and gets -1. The join
    // comes before the check, so the write to other is finished by then.
    std::thread([&] {
        Dependent d{};
        other = dax_readcfg_emb("elsewhere", &d, nullptr);
    }).join();
    EXPECT_EQ(other, -1);
    // Clearing the text also keeps it from later tests, which run in the same thread.
    dax_set_embedded_cfg(nullptr);
    EXPECT_EQ(dax_readcfg_emb("builtin-camera", &dd, &ei), -1);
}

TEST(LineHelpers, StripAndLabel) {
    // The helpers change the text in place, so they need arrays and not literals. Blanks go only
    // as far as the first colon; without a colon they all go.
    char line[] = " a b\t:c d : e";
    EXPECT_STREQ(strip_extra_whitespace(line), "ab:c d : e");
    char no_colon[] = " a b\t";
    EXPECT_STREQ(strip_extra_whitespace(no_colon), "ab");
    char cr[] = "x\r";
    EXPECT_STREQ(strip_ctrlm(cr), "x");
    EXPECT_EQ(check_label("width:1", "width"), 1);
    EXPECT_EQ(check_label("widths:1", "width"), 0);
    // A label matches only when the colon follows it directly, so the bare word is no match.
    EXPECT_EQ(check_label("width", "width"), 0);
}

TEST(LineHelpers, HexBytesStopAtTheOutputSize) {
    unsigned char out[3];
    // One byte of the output is kept for a closing zero, so three bytes hold two values. The array
    // is not initialised, so the zero checked below was written by the call.
    EXPECT_EQ(parse_hex_str("01 02 03 04", out, sizeof out), 1);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 2);
    EXPECT_EQ(out[2], 0);
}

TEST(LineHelpers, EmbeddedLinesComeInPiecesOfAtMost1023) {
    std::string text = std::string(1500, 'q') + "\nz";
    const char *cursor = text.c_str();
    char buf[1024];
    // The cursor moves on with each call. The 1500 characters come as 1023 and then 477 with the
    // newline, the buffer's last byte being the terminator, and the end of the text gives null.
    ASSERT_NE(get_next_string(&cursor, nullptr, 1, buf), nullptr);
    EXPECT_EQ(std::strlen(buf), 1023u);
    ASSERT_NE(get_next_string(&cursor, nullptr, 1, buf), nullptr);
    EXPECT_EQ(std::string(buf), std::string(477, 'q') + "\n");
    ASSERT_NE(get_next_string(&cursor, nullptr, 1, buf), nullptr);
    EXPECT_STREQ(buf, "z");
    EXPECT_EQ(get_next_string(&cursor, nullptr, 1, buf), nullptr);
}

} // namespace
