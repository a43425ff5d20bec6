// The identity questions and the checks around a PROM update, answered through standard input
// as a user would answer them.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "libqor.h"
#include "support/capture.h"
#include "support/virtual_board.h"

namespace {

// The questions under test read the process's own stdin, so each test scripts a user by pointing
// stdin at a file of typed lines, then checks the caller's buffer, the captured text or the exit
// code.
class IdentityEntryTest : public VirtualBoardTest {
  protected:
    // The answers standard input gives from now on.
    void answers(const std::string &text) {
        // Reopening stdin drops what the previous script left unread, along with its end-of-file
        // state, so a case that stops early leaves nothing for the next. The file must be closed
        // first, or its text could still sit in the writer's buffer.
        std::string file = path("answers.txt");
        FILE *f = std::fopen(file.c_str(), "w");
        ASSERT_TRUE(f);
        std::fputs(text.c_str(), f);
        std::fclose(f);
        ASSERT_TRUE(std::freopen(file.c_str(), "r", stdin));
    }
};

// One question asked once: `current` fills the buffer beforehand, `input` is everything typed,
// including lines that get refused, and `stored` is the buffer afterwards.
struct TextCase {
    const char *what;
    const char *current;
    const char *input;
    const char *stored;
};

TEST_F(IdentityEntryTest, SerialNumbersAreCheckedAndStoredInUpperCase) {
    // The 200 letters must count as one wrong answer; read in pieces, their tail could pass for a
    // serial number of its own. The string is a named local because the table keeps only its
    // c_str() pointer.
    const std::string too_long = std::string(200, 'a') + "\nabcde\n";
    const TextCase cases[] = {
        {"stored in upper case", "", "ab123\n", "AB123"},
        {"n empties it", "OLD12", "n\n", ""},
        {"nn is no answer to the none question", "", "nn\nxy\nABCDE\n", "ABCDE"},
        {"Enter keeps the current one", "OLD12", "\n", "OLD12"},
        {"a line too long is refused whole", "", too_long.c_str(), "ABCDE"},
    };
    for (const TextCase &c : cases) {
        SCOPED_TRACE(c.what);
        answers(c.input);
        // Ten characters, the longest serial number the prompt allows, and the terminator.
        char sn[11];
        std::strcpy(sn, c.current);
        CaptureStream out(stdout);
        qor_ask_sn("board", sn, 1);
        out.finish();
        EXPECT_STREQ(sn, c.stored);
    }
}

TEST_F(IdentityEntryTest, TheSerialQuestionShowsItsPromptAndError) {
    // Three characters fall short of five, so the error and a second prompt follow; ab123 then
    // ends the question. Typed text is not echoed from a file, hence the two prompts stand in the
    // output without the answers.
    answers("abc\nab123\n");
    char sn[11] = "";
    CaptureStream out(stdout);
    qor_ask_sn("board", sn, 0);
    EXPECT_EQ(out.finish(),
              "Enter board serial number (5-10 characters)  > "
              "\nInvalid board serial number. Expecting 5-10 alphanumeric characters\n\n"
              "Enter board serial number (5-10 characters)  > ");
}

TEST_F(IdentityEntryTest, PartNumbersTakeDashesOrNot) {
    // Dashes are accepted in the 3-5-2 grouping or left out altogether, and the stored form is ten
    // bare digits either way. 12345-67890 has ten digits too, but its single dash is in neither
    // form.
    const TextCase cases[] = {
        {"with dashes", "", "123-45678-90\n", "1234567890"},
        {"without dashes", "", "1234567890\n", "1234567890"},
        {"eleven characters are not a part number", "", "12345-67890\n1111111111\n", "1111111111"},
        {"letters are not a part number", "", "ABC-DEFGH-IJ\n2222222222\n", "2222222222"},
        {"Enter keeps the current one", "9876543210", "\n", "9876543210"},
    };
    for (const TextCase &c : cases) {
        SCOPED_TRACE(c.what);
        answers(c.input);
        char pn[11];
        std::strcpy(pn, c.current);
        CaptureStream out(stdout);
        qor_ask_pn(pn);
        out.finish();
        EXPECT_STREQ(pn, c.stored);
    }
    // The dashed form takes 12 characters and a terminator. Only a ten-character number is
    // grouped: eleven characters give "0", while a shorter text comes back as it is.
    char shown[16];
    EXPECT_STREQ(qor_fmt_pn("1234567890", shown), "123-45678-90");
    EXPECT_STREQ(qor_fmt_pn("12345678901", shown), "0");
    EXPECT_STREQ(qor_fmt_pn("123", shown), "123");
}

// For the clock cases a `stored` of -1 means that every line of `input` is refused; the revision
// cases use `stored` as it stands.
struct NumberCase {
    const char *what;
    int current;
    const char *input;
    int stored;
};

TEST_F(IdentityEntryTest, ClockRevisionAndMacCountAreNumbersInRange) {
    const NumberCase clocks[] = {
        {"in range", 0, "66\n", 66},
        {"Enter keeps a current clock", 40, "\n", 40},
        {"out of range and malformed", 0, "9\n66MHz\n", -1},
        {"negative", 0, "-20\n", -1},
    };
    for (const NumberCase &c : clocks) {
        SCOPED_TRACE(c.what);
        // The extra 33 is the answer reached once the case's own lines are refused: 9 and 66MHz
        // both fail, then 33 is taken. When the first line is accepted, 33 stays unread.
        answers(std::string(c.input) + "33\n");
        int clock = c.current;
        CaptureStream out(stdout);
        qor_ask_clock(&clock, "(MHz)");
        out.finish();
        EXPECT_EQ(clock, c.stored < 0 ? 33 : c.stored);
    }
    // The limit lies between the two rows: 999 is stored, 1000 is refused and the 7 after it is
    // taken.
    const NumberCase revisions[] = {
        {"Enter with no current revision stores 0", 0, "\n", 0},
        {"in range", 5, "999\n", 999},
        {"out of range", 5, "1000\n7\n", 7},
    };
    for (const NumberCase &c : revisions) {
        SCOPED_TRACE(c.what);
        answers(c.input);
        int rev = c.current;
        CaptureStream out(stdout);
        qor_ask_rev(&rev);
        out.finish();
        EXPECT_EQ(rev, c.stored);
    }
}

TEST_F(IdentityEntryTest, TheMacListGetsItsCountAndAddresses) {
    answers("3\n00:11:22:aa:bb:cc\n0011-2233-4455\n0a0b0c0d0e0f\n");
    // The count "03," takes 3 characters and each address 13, twelve hex digits and a comma, so
    // 212 bytes hold sixteen addresses and the terminator: 3 + 16 * 13 + 1.
    char maclist[212] = "";
    int n = 0;
    CaptureStream out(stdout);
    // The count has to be asked first: it sets n and writes the "03," that the addresses are
    // appended to.
    EXPECT_EQ(qor_ask_nmacs(&n, maclist), 3);
    EXPECT_STREQ(maclist, "03,");
    qor_ask_maclist(n, maclist);
    std::string printed = out.finish();
    // The second address is refused; the third cannot land after a gap and is refused too.
    EXPECT_STREQ(maclist, "03,001122aabbcc,");
    EXPECT_NE(printed.find("Enter mac address 2/3 > \nInvalid entry. Format is XX:XX:XX:XX:XX:XX, "
                           "all hex (colons optional)\n"),
              std::string::npos)
        << printed;

    // Line by line: Enter keeps the count of 3, Enter keeps the first address, the typed address
    // fills the second place, and Enter leaves the third empty. The list from the first round must
    // survive the count question for this to work.
    answers("\n\n77:66:55:44:33:22\n\n");
    CaptureStream again(stdout);
    EXPECT_EQ(qor_ask_nmacs(&n, maclist), 3);
    qor_ask_maclist(n, maclist);
    printed = again.finish();
    EXPECT_STREQ(maclist, "03,001122aabbcc,776655443322,");
    EXPECT_NE(printed.find("Enter number of mac addresses [03] > Enter mac address 1/3 "
                           "[001122aabbcc] > "),
              std::string::npos)
        << printed;
}

TEST_F(IdentityEntryTest, ThreeWrongAnswersOrNoMoreInputEndTheProcess) {
    // In this style the child process runs the test again from its start up to the EXPECT_EXIT at
    // hand, so it reopens stdin through answers() itself. What the child reads or stores does not
    // reach the parent, which is why each check scripts its own input.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    answers("x\ny\nz\n");
    char pn[11] = "";
    EXPECT_EXIT(qor_ask_pn(pn), testing::ExitedWithCode(1), "");
    // An empty file is end of input at the first read, which exits with 1 like three wrong
    // answers. Quitting with q, below, exits with 0.
    answers("");
    int clock = 0;
    EXPECT_EXIT(qor_ask_clock(&clock, nullptr), testing::ExitedWithCode(1), "");
    answers("maybe\nq\n");
    EXPECT_EXIT(qor_ask_addinfo(), testing::ExitedWithCode(0), "");
    answers("Y\n");
    CaptureStream out(stdout);
    EXPECT_EQ(qor_ask_addinfo(), 1);
    EXPECT_TRUE(
        out.finish().ends_with("information, you can skip this step by entering 'n'\n\n"
                               "Do you wish to enter the embedded information? [y/n/q] > "));
}

TEST_F(IdentityEntryTest, CharacterClassesAndLineEnds) {
    EXPECT_EQ(promtool_isxdigit_str("09afAF"), 1);
    EXPECT_EQ(promtool_isxdigit_str("0g"), 0);
    // No character fails the test in an empty string, so it passes; callers that need a digit must
    // check the length themselves.
    EXPECT_EQ(promtool_isdigit_str(""), 1);
    // The byte 0xb2 is negative where char is signed, and must still be classed as no digit.
    EXPECT_EQ(promtool_isdigit_str("12\xb2"), 0);
    EXPECT_EQ(isalnum_str("ab12"), 1);
    EXPECT_EQ(isalnum_str("ab-12"), 0);
    // Only the line feed goes; a carriage return before it stays in the text.
    char line[] = "text\r\n";
    strip_newline(line);
    EXPECT_STREQ(line, "text\r");
}

struct DateCase {
    const char *in;
    int result;
    const char *out;
};

TEST(IdStrings, DatesGetTheirCenturyAndOrder) {
    char date[32] = "05/13/2009";
    check_reversed(date);
    EXPECT_STREQ(date, "2009/05/13");
    const DateCase cases[] = {
        {"09/05/13", 0, "2009/05/13"},
        {"95/05/13", 0, "1995/05/13"},
        {"2009/05/13", 0, "2009/05/13"},
        {"yesterday", -1, "yesterday"},
        {"2009/05/13 and more", -1, "2009/05/13 and m"},
    };
    for (const DateCase &c : cases) {
        std::strcpy(date, c.in);
        // 90 is the pivot for two-digit years: 09 lies below it and becomes 2009, 95 lies above
        // and becomes 1995. A refused text may still be changed, as the last case is cut to 16
        // characters.
        EXPECT_EQ(qor_fix_millennium(date, 90), c.result) << c.in;
        EXPECT_STREQ(date, c.out) << c.in;
    }
    char design[128] = "untouched";
    int day = 0, time = 0;
    // The four words are design, part, date and time; the last two become the decimal numbers
    // 20090513 and 143000.
    parse_id("mydesign xc5vlx30t 2009/05/13 14:30:00", design, &day, &time);
    EXPECT_STREQ(design, "mydesign");
    EXPECT_EQ(day, 20090513);
    EXPECT_EQ(time, 143000);
    // With a word missing, the design name from the call before is left in place.
    parse_id("only three words", design, &day, &time);
    EXPECT_STREQ(design, "mydesign");
}

TEST_F(IdentityEntryTest, TheIdChecksAlertOnOlderFilesAndCompareInModeThree) {
    CaptureStream out(stdout);
    // The file's id comes first and the PROM's second. Both calls write to one capture, and the
    // text expected below holds a single alert for the two.
    EXPECT_EQ(check_id_stuff("cam xc5 2009/05/13 10:00:00", "cam xc5 2009/05/13 11:00:00", 52, 2,
                             "cam.bit"),
              1);
    EXPECT_EQ(check_id_stuff("cam xc5 2009/05/13 10:00:00", "cam xc5 2009/05/14 10:00:00", 52, 3,
                             "cam.bit"),
              0);
    std::string printed = out.finish();
    EXPECT_EQ(printed, "\nALERT: Data in file is older than data in PROM. If your intention is to\n"
                       "update to newer FPGA configuration file (as opposed to making a change in\n"
                       "functionality for example), check the firmware timestamps before "
                       "proceeding.\n");
    // A file for four lanes on an eight-lane board asks first.
    answers("q\n");
    EXPECT_EXIT(check_id_stuff("pe4cl_design x 2010/01/01 00:00:00",
                               "pe8cl_design x 2010/01/01 00:00:00", 147, 1, "f.bit"),
                testing::ExitedWithCode(0), "");
    // Enter accepts the lane mismatch, so the check returns 1 after its warning instead of ending
    // the process.
    answers("\n");
    CaptureStream lanes(stdout);
    EXPECT_EQ(check_id_stuff("pe4cl_design x 2010/01/01 00:00:00",
                             "pe8cl_design x 2010/01/01 00:00:00", 147, 1, "f.bit"),
              1);
    EXPECT_TRUE(lanes.finish().starts_with(
        "\nWARNING: You appear to be attempting to reprogram a PCI Express 8 lane\n"
        "board with with an FPGA configuration file for 4 lane boards."));
}

// The confirmation names the board from its handle alone.
TEST_F(IdentityEntryTest, TheBurnIsConfirmedBeforeItStarts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // No device is opened: devid 52 and unit_no 1 are enough for "dax unit 1" in the text, and the
    // 3 passed below is the sector.
    QorDev board{};
    board.devid = 52;
    board.unit_no = 1;
    answers("\n");
    CaptureStream out(stdout);
    warnuser(&board, "cam.bit", 3);
    EXPECT_EQ(out.finish(),
              "\npromtool is preparing to re-burn the system interface firmware on\n"
              "logical sector 3 of dax unit 1 from the FPGA configuration file\n'cam.bit'.\n"
              "\nTo confirm that you want to update the board's system interface\n"
              "firmware, press <enter> now. Otherwise, press 'q', then <enter> -> ");
    answers("q\n");
    EXPECT_EXIT(warnuser(&board, "cam.bit", 3), testing::ExitedWithCode(0), "");
}

TEST_F(IdentityEntryTest, TheReloadQuestionExplainsItselfAndMayBeDeclined) {
    use_boards("board: dax\ndevice_id: 52\nprom: 10\n");
    Handle dev(qor_open("dax", 0));
    ASSERT_TRUE(dev);
    // h prints the explanation and asks again; n then declines, which returns 0.
    answers("h\nn\n");
    CaptureStream reboot(stdout);
    EXPECT_EQ(qor_ask_reboot(dev.get()), 0);
    std::string printed = reboot.finish();
    EXPECT_TRUE(printed.starts_with("Done. Attempt to reboot the ")) << printed;
    EXPECT_NE(printed.find("power (previously the only way to do it).\n\n"), std::string::npos);
}

TEST_F(IdentityEntryTest, TheFlashStatusNamesJumpersAndSlot) {
    CaptureStream err(stderr);
    // The level is raised for this one call and put back before the comparison, because the
    // default handle is shared by the whole process and later tests would otherwise print more.
    qor_msg_set_level(qor_msg_default_handle(), 0x80000777);
    qor_print_flashstatus(0x1A06, -6167, 0x9900);
    qor_msg_set_level(qor_msg_default_handle(), QOR_MSG_DEFAULT_LEVEL);
    EXPECT_EQ(err.finish(),
              "  FLASHROM_DATA 00009900\n"
              "  Flash environment status = 1a 06 (flash id 00 straps 02):\n"
              "    - Protected boot jumper installed on pins 1-2, using PROTECTED sector\n"
              "    - Installed in 5 volt slot\n"
              "  WARNING: Detected boot jumper(s) in PROTECTED position. Protected\n"
              "           sectors may not contain the most recently burned FPGA.\n");
}

} // namespace
