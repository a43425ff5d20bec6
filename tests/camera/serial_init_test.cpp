// A camera's serial initialisation end to end: each list form reaches the virtual camera as
// the bytes it should, at the pace it should, and cameras that NAK, stay silent or echo too
// much give the documented results.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "libdax.h"
#include "sim/qorsim.h"
#include "support/capture.h"
#include "support/serial_channel.h"

namespace {

// Describes a virtual board, opens its serial port and reads back what was sent. The tests combine
// camera(), list() and blocks(): set up a camera, run a list, compare the blocks.
class SerialInitTest : public VirtualBoardTest {
  protected:
    // Channel 0 of a grabber whose camera the lines describe; replies are waited for 50 ms.
    SerialChannel camera(const std::string &lines, const std::string &term = "\r") {
        // Each call describes the boards afresh, so a test that loops over cameras closes its
        // channel before calling this again.
        use_boards("board: dax\ndevice_id: 52\n" + lines);
        SerialChannel c = open_serial_channel(0, 0, "", term, 50);
        EXPECT_TRUE(c.dev);
        return c;
    }

    // What the camera file would give: a list, with no pause after commands unless asked.
    DaxInitInfo list(const std::string &text, int delay_ms = 0) {
        // Value initialisation clears the fields the tests do not set, so only the text list and
        // the pause take part.
        DaxInitInfo ei{};
        std::snprintf(ei.serial_init, sizeof ei.serial_init, "%s", text.c_str());
        ei.serial_init_delay = delay_ms;
        return ei;
    }

    // The blocks channel 0's serial port sent in this process, from block `from` on.
    std::vector<std::string> blocks(size_t from = 0) {
        // Blocks sent by earlier cases stay in the simulator's list. A looping test notes the
        // count first and passes it as `from` to see only its own.
        std::vector<std::string> out;
        std::vector<qorsim::SerialBlock> all = qorsim::serial_blocks("dax0", 0);
        for (size_t i = from; i < all.size(); ++i)
            out.push_back(all[i].bytes);
        return out;
    }

    std::string file(const std::string &name, const std::string &contents) {
        // The unnamed stream is destroyed at the end of this statement, so the contents are on
        // disk before the path is returned. Binary mode keeps the bytes unchanged.
        std::ofstream(path(name), std::ios::binary) << contents;
        return path(name);
    }
};

using Blocks = std::vector<std::string>;

TEST_F(SerialInitTest, AnAsciiListSendsEachCommandWithTheRecordsFraming) {
    SerialChannel c = camera("camera: 0 ascii\ncamera_command: 0 A = yes\n");
    // A colon ends a command and an empty entry between two colons is dropped. A backslash makes
    // the next character literal, so C\:D sends a colon and x\y sends xy. The entry 0x1b goes out
    // as a single byte without the terminator.
    DaxInitInfo ei = list("A:B::C\\:D:x\\y:0x1b:");
    CameraDebugCapture log(QOR_MSG_LIB_DEBUG);
    EXPECT_EQ(serial_init(c.get(), c.record, &ei), 0);
    std::string shown = log.finish();
    EXPECT_EQ(blocks(), (Blocks{"A\r", "B\r", "C:D\r", "xy\r", "\x1b"}));
    // Each command is shown, then its reply with visible line ends (the board layer's own
    // debug lines come between at this level).
    for (const char *piece : {"\nA ", " <yes\\r>\n", "\nB ", " <ERR\\r>\n", "\n0x1b\n"})
        EXPECT_NE(shown.find(piece), std::string::npos) << piece << shown;
}

TEST_F(SerialInitTest, CommandsArePacedAndAByteCommandShortensOnlyAnUnsetPause) {
    struct Case {
        int delay;             // serial_init_delay of the file
        int64_t at_least_us;   // between the first two commands
        // With the pause unset, commands are 500 ms apart until a byte command brings that down to
        // 10 ms. A pause given in the file, here 150 ms, holds throughout.
        int64_t after_byte_us; // between the two after the byte command
    } cases[] = {{DAX_UNSET, 500000, 10000}, {150, 150000, 150000}};
    for (const Case &k : cases) {
        SerialChannel c = camera("camera: 0 ascii\n");
        size_t from = qorsim::serial_blocks("dax0", 0).size();
        DaxInitInfo ei = list("A:B:0x01:C:D:", k.delay);
        ASSERT_EQ(serial_init(c.get(), c.record, &ei), 0);
        std::vector<qorsim::SerialBlock> all = qorsim::serial_blocks("dax0", 0);
        // Keeps only this pass's five blocks: A, B, the byte 0x01, C and D.
        std::vector<qorsim::SerialBlock> b(all.begin() + static_cast<long>(from), all.end());
        ASSERT_EQ(b.size(), 5u);
        // Board time is compared, and only as a lower bound, since a loaded machine may take
        // longer but must not go faster.
        EXPECT_GE(b[1].board_time_us - b[0].board_time_us, k.at_least_us) << k.delay;
        EXPECT_GE(b[4].board_time_us - b[3].board_time_us, k.after_byte_us) << k.delay;
        c.dev.reset();
    }
}

TEST_F(SerialInitTest, ACommandTooLongStopsTheListAfterTheOnesBeforeIt) {
    SerialChannel c = camera("camera: 0 ascii\n");
    // Marks the limit exactly: 31 characters still go out, 32 do not. LATE would be short enough,
    // but it comes after the failure and is not sent.
    DaxInitInfo ei = list("OK1:" + std::string(31, 'x') + ":" + std::string(32, 'y') + ":LATE:");
    CaptureStream err(stderr);
    EXPECT_EQ(serial_init(c.get(), c.record, &ei), -1);
    EXPECT_NE(err.finish().find("ERROR: serial command too long\n"), std::string::npos);
    EXPECT_EQ(blocks(), (Blocks{"OK1\r", std::string(31, 'x') + "\r"}));
}

TEST_F(SerialInitTest, BinaryRunsAreOneCommandEach) {
    SerialChannel c = camera("serial: 0 loopback\n");
    // In this format blanks and tabs separate the commands, and the hexadecimal digits within a
    // run are joined into one block. A lone digit such as 4 counts as the byte 0x04.
    c.record->serial_format = 1;
    DaxInitInfo ei = list("01 0203\t4");
    // serial_binit points into this same structure, so the list must stay alive and must not be
    // copied before serial_init has run.
    ei.serial_binit = ei.serial_init;
    EXPECT_EQ(serial_init(c.get(), c.record, &ei), 0);
    EXPECT_EQ(blocks(), (Blocks{"\x01", "\x02\x03", "\x04"}));

    DaxInitInfo bad = list("01 0g");
    bad.serial_binit = bad.serial_init;
    CaptureStream out(stdout);
    CameraDebugCapture log;
    EXPECT_EQ(serial_init(c.get(), c.record, &bad), -1);
    // The position counts from zero and includes the blank: in "01 0g" the g is buf[4].
    EXPECT_NE(log.finish().find("serial_binit: hex string format error on buf[4] ('g')\n"),
              std::string::npos);
    // The refused list is also echoed on stdout, apart from the debug message.
    EXPECT_EQ(out.finish(), "01 0g\n");
}

TEST_F(SerialInitTest, FramedListsSendBaslerAndDuncanFrames) {
    struct Case {
        int format;
        const char *camera;
        const char *list;
        int result;
        // A Basler frame is 0x02, the body, the XOR of the body, then 0x03: a6 ^ 03 = a5. An empty
        // entry is not dropped here, as in an ASCII list, but sent as a frame without a body.
        // Frames holding a zero byte need an explicit length, or the string would end there.
        Blocks frames;
        // The text is matched letter for letter as the library prints it, and it differs between
        // the two parsers' messages.
        const char *error;
    } cases[] = {
        {4,
         "basler",
         "a603::0102",
         0,
         {"\x02\xa6\x03\xa5\x03", {"\x02\x00\x03", 3}, "\x02\x01\x02\x03\x03"},
         ""},
        {4,
         "basler",
         "a6:a60:01",
         -1,
         {"\x02\xa6\xa6\x03"},
         "serial_binary format string error: odd nibble count\n"},
        {4, "basler", "a6zz", -1, {}, "serial_binrary format string error: odd nibble count\n"},
        {5,
         "duncan",
         "0100:123",
         -1,
         {{"\x02\x01\x00\x00", 4}},
         "serial_binrary format string error: odd nibble count\n"},
    };
    for (const Case &k : cases) {
        SerialChannel c = camera(std::string("camera: 0 ") + k.camera + "\n");
        // Counted after the camera is set up and before the list runs, so only this case's frames
        // are compared. In the odd-digit case the good a6 frame has already gone out when a60
        // stops the list.
        size_t from = blocks().size();
        c.record->serial_format = k.format;
        DaxInitInfo ei = list(k.list);
        CaptureStream err(stderr);
        EXPECT_EQ(serial_init(c.get(), c.record, &ei), k.result) << k.list;
        std::string text = err.finish();
        EXPECT_NE(text.find(k.error), std::string::npos) << k.list << text;
        EXPECT_EQ(blocks(from), k.frames) << k.list;
        c.dev.reset();
    }
}

TEST_F(SerialInitTest, AKodakCameraThatDoesNotAnswerIsNotSentTheList) {
    for (bool silent : {false, true}) {
        SerialChannel c = camera(std::string("camera: 0 ascii\n") +
                                 "camera_command: 0 IDN? = KODAK MEGAPLUS ES 1.0 rev 2\n" +
                                 (silent ? "camera_fault: 0 silent\n" : ""));
        // With an exposure command in the record, serial_init first sends TRM? twice and then
        // IDN?, and goes on to the list only after an answer.
        std::snprintf(c.record->serial_exposure, sizeof c.record->serial_exposure, "EXE");
        size_t from = bytes_sent("dax0", 0).size();
        DaxInitInfo ei = list("EXE 10:");
        // The result is 0 for the silent camera too, so only the bytes sent show whether the list
        // was skipped.
        EXPECT_EQ(serial_init(c.get(), c.record, &ei), 0);
        std::string sent = bytes_sent("dax0", 0).substr(from);
        EXPECT_EQ(sent.find("EXE 10\r") != std::string::npos, !silent) << sent;
        // Each of the three queries is five bytes with its terminator, which makes fifteen. They
        // go out in this order whether or not the camera answers.
        EXPECT_EQ(sent.substr(0, 15), "TRM?\rTRM?\rIDN?\r");
        c.dev.reset();
    }
}

TEST_F(SerialInitTest, OneExchangeShowsTheReplyAsText) {
    struct Case {
        const char *cmd;
        int binary;
        std::string term;
        // The camera loops back what it gets, so the reply is the command plus its terminator.
        // Printable text shows \r as an escape, framing bytes are shown by name, and a reply with
        // other control bytes turns wholly into hexadecimal. A binary command comes back as
        // hexadecimal, with no terminator added.
        const char *shown;
    } cases[] = {
        {"ID?", 0, "\r", "ID?\\r"},
        {"41 42 0d", 1, "\r", "41 42 0d"},
        {"\x02"
         "AB\x06",
         0, "\x03", "[STX]AB[ACK][ETX]"},
        {"\x01\x7f", 0, "\r", "01 7f 0d"},
    };
    for (const Case &k : cases) {
        SerialChannel c = camera("serial: 0 loopback\n", k.term);
        EXPECT_STREQ(serial_tx_rx(c.get(), k.cmd, k.binary), k.shown) << k.cmd;
        c.dev.reset();
    }
}

TEST_F(SerialInitTest, AValueQueryReadsTheNumberAfterTheFirstBlank) {
    SerialChannel c = camera("camera: 0 ascii\ncamera_command: 0 EXE? = EXE 12.72\n"
                             "camera_command: 0 GAE? = GAE 42\ncamera_command: 0 BKE? = B 1\n"
                             "camera_command: 0 DGN? = DGN abc\n");
    struct Case {
        const char *name;
        int shutter_timing;
        // The length counts the whole reply with its terminator: "EXE 12.72" and a CR make 10. It
        // is 0 when no number was found, as for "DGN abc".
        int length;
        // The shutter timing in the record decides how EXE is converted: with 34 the reply 12.72
        // becomes 13, with 0 it becomes 200. GAE is returned as it stands.
        int value;
    } cases[] = {
        {"EXE", 0, 10, 200}, {"EXE", 34, 10, 13}, {"GAE", 0, 7, 42},
        {"BKE", 0, 0, -5},   {"DGN", 0, 0, -5},   {"", 0, 0, -5},
    };
    for (const Case &k : cases) {
        c.record->camera_shutter_timing = k.shutter_timing;
        // A value that no reply contains shows that a failed query leaves the caller's variable
        // alone.
        int value = -5;
        EXPECT_EQ(kodak_query_serial(c.get(), k.name, &value), k.length) << k.name;
        EXPECT_EQ(value, k.value) << k.name << " " << k.shutter_timing;
    }
}

TEST_F(SerialInitTest, FpgaCommandsWriteTheInterfacesByteRegisters) {
    SerialChannel c = camera("camera: 0 ascii\n");
    CameraDebugCapture log;
    // Registers and values are read as hexadecimal and a register holds one byte, so 15a is stored
    // as 5a. The unknown command x is logged and skipped, the empty entry is ignored, and w 42 is
    // still carried out.
    EXPECT_EQ(send_xilinx_commands(c.get(), "w 40 15a:x 41 1::w 42 7:"), 1);
    EXPECT_NE(log.finish().find("unknown xilinx command x\n"), std::string::npos);
    EXPECT_EQ(qor_intfc_read(c.get(), 0x40), 0x5au);
    EXPECT_EQ(qor_intfc_read(c.get(), 0x41), 0u);
    EXPECT_EQ(qor_intfc_read(c.get(), 0x42), 7u);
    CaptureStream err(stderr);
    EXPECT_EQ(send_xilinx_commands(c.get(), ("w 43 1:w 44 " + std::string(30, '1') + ":").c_str()),
              -1);
    EXPECT_NE(err.finish().find("ERROR: xilinx cmd too long\n"), std::string::npos);
    EXPECT_EQ(qor_intfc_read(c.get(), 0x43), 1u)
        << "the command before the long one was carried out";
}

TEST_F(SerialInitTest, TerminatorEscapesAreDecodedInPairs) {
    struct Case {
        const char *term;
        // Only backslash pairs from the start of the string are decoded. "x\r" begins with a plain
        // character and "\0" is not a known pair, so both stay as typed; a real CR passes through.
        std::string decoded;
    } cases[] = {
        {"\\r\\n", "\r\n"}, {"\r", "\r"}, {"\\0", "\\0"}, {"x\\r", "x\\r"}, {"\\n", "\n"},
    };
    for (const Case &k : cases) {
        char term[32];
        // The terminator is decoded in place, so it needs a writable copy rather than the literal.
        std::snprintf(term, sizeof term, "%s", k.term);
        check_terminator(term);
        EXPECT_EQ(std::string(term), k.decoded) << k.term;
    }
}

class SpecInstTest : public SerialInitTest {
  protected:
    SerialChannel specinst(const std::string &fault = "") {
        SerialChannel c = camera("camera: 0 specinst\ncamera_program: 0 40\n" + fault);
        // A short reply limit keeps the silent-camera download quick, as it waits for replies that
        // never come.
        c.record->serial_timeout = 20;
        return c;
    }

    std::string program() {
        std::string bytes;
        // Forty different bytes: the values climb by 7 and wrap past 255, as 37 * 7 + 1 = 260
        // becomes 4. A lost, repeated or swapped byte therefore changes the result.
        for (int i = 0; i < 40; ++i)
            bytes += static_cast<char>(i * 7 + 1);
        return bytes;
    }
};

TEST_F(SpecInstTest, TheProgramGoesOutOnceAByteAfterABreak) {
    SerialChannel c = specinst();
    CaptureStream err(stderr);
    EXPECT_EQ(specinst_download(c.get(), file("cam.prg", program()).c_str()), 0);
    EXPECT_EQ(err.finish().find("FAILED"), std::string::npos);
    EXPECT_EQ(qorsim::serial_breaks("dax0"), 1u);
    // Compares the content in order; the block count below adds that no two bytes shared a write.
    EXPECT_EQ(bytes_sent("dax0", 0), program());
    EXPECT_EQ(blocks().size(), 40u) << "one byte at a time";
}

TEST_F(SpecInstTest, ASilentCameraIsReportedAndTheDownloadGoesOn) {
    SerialChannel c = specinst("camera_fault: 0 silent\n");
    CaptureStream err(stderr);
    // Silence is not treated as an error: the result stays 0 and all 40 bytes are sent, so the
    // message is the only sign of trouble.
    EXPECT_EQ(specinst_download(c.get(), file("cam.prg", program()).c_str()), 0);
    std::string text = err.finish();
    EXPECT_NE(text.find("Spectral Instruments program download apparently FAILED\n"
                        "Wrote 40 bytes, got 0 responses (continuing anyway)\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(bytes_sent("dax0", 0), program());
}

TEST_F(SpecInstTest, AMissingProgramIsRefused) {
    SerialChannel c = specinst();
    CaptureStream err(stderr);
    // The path is never created, so opening it fails before a single byte goes out.
    EXPECT_EQ(specinst_download(c.get(), path("none.prg").c_str()), -1);
    EXPECT_NE(err.finish().find("ERROR: Failed camera download (" + path("none.prg") + ")\n"),
              std::string::npos);
    EXPECT_EQ(bytes_sent("dax0", 0), "");
}

TEST_F(SpecInstTest, ParametersAreEchoedAndAnsweredYes) {
    SerialChannel c = specinst();
    // The comment and the blank line send nothing. Each remaining line sends its letter alone and
    // then both numbers as four bytes each, high byte first: 258 is 00 00 01 02.
    std::string params = file("cam.par", "# exposure\n\nx 1 2\ny 258 4294967295\n");
    EXPECT_EQ(specinst_setparams(c.get(), params.c_str()), 0);
    EXPECT_EQ(blocks(),
              (Blocks{"x", {"\0\0\0\x01\0\0\0\x02", 8}, "y", {"\0\0\x01\x02\xff\xff\xff\xff", 8}}));
}

TEST_F(SpecInstTest, ParametersStopAtTheFirstBadAnswerOrLine) {
    struct Case {
        const char *fault;
        const char *params;
        // A wrong answer to the letter holds back the numbers, leaving one block. In the last case
        // the x line is complete with two blocks, and the bad line stops the file before y.
        size_t blocks;
        // ret is the number of bytes that came back and resp the first of them in hexadecimal. A
        // correct echo is followed by surplus in the last camera case: two bytes, starting with
        // 78, the letter x.
        const char *error;
    } cases[] = {
        {"camera_fault: 0 nak\n", "x 1 2\ny 3 4\n", 1,
         "specinst_setparams: invalid or missing serial response (sent x, ret 1 resp 15), "
         "aborting\n"},
        {"camera_fault: 0 silent\n", "x 1 2\n", 1,
         "specinst_setparams: invalid or missing serial response (sent x, ret 0 resp 00), "
         "aborting\n"},
        {"camera_fault: 0 extra\n", "x 1 2\n", 1,
         "specinst_setparams: invalid or missing serial response (sent x, ret 2 resp 78), "
         "aborting\n"},
        {"", "x 1 2\nbad line\ny 3 4\n", 2,
         "invalid format in parameter file <PATH> 'bad line' -- ignored\n"},
    };
    for (const Case &k : cases) {
        SerialChannel c = specinst(k.fault);
        size_t from = blocks().size();
        std::string params = file("cam.par", k.params);
        CaptureStream err(stderr);
        EXPECT_EQ(specinst_setparams(c.get(), params.c_str()), -1) << k.fault << k.params;
        std::string expected = k.error;
        // The file's path is known only at run time, so it is put in place of the word PATH,
        // inside the angle brackets.
        if (size_t at = expected.find("PATH"); at != std::string::npos)
            expected.replace(at, 4, params);
        std::string text = err.finish();
        EXPECT_NE(text.find(expected), std::string::npos) << text;
        EXPECT_EQ(blocks(from).size(), k.blocks) << k.fault << k.params;
        c.dev.reset();
    }
}

} // namespace
