// The Camera Link serial link end to end: commands framed by the library, checked as the bytes
// the virtual camera received; replies from the virtual cameras read back through every wait
// and read form; the baud rate as the board's UART runs it.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "abi/register_map.h"
#include "libdax.h"
#include "sim/qorsim.h"
#include "support/serial_channel.h"

namespace {

// Opens a serial channel on a board described per test. Commands are checked through bytes_sent()
// and serial_blocks(), replies through the library's own reads.
class SerialLinkTest : public VirtualBoardTest {
  protected:
    // Unit 0 of a board with id 52 and the given lines about its channel 0.
    SerialChannel camera(const std::string &lines, const std::string &prefix = "",
                         const std::string &term = "\r") {
        // Replaces the board description, so call it once per test and open further channels on
        // the same boards directly.
        use_boards("board: dax\ndevice_id: 52\n" + lines);
        SerialChannel c = open_serial_channel(0, 0, prefix, term);
        EXPECT_TRUE(c.dev);
        return c;
    }
};

// Builds the expected bytes one at a time, so zero bytes inside a frame do not cut the string
// short.
std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list)
        s += static_cast<char>(b);
    return s;
}

TEST_F(SerialLinkTest, CommandsReachTheCameraFramedAsTheFormatSays) {
    // The bodies to be framed. In the Duncan ones the first two bytes are the body's length, low
    // byte first: 01 00 announces the single byte 10.
    const unsigned char basler[] = {0xa6, 0x03};
    const unsigned char duncan[] = {0x01, 0x00, 0x10};
    const unsigned char empty_duncan[] = {0x00, 0x00};
    struct Case {
        const char *what;
        const char *prefix;
        int format;
        // A plain function pointer takes only lambdas without captures, so the sample bodies are
        // handed in as arguments.
        void (*send)(DaxDev *, const unsigned char *, const unsigned char *, const unsigned char *);
        // A Basler frame ends with the XOR of its body and 0x03. A Duncan frame ends with the byte
        // that brings the sum after the length to zero: 0x10 + 0xf0 = 0x100.
        std::string expect;
    } cases[] = {
        {"ASCII: prefix, the first line, terminator", ":", DAX_SERIAL_ASCII,
         [](DaxDev *d, auto, auto, auto) { dax_serial_command(d, "GAI 12\nXYZ"); }, ":GAI 12\r"},
        {"a CR also ends the command", "", DAX_SERIAL_ASCII,
         [](DaxDev *d, auto, auto, auto) { dax_serial_command(d, "EXP?\rjunk"); }, "EXP?\r"},
        {"STX/ETX framing, no terminator", "", DAX_SERIAL_PULNIX_1010,
         [](DaxDev *d, auto, auto, auto) { dax_serial_command(d, "AB"); }, bytes({2, 'A', 'B', 3})},
        {"Basler frame", "", 0,
         [](DaxDev *d, auto b, auto, auto) { dax_send_basler_frame(d, b, 2); },
         bytes({0x02, 0xa6, 0x03, 0xa5, 0x03})},
        {"Basler command: write of two bytes, low byte first", "", 0,
         [](DaxDev *d, auto, auto, auto) { dax_send_basler_command(d, 0x20, 0, 2, 0x1234); },
         bytes({0x02, 0x20, 0x02, 0x34, 0x12, 0x20 ^ 0x02 ^ 0x34 ^ 0x12, 0x03})},
        {"Duncan frame", "", 0,
         [](DaxDev *d, auto, auto u, auto) { dax_send_duncan_frame(d, u, 3); },
         bytes({0x02, 0x01, 0x00, 0x10, 0xf0})},
        {"Duncan frame with an empty body", "", 0,
         [](DaxDev *d, auto, auto, auto e) { dax_send_duncan_frame(d, e, 2); },
         bytes({0x02, 0x00, 0x00, 0x00})},
        {"one byte in hexadecimal", "", 0,
         [](DaxDev *d, auto, auto, auto) { dax_serial_command_hex(d, "0x3f"); }, bytes({0x3f})},
        {"binary bytes unchanged", ":", 0,
         [](DaxDev *d, auto, auto, auto) { dax_serial_binary_command(d, "a\0\rb", 4); },
         bytes({'a', 0, '\r', 'b'})},
    };
    // The camera is silent, so no reply from one case waits in the receiver during the next. One
    // board serves all cases.
    use_boards("board: dax\ndevice_id: 52\ncamera: 0 ascii\ncamera_fault: 0 silent\n");
    for (const Case &c : cases) {
        SerialChannel ch = open_serial_channel(0, 0, c.prefix, "\r");
        ASSERT_TRUE(ch.dev);
        ch.record->serial_format = c.format;
        // The sent bytes add up over the cases; only those past this mark belong to the current
        // one.
        size_t before = bytes_sent("dax0", 0).size();
        c.send(ch.get(), basler, duncan, empty_duncan);
        EXPECT_EQ(bytes_sent("dax0", 0).substr(before), c.expect) << c.what;
    }
}

TEST_F(SerialLinkTest, TheDebugSwitchLogsTheTrafficByteByByte) {
    SerialChannel c = camera("camera: 0 ascii\n", ":", "\r");
    dax_setdebug(c.get(), 1);
    CameraDebugCapture log;
    dax_serial_command(c.get(), "GAI 12");
    // The camera does not know the command and answers ERR with a CR, which makes the four bytes
    // waited for.
    dax_serial_wait(c.get(), 5000, 4);
    char buf[17];
    // The buffer has one byte more than is asked for, because the read adds a terminating zero.
    dax_serial_read(c.get(), buf, 16);
    // Switched off before the log is compared, so nothing later adds to it.
    dax_setdebug(c.get(), 0);
    // The last line shows the four bytes received but the count asked for, 16; the wait line shows
    // what had arrived.
    EXPECT_EQ(log.finish(), "dax_serial_command(\":GAI 12\\r\")\n"
                            "dax_serial_write_single_block(<3a, 47, 41, 49, 20, 31, 32, 0d>, 8)\n"
                            "dax_serial_wait(5000, 4) ret 4\n"
                            "dax_serial_read(<45, 52, 52, 0d>, 16)\n");
}

TEST_F(SerialLinkTest, APauseBeforeEachByteSendsThemOneByOne) {
    SerialChannel c = camera("camera: 0 ascii\ncamera_fault: 0 silent\n");
    // With this set each byte, the terminator included, becomes a block of its own, so AB takes
    // three.
    c.record->pause_for_serial = 1;
    ASSERT_EQ(dax_serial_command(c.get(), "AB"), 0);
    std::vector<qorsim::SerialBlock> blocks = qorsim::serial_blocks("dax0", 0);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].bytes + blocks[1].bytes + blocks[2].bytes, "AB\r");
}

TEST_F(SerialLinkTest, BadFramesAndHandlesSendNothing) {
    SerialChannel c = camera("camera: 0 ascii\n");
    // Large enough for the longest body tried, so the refusals come from the length check and not
    // from reading past the array.
    unsigned char big[130] = {};
    EXPECT_EQ(dax_send_basler_frame(c.get(), big, 126), -1);
    EXPECT_EQ(dax_send_duncan_frame(c.get(), big, 127), -1);
    EXPECT_EQ(dax_send_duncan_frame(c.get(), big, 1), -1) << "no room for the body length";
    EXPECT_EQ(dax_send_basler_command(c.get(), 1, 0, 5, 0), -1);
    EXPECT_EQ(dax_serial_write(c.get(), nullptr, 3), -1);
    EXPECT_EQ(dax_serial_write(c.get(), "abc", 0), -1) << "an empty block";
    EXPECT_EQ(dax_serial_command(nullptr, "x"), -1);
    // The record is detached to show that a handle without one is refused, then put back before
    // the channel is used and closed.
    c.dev->dd_p = nullptr;
    EXPECT_EQ(dax_serial_command(c.get(), "x"), -1) << "no record";
    c.dev->dd_p = c.record;
    // One check for all the calls above: a refusal must come before the first byte goes out.
    EXPECT_EQ(bytes_sent("dax0", 0), "");
}

// 3000 bytes through a 1024-byte transmit buffer: the first block fills it, each later one is
// sent only after a block's line time, and nothing is lost to a full buffer.
TEST_F(SerialLinkTest, ALongWriteIsPacedByTheLine) {
    SerialChannel c =
        camera("serial_transmit_space: 1024\ncamera: 0 ascii\ncamera_fault: 0 silent\n");
    ASSERT_EQ(dax_set_baud(c.get(), 115200), 0);
    std::string data(3000, '\0');
    // The letters repeat every 26 bytes, which does not divide 1024, so a lost or swapped block
    // changes the text.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>('a' + i % 26);
    ASSERT_EQ(dax_serial_write(c.get(), data.data(), 3000), 0);

    std::vector<qorsim::SerialBlock> blocks = qorsim::serial_blocks("dax0", 0);
    ASSERT_GE(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].bytes.size(), 1024u);
    std::string all;
    // The integer divisions are done in this order on purpose: 115200 / 10 = 11520 bytes a second,
    // 1024000 / 11520 = 88 whole milliseconds, times 1000 for microseconds.
    const int64_t pause_us = 1024 * 1000 / (115200 / 10) * 1000;
    for (size_t i = 0; i < blocks.size(); ++i) {
        all += blocks[i].bytes;
        EXPECT_LE(blocks[i].bytes.size(), 1024u);
        // The first block has none before it to measure from.
        if (i == 0) continue;
        EXPECT_GE(blocks[i].board_time_us - blocks[i - 1].board_time_us, pause_us)
            << "block " << i << " came before the line had time to drain";
    }
    EXPECT_EQ(all, data) << "every byte reached the camera, in order";
}

TEST_F(SerialLinkTest, TheBaudTableAsTheBoardRunsIt) {
    struct Case {
        int baud;
        // The rows fit 1250000 / (divisor + 2): divisor 9 gives 113636 for 115200, and 0x80 gives
        // 9615 for 9600.
        uint32_t divisor;
    } cases[] = {{9600, 0x80},  {19200, 0x3f},  {38400, 0x1f},
                 {57600, 0x14}, {115200, 0x09}, {250000, 0x03}};
    SerialChannel c = camera("camera: 0 ascii\n");
    for (const Case &k : cases) {
        EXPECT_EQ(dax_set_baud(c.get(), k.baud), 0) << k.baud;
        EXPECT_EQ(qor_reg_read(c.get(), qor::regs::kBaudRate), k.divisor) << k.baud;
        EXPECT_EQ(dax_get_baud(c.get()), k.baud);
        // The divisor is a whole number, so the line runs only near the rate asked for; 4 percent
        // leaves room for that. dax_get_baud still returns the nominal rate exactly.
        EXPECT_NEAR(qorsim::serial_line_baud("dax0"), k.baud, k.baud * 0.04) << k.baud;
    }
}

TEST_F(SerialLinkTest, OldBaudBitsOnBoardsWithoutTheRegister) {
    // register_wrap: even 57600 goes to the old bits, the same bits as 115200.
    SerialChannel c = camera("camera: 0 ascii\n");
    c.record->register_wrap = 1;
    // Sets low bits beforehand, so the checks show that only the top bits change: 0x03 becomes
    // 0xc3 and then 0x43.
    qor_reg_write(c.get(), qor::regs::kSerialDataCntl, 0x03);
    EXPECT_EQ(dax_set_baud(c.get(), 57600), 0);
    EXPECT_EQ(qor_reg_read(c.get(), qor::regs::kSerialDataCntl), 0xc3u);
    // The divisor register must stay untouched when the old bits are in use.
    EXPECT_EQ(qor_reg_read(c.get(), qor::regs::kBaudRate), 0u);
    EXPECT_EQ(qorsim::serial_line_baud("dax0"), 57600);
    EXPECT_EQ(dax_set_baud(c.get(), 19200), 0);
    EXPECT_EQ(qor_reg_read(c.get(), qor::regs::kSerialDataCntl), 0x43u);
    EXPECT_EQ(qorsim::serial_line_baud("dax0"), 19200);
}

TEST_F(SerialLinkTest, BaudRatesThatCannotBeSetChangeNothing) {
    SerialChannel c = camera("camera: 0 ascii\n");
    // A known rate, divisor 0x1f, against which each refused call is checked.
    ASSERT_EQ(dax_set_baud(c.get(), 38400), 0);
    struct Case {
        const char *what;
        int baud;
        int xilinx_rev;
        // Divisors and revisions are printed in hexadecimal. 1200 baud would need 0x410, which
        // does not fit in eight bits; revision 33 appears as 21.
        const char *message;
    } cases[] = {
        {"divisor over 8 bits", 1200, 4,
         "dax_set_baud(1200) using new method, reg 410\n"
         "dax_set_baud(1200) (baudreg 410) BAD VALUE not set\n"},
        {"no rate at all", 0, 4, "dax_set_baud(0) (baudreg 0) BAD VALUE not set\n"},
        {"a negative rate", -9600, 4, "dax_set_baud(-9600) (baudreg 0) BAD VALUE not set\n"},
        {"interface revision too old", 9600, 1,
         "dax_set_baud() warning: can't enable, N/A this xilinx (1)\n"},
        {"interface revision too new", 9600, 33,
         "dax_set_baud() warning: can't enable, N/A this xilinx (21)\n"},
    };
    for (const Case &k : cases) {
        // Set in every pass, because the record keeps the revision of the case before.
        c.record->xilinx_rev = k.xilinx_rev;
        CameraDebugCapture log;
        EXPECT_EQ(dax_set_baud(c.get(), k.baud), -1) << k.what;
        EXPECT_EQ(log.finish(), k.message) << k.what;
        EXPECT_EQ(dax_get_baud(c.get()), 38400) << k.what;
        EXPECT_EQ(qor_reg_read(c.get(), qor::regs::kBaudRate), 0x1fu) << k.what;
    }
}

TEST_F(SerialLinkTest, AFailedReadBackLeavesTheRateAlone) {
    // The missing register reads back as ff instead of the 3f written, which is how the failure is
    // noticed. The rate reported stays at 9600, where the line still runs.
    SerialChannel c = camera("baud_register: missing\ncamera: 0 ascii\n");
    CameraDebugCapture log;
    EXPECT_EQ(dax_set_baud(c.get(), 19200), -1);
    EXPECT_EQ(log.finish(), "dax_set_baud(19200) (baudreg 3f) using NEW baud reg\n"
                            "dax_set_baud(19200) wrote 3f read ff) readback ERROR\n");
    EXPECT_EQ(dax_get_baud(c.get()), 9600);
    EXPECT_EQ(qorsim::serial_line_baud("dax0"), 9600);
}

TEST_F(SerialLinkTest, ACameraOfFixedRateHearsOnlyALineNearIt) {
    SerialChannel c = camera("camera: 0 ascii\ncamera_baud: 0 115200\n"
                             "camera_command: 0 ID? = cam\n");
    char lines_buf[4][64];
    char *lines[4] = {lines_buf[0], lines_buf[1], lines_buf[2], lines_buf[3]};
    // Three of the four rates get no answer, so a short limit keeps the test quick.
    c.record->serial_timeout = 100;
    struct Case {
        int baud;
        int lines;
    } cases[] = {{9600, 0}, {115200, 1}, {57600, 0}, {250000, 0}};
    for (const Case &k : cases) {
        ASSERT_EQ(dax_set_baud(c.get(), k.baud), 0);
        EXPECT_EQ(dax_query_serial(c.get(), "ID?", lines), k.lines) << k.baud;
    }
    // The text left by the 115200 query is still there, although two later queries returned no
    // lines.
    EXPECT_STREQ(lines[0], "cam") << "115200 runs at 113636 on the board, close enough";
}

TEST_F(SerialLinkTest, ASettingStoredIsWhatAQueryReturns) {
    SerialChannel c =
        camera("camera: 0 ascii\ncamera_prefix: 0 :\ncamera_setting: 0 GAI 0\n", ":", "\r");
    char lines_buf[64][64];
    char *lines[64];
    for (int i = 0; i < 64; ++i)
        lines[i] = lines_buf[i];
    // The camera stores 12 and answers OK; the next query reads it back. An unknown name still
    // yields one line, ERR, so a count of 1 alone does not mean success.
    ASSERT_EQ(dax_query_serial(c.get(), "GAI 12", lines), 1);
    EXPECT_STREQ(lines[0], "OK");
    ASSERT_EQ(dax_query_serial(c.get(), "GAI?", lines), 1);
    EXPECT_STREQ(lines[0], "12");
    ASSERT_EQ(dax_query_serial(c.get(), "FOO?", lines), 1);
    EXPECT_STREQ(lines[0], "ERR");
}

TEST_F(SerialLinkTest, AQueryReplyIsSplitInLines) {
    // The \n in the description becomes a line break within the reply, and each CR LF is removed
    // from the lines returned.
    SerialChannel c = camera("camera: 0 ascii\ncamera_reply_end: 0 crlf\n"
                             "camera_command: 0 AB? = A 1\\nB 2\n");
    char lines_buf[64][64];
    char *lines[64];
    for (int i = 0; i < 64; ++i)
        lines[i] = lines_buf[i];
    ASSERT_EQ(dax_query_serial(c.get(), "AB?", lines), 2);
    EXPECT_STREQ(lines[0], "A 1");
    EXPECT_STREQ(lines[1], "B 2");
}

TEST_F(SerialLinkTest, AReplyLongerThanTheBufferIsCutThere) {
    SerialChannel c = camera("camera: 0 ascii\ncamera_command: 0 LONG? = "
                             "0123456789abcdefghijklmnopqrstuvwxyz\n");
    dax_serial_command(c.get(), "LONG?");
    // The reply is 36 characters and a CR. Waiting for all 37 means the short reads below are cut
    // by their own limits and not by late data.
    ASSERT_EQ(dax_serial_wait(c.get(), 5000, 37), 37);
    char buf[16];
    std::memset(buf, '#', sizeof buf);
    // Ten bytes and a terminating zero fill buf[0] to buf[10]; the marks from buf[11] on must
    // survive.
    EXPECT_EQ(dax_serial_read(c.get(), buf, 10), 10);
    EXPECT_STREQ(buf, "0123456789");
    EXPECT_EQ(std::string(buf + 11, 5), "#####") << "nothing past the terminator was touched";
    // Reads on where the last call stopped. With the final argument 0 no zero is added, so buf[4]
    // still holds the 4 from the first read.
    EXPECT_EQ(dax_serial_read_nullterm(c.get(), buf, 4, 0), 4);
    EXPECT_EQ(std::string(buf, 5), "abcd4") << "no terminator was asked for";

    char rx[8];
    std::memset(rx, '#', sizeof rx);
    const unsigned char cr = '\r';
    // 23 bytes of the first reply are still waiting here. They have to be discarded before the
    // command is sent, or rx would begin with them.
    dax_serial_txrx(c.get(), "LONG?\r", 6, rx, 5, 5000, &cr);
    EXPECT_STREQ(rx, "01234") << "the stale rest of the first reply was dropped";
    EXPECT_EQ(std::string(rx + 6, 2), "##");
    // The wait character passed in applies to this one exchange only.
    EXPECT_EQ(c.record->serial_waitc, 0x100u) << "the record's wait character is back";
}

TEST_F(SerialLinkTest, EveryReadFormGetsTheReply) {
    SerialChannel c = camera("camera: 0 ascii\ncamera_setting: 0 EXP 2500\n");
    char buf[2049];
    dax_serial_command(c.get(), "EXP?");
    EXPECT_EQ(dax_serial_read_blocking(c.get(), buf, 5), 5) << "waits as long as it takes";
    EXPECT_STREQ(buf, "2500\r");

    dax_serial_command(c.get(), "EXP?");
    // Waiting and counting leave the bytes in place, so both report 5 and dax_read_response still
    // gets them all.
    EXPECT_EQ(dax_serial_wait(c.get(), 60000, 5), 5);
    EXPECT_EQ(dax_serial_get_numbytes(c.get()), 5);
    EXPECT_EQ(dax_read_response(c.get(), buf), 5);
    EXPECT_STREQ(buf, "2500\r");

    c.record->serial_timeout = 60000;
    // Without the wait character the read would last until the 60 second limit, since nothing says
    // that three bytes are the whole reply.
    dax_set_waitchar(c.get(), 1, '\r');
    dax_serial_command(c.get(), "EXP 10");
    EXPECT_EQ(dax_read_response(c.get(), buf), 3) << "the wait character ends the wait";
    EXPECT_STREQ(buf, "OK\r");
}

TEST_F(SerialLinkTest, ABlockingReadEndsWhenTheDriverFails) {
    // A blocking read has no time limit of its own; a driver that fails must still end it.
    for (uint32_t code : {qor::abi::QOR_CMD_SERIAL_WAIT, qor::abi::QOR_CMD_SERIAL_RECEIVE}) {
        SerialChannel c = camera("camera: 0 ascii\ncamera_setting: 0 EXP 2500\n");
        char buf[16];
        dax_serial_command(c.get(), "EXP?");
        // Makes sure the five bytes have arrived before the driver is made to fail, so the result
        // does not depend on timing.
        ASSERT_EQ(dax_serial_wait(c.get(), 60000, 5), 5);
        qorsim::inject_fault({.code = code});
        // Eight bytes are asked for and only five are there, so the read has to go back to the
        // driver and meets the failure.
        EXPECT_EQ(dax_serial_read_blocking(c.get(), buf, 8), 0) << "command " << code;
        // Removed before the next pass, whose own wait would otherwise meet it.
        qorsim::clear_faults();
    }
}

TEST_F(SerialLinkTest, ASilentCameraEndsEveryWaitAtItsLimit) {
    SerialChannel c = camera("camera: 0 basler\ncamera_fault: 0 silent\n");
    // The limit for the calls that take no time of their own, such as the frame reads and the
    // query.
    c.record->serial_timeout = 50;
    unsigned char status = 0;
    unsigned char frame[4 + DAX_DUNCAN_BODY_MAX];
    char reply[2049];
    char lines_buf[64][64];
    char *lines[64];
    for (int i = 0; i < 64; ++i)
        lines[i] = lines_buf[i];
    dax_send_basler_command(c.get(), 0x20, 1, 2, 0);
    EXPECT_EQ(dax_serial_wait(c.get(), 30, 1), 0);
    EXPECT_EQ(dax_serial_wait(c.get(), 0, 1), 0) << "the record's timeout";
    // Silence gives 0, unlike a malformed frame, which gives -1, and the status byte stays as it
    // was.
    EXPECT_EQ(dax_read_basler_frame(c.get(), &status, 1), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(dax_read_duncan_frame(c.get(), frame), 0);
    EXPECT_EQ(dax_read_response(c.get(), reply), 0);
    EXPECT_STREQ(reply, "");
    EXPECT_EQ(dax_query_serial(c.get(), "X?", lines), 0);
    // Proves that the zeros come from a silent camera and not from commands that were never sent.
    EXPECT_FALSE(bytes_sent("dax0", 0).empty()) << "the camera heard every command";
}

TEST_F(SerialLinkTest, BaslerAndDuncanCamerasAnswerFrames) {
    SerialChannel basler = camera("camera: 0 basler\ncamera: 1 duncan\n");
    unsigned char status = 0;
    ASSERT_EQ(dax_send_basler_command(basler.get(), 0x20, 0, 2, 0x0102), 0);
    EXPECT_EQ(dax_read_basler_frame(basler.get(), &status, 1), 1);
    // 0x06 is ACK, sent alone without a frame; that is why one byte is asked for.
    EXPECT_EQ(status, 0x06);
    ASSERT_EQ(dax_send_basler_command(basler.get(), 0x20, 1, 2, 0), 0);
    EXPECT_GE(dax_read_basler_frame(basler.get(), &status, 7), 0) << "a sound frame";
    const unsigned char bad[] = {0x02, 0x20, 0x81, 0x00, 0x00, 0x03}; // block check 0xa1
    dax_serial_binary_command(basler.get(), reinterpret_cast<const char *>(bad), 6);
    // Cleared so that the NAK checked below cannot be left over from an earlier read.
    status = 0;
    EXPECT_EQ(dax_read_basler_frame(basler.get(), &status, 1), 1);
    EXPECT_EQ(status, 0x15) << "a NAK reaches the caller as NAK";

    // Opened directly, because camera() would describe the boards again and take away the one in
    // use.
    SerialChannel duncan = open_serial_channel(0, 1);
    const unsigned char write[] = {0x03, 0x00, 0x12, 0xaa, 0xbb};
    const unsigned char read[] = {0x01, 0x00, 0x12};
    unsigned char frame[4 + DAX_DUNCAN_BODY_MAX];
    ASSERT_EQ(dax_send_duncan_frame(duncan.get(), write, 5), 0);
    // The reply is 02, the length 01 00, the body 12 and the check ee, since 0x12 + 0xee = 0x100:
    // five bytes.
    EXPECT_EQ(dax_read_duncan_frame(duncan.get(), frame), 5);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(frame), 5),
              bytes({0x02, 0x01, 0x00, 0x12, 0xee}));
    ASSERT_EQ(dax_send_duncan_frame(duncan.get(), read, 3), 0);
    EXPECT_EQ(dax_read_duncan_frame(duncan.get(), frame), 7);
    // Skips the start byte and the two length bytes to reach the body, which returns the aa bb
    // written above.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(frame) + 3, 3), bytes({0x12, 0xaa, 0xbb}));
}

TEST_F(SerialLinkTest, MalformedFramesFromAGarblingCameraAreReported) {
    SerialChannel basler = camera("camera: 0 basler\ncamera_fault: 0 garble\n"
                                  "camera: 1 duncan\ncamera_fault: 1 garble\n");
    SerialChannel duncan = open_serial_channel(0, 1);
    unsigned char status = 0;
    dax_send_basler_command(basler.get(), 0x20, 1, 4, 0);
    {
        // The scope ends this capture before the second one begins.
        CameraDebugCapture log;
        EXPECT_EQ(dax_read_basler_frame(basler.get(), &status, 9), -1);
        EXPECT_NE(log.finish().find("dax_read_basler_frame: malformed reply frame"),
                  std::string::npos);
    }
    const unsigned char read[] = {0x01, 0x00, 0x12};
    unsigned char frame[4 + DAX_DUNCAN_BODY_MAX];
    dax_send_duncan_frame(duncan.get(), read, 3);
    CameraDebugCapture log;
    EXPECT_EQ(dax_read_duncan_frame(duncan.get(), frame), -1);
    EXPECT_NE(log.finish().find("dax_read_duncan_frame: malformed reply frame"), std::string::npos);
}

TEST_F(SerialLinkTest, ALateCameraIsHeardOnlyByALongEnoughWait) {
    SerialChannel c =
        camera("camera: 0 ascii\ncamera_setting: 0 GAI 7\ncamera_fault: 0 late 1500\n");
    dax_serial_command(c.get(), "GAI?");
    // Running out of time does not lose the reply: it arrives later and the second wait finds it.
    EXPECT_EQ(dax_serial_wait(c.get(), 10, 2), 0);
    EXPECT_EQ(dax_serial_wait(c.get(), 60000, 2), 2);
    char buf[8];
    EXPECT_EQ(dax_serial_read(c.get(), buf, 7), 2);
    EXPECT_STREQ(buf, "7\r");
}

TEST_F(SerialLinkTest, DelimitersAreStoredForTheNextProcessThatOpensTheChannel) {
    use_boards("board: dax\ndevice_id: 52\ncamera: 0 ascii\n");
    // The child opens the channel and stores the delimiters before the parent has opened anything,
    // so the parent can only learn them from what was stored.
    pid_t child = fork();
    if (child == 0) {
        Channel dev(dax_open_channel("dax", 0, 0));
        // _Exit leaves without running the test program's exit handlers, which belong to the
        // parent. The status carries the child's result back.
        std::_Exit(dev && dax_set_serial_delimiters(dev.get(), ":", "\r\n") == 0 ? 0 : 1);
    }
    int status = 0;
    // The parent must wait here; opening earlier could come before the delimiters are stored.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    Channel dev(dax_open_channel("dax", 0, 0));
    ASSERT_TRUE(dev);
    EXPECT_STREQ(dax_serial_prefix(dev.get()), ":");
    EXPECT_STREQ(dax_serial_term(dev.get()), "\r\n");
    dax_serial_command(dev.get(), "GAI 3");
    EXPECT_EQ(bytes_sent("dax0", 0), ":GAI 3\r\n");
}

TEST_F(SerialLinkTest, SettingsKeptInTheRecord) {
    SerialChannel c = camera("camera: 0 ascii\n");
    // Forty characters are cut to 31, and a null terminator argument clears the CR set on opening.
    dax_set_serial_delimiters(c.get(), "0123456789012345678901234567890123456789", nullptr);
    EXPECT_STREQ(dax_serial_prefix(c.get()), "0123456789012345678901234567890");
    EXPECT_STREQ(dax_serial_term(c.get()), "");
    EXPECT_EQ(dax_set_waitchar(c.get(), 1, '\n'), 0);
    unsigned char ch = 0;
    EXPECT_EQ(dax_get_waitchar(c.get(), &ch), 1);
    EXPECT_EQ(ch, '\n');
    // Switching the wait off still stores the character, so the state and the character are
    // reported separately.
    dax_set_waitchar(c.get(), 0, '\r');
    EXPECT_EQ(dax_get_waitchar(c.get(), &ch), 0);
    EXPECT_EQ(ch, '\r');
    EXPECT_EQ(dax_set_serial_block_size(0), 1024) << "a block of nothing is refused";
    EXPECT_EQ(dax_set_serial_block_size(512), 512);
    EXPECT_EQ(dax_get_serial_block_size(), 512);
    // The block size is set without a handle, so it would stay at 512 for later tests in this
    // process.
    dax_set_serial_block_size(1024);
    c.record->pause_for_serial = 3;
    EXPECT_EQ(dax_pause_for_serial(c.get()), 3);
    EXPECT_EQ(dax_set_serial_parity(c.get(), 'e'), -1) << "only board 22 has parity";
}

TEST_F(SerialLinkTest, ParityAndBreakReachTheBoardsLines) {
    use_boards("board: dax\ndevice_id: 22\nchannels: 1\n");
    SerialChannel c = open_serial_channel(0, 0);
    ASSERT_TRUE(c.dev);
    struct {
        char parity;
        int result;
        uint32_t reg;
    } cases[] = {{'e', 0, 1}, {'o', 0, 3}, {'n', 0, 0}, {'x', -1, 0}, {'E', -1, 0}};
    for (const auto &k : cases) {
        EXPECT_EQ(dax_set_serial_parity(c.get(), k.parity), k.result) << k.parity;
        EXPECT_EQ(qor_reg_read(c.get(), qor::regs::kSerialParity), k.reg) << k.parity;
    }
    // A pattern set beforehand shows that the break puts back the register's other bits when it is
    // done.
    qor_reg_write(c.get(), qor::regs::kUtil2, 0x45);
    EXPECT_EQ(dax_send_break(c.get()), 0);
    EXPECT_EQ(qorsim::serial_breaks("dax0"), 1u);
    EXPECT_EQ(qor_reg_read(c.get(), qor::regs::kUtil2), 0x45u) << "left as it was";
}

TEST_F(SerialLinkTest, TheReceiverIsSwitchedOnOnce) {
    SerialChannel c = camera("camera: 0 ascii\n");
    EXPECT_EQ(c.dev->is_serial_enabled, 0u);
    dax_serial_get_numbytes(c.get());
    EXPECT_EQ(c.dev->is_serial_enabled, 0u) << "counting what waits switches nothing on";
    // Even a wait for no bytes switches the receiver on, which sets the 0x17 bits and the remote
    // interrupt. dax_serial_read_disable undoes all three.
    dax_serial_wait(c.get(), 1, 0);
    EXPECT_EQ(c.dev->is_serial_enabled, 1u);
    EXPECT_EQ(qor_reg_read(c.get(), qor::regs::kSerialDataCntl) & 0x17, 0x17u);
    EXPECT_NE(qor_get_remote_intr(c.get()), 0);
    dax_serial_read_disable(c.get());
    EXPECT_EQ(c.dev->is_serial_enabled, 0u);
    EXPECT_EQ(qor_reg_read(c.get(), qor::regs::kSerialDataCntl) & 0x17, 0u);
    EXPECT_EQ(qor_get_remote_intr(c.get()), 0);
}

} // namespace
