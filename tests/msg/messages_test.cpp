// The message facility: levels, the default handle's first use, log files, the 511-character
// cut and the verbosity shortcut. The default handle is process-wide and starts uninitialised,
// so the tests of a fresh process run in a child (EXPECT_EXIT) of their own.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "libqor.h"
#include "support/capture.h"
#include "support/virtual_board.h"

namespace {

// Collects what a handle emits, with the level each message came at.
struct Sink {
    std::string text;
    int last_level = 0;
    // The length returned here comes back as the result of qor_msg_output, so a test can tell a
    // delivered message from a filtered one: "yes\n" gives 4, a filtered message 0.
    static int collect(void *target, int level, const char *msg) {
        auto *s = static_cast<Sink *>(target);
        s->text += msg;
        s->last_level = level;
        return static_cast<int>(std::strlen(msg));
    }
};

// Gives a test its own handle that delivers into sink instead of a stream. The level mask stays as
// qor_msg_init leaves it, which lets library errors through and drops library debug messages;
// tests that need other levels set them.
class MessagesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        qor_msg_init(&h);
        qor_msg_set_function(&h, Sink::collect);
        qor_msg_set_target(&h, &sink);
    }
    QorMsgHandle h{};
    Sink sink;
};

// The child's exit code is the verdict, 0 for success, since failures recorded in a child would
// not reach the parent. The empty pattern accepts whatever the child prints on standard error. A
// filtered message returns 0, a written one its length, here 2 for "x\n".
TEST(FreshProcess, DebugIsFilteredAndWarningsGoToStandardError) {
    EXPECT_EXIT(
        {
            CaptureStream err(stderr);
            int filtered = qor_msg(QOR_MSG_LIB_DEBUG, "hidden\n");
            int shown = qor_msg(QOR_MSG_LIB_WARN, "x\n");
            bool ok = filtered == 0 && shown == 2 && err.finish() == "x\n";
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Adding 0x80 must find the default levels already in place: 0x800003B3 without 0x80 is
// 0x80000333, and those bits can only come from initialisation. If the bit were added to an
// untouched handle, they would be absent or the added bit would be lost.
TEST(FreshProcess, FirstCallInitialisesTheDefaultHandle) {
    EXPECT_EXIT(
        {
            qor_msg_add_level(qor_msg_default_handle(), 0x80);
            std::exit(qor_msg_default_level() == 0x800003B3u ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // A second child, so that reading the verbosity is itself the first use of the handle; the
    // level added above happened in another process.
    EXPECT_EXIT(std::exit(qor_get_verbosity() == 1 ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

// Verbosity is a shortcut for a level mask and is read back from the same handle. At 3 the low ten
// bits are set (0x3FF); at 0 even an error is filtered, which shows as result 0 and not -1.
TEST(FreshProcess, VerbosityLevels) {
    EXPECT_EXIT(
        {
            qor_set_verbosity(3);
            bool three = qor_msg_default_level() == 0x800003FFu && qor_get_verbosity() == 3;
            qor_set_verbosity(0);
            CaptureStream err(stderr);
            int r = qor_msg(QOR_MSG_ANY_ERROR, "dropped\n");
            bool zero = qor_get_verbosity() == 0 && r == 0 && err.finish().empty();
            std::exit(three && zero ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // Verbosity 2 lacks the bits 0x88 of verbosity 3: 0x3FF less 0x88 is 0x377.
    EXPECT_EXIT(
        {
            qor_set_verbosity(2);
            std::exit(qor_msg_default_level() == 0x80000377u && qor_get_verbosity() == 2 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Setting the file alone leaves the handle without a target, so an error that passes the level
// test returns -1 and reaches neither the file nor standard error. Once the target names the same
// file, the next message lands there. The rewind is needed before the stream can change from
// writing to reading.
TEST(FreshProcess, AttachedFileIsNotTheTargetUntilNamed) {
    EXPECT_EXIT(
        {
            FILE *f = std::tmpfile();
            CaptureStream err(stderr);
            qor_msg_set_file(qor_msg_default_handle(), f);
            int dropped = qor_msg(QOR_MSG_LIB_ERROR, "lost\n");
            qor_msg_set_target(qor_msg_default_handle(), f);
            qor_msg(QOR_MSG_LIB_ERROR, "kept\n");
            std::fflush(f);
            std::rewind(f);
            char buf[16] = {};
            size_t n = std::fread(buf, 1, sizeof buf - 1, f);
            bool ok = dropped == -1 && err.finish().empty() && std::string(buf, n) == "kept\n";
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The test is a bitwise one: a message passes if its level shares at least one bit with the
// handle's mask. QOR_MSG_LIB_WARN shares none with QOR_MSG_CAM_WARN, while QOR_MSG_ANY_WARN does.
TEST_F(MessagesTest, PassesWhenAnyLevelBitIsEnabled) {
    qor_msg_set_level(&h, QOR_MSG_CAM_WARN);
    EXPECT_EQ(qor_msg_output(&h, QOR_MSG_LIB_WARN, "no\n"), 0);
    EXPECT_EQ(qor_msg_output(&h, QOR_MSG_ANY_WARN, "yes\n"), 4);
    EXPECT_EQ(sink.text, "yes\n");
    // The function receives the level as the caller gave it, not the part that matched the mask.
    EXPECT_EQ(sink.last_level, static_cast<int>(QOR_MSG_ANY_WARN));
    qor_msg_add_level(&h, QOR_MSG_APP_INFO);
    EXPECT_EQ(qor_msg_get_level(&h), QOR_MSG_CAM_WARN | QOR_MSG_APP_INFO);
}

// The last message is stored after formatting and after the level test, so the dropped debug
// message does not replace "first 1\n".
TEST_F(MessagesTest, FilteredMessageKeepsTheLastMessage) {
    qor_msg_output(&h, QOR_MSG_LIB_ERROR, "first %d\n", 1);
    qor_msg_output(&h, QOR_MSG_LIB_DEBUG, "second\n");
    EXPECT_STREQ(qor_msg_last_error(), "first 1\n");
}

// The text is formatted once. If the finished message were used as a format again, the %s inside
// the argument would look for an argument that does not exist.
TEST_F(MessagesTest, PercentSignsInArgumentsAreWrittenUnchanged) {
    qor_msg_output(&h, QOR_MSG_LIB_ERROR, "cannot open %s\n", "a%sb");
    EXPECT_EQ(sink.text, "cannot open a%sb\n");
}

// The result, the delivered text and the stored last message must agree on the cut: 2000
// characters go in and 511 come out of all three.
TEST_F(MessagesTest, LongMessagesAreCutAt511Characters) {
    std::string long_text(2000, 'y');
    EXPECT_EQ(qor_msg_output(&h, QOR_MSG_LIB_ERROR, "%s", long_text.c_str()), 511);
    EXPECT_EQ(sink.text, std::string(511, 'y'));
    EXPECT_EQ(std::strlen(qor_msg_last_error()), 511u);
}

// The level test comes before the check for a function, so a filtered message still returns 0
// where an enabled one returns -1.
TEST_F(MessagesTest, WithoutAFunctionMessagesAreDropped) {
    qor_msg_set_function(&h, nullptr);
    EXPECT_EQ(qor_msg_output(&h, QOR_MSG_LIB_ERROR, "x\n"), -1);
    EXPECT_EQ(qor_msg_output(&h, QOR_MSG_LIB_DEBUG, "x\n"), 0);
}

TEST_F(MessagesTest, ErrorReportsAppendTheSystemErrorText) {
    // Built before errno is set, so that the string work here cannot change the value the report
    // picks up.
    std::string enoent = std::string("open foo: ") + std::strerror(ENOENT) + "\n";
    errno = ENOENT;
    qor_msg_output_printf_perror(&h, QOR_MSG_LIB_ERROR, "open %s", "foo");
    EXPECT_EQ(sink.text, enoent);
    // The stored message holds the caller's text alone, without the system error text and the
    // newline that the target gets.
    EXPECT_STREQ(qor_msg_last_error(), "open foo");

    sink.text.clear();
    // Set again because the calls since the first report may have changed errno.
    errno = ENOENT;
    EXPECT_EQ(qor_msg_output_printf_perror(&h, QOR_MSG_LIB_DEBUG, "open %s", "foo"), 0);
    EXPECT_EQ(sink.text, "");
}

TEST_F(MessagesTest, PerrorOnTheDefaultHandle) {
    // The default handle outlives this test but sink does not, so the whole handle is copied here
    // and put back before the test ends. Otherwise later messages would be written through a
    // dangling target.
    QorMsgHandle saved = *qor_msg_default_handle();
    qor_msg_set_function(qor_msg_default_handle(), Sink::collect);
    qor_msg_set_target(qor_msg_default_handle(), &sink);
    ASSERT_EQ(write(-1, "x", 1), -1); // a failed system call sets errno
    // Copied at once, as later library calls may overwrite errno before the expected text is
    // built.
    int err = errno;
    qor_msg_perror(QOR_MSG_LIB_ERROR, "write");
    *qor_msg_default_handle() = saved;
    EXPECT_EQ(sink.text, std::string("write: ") + std::strerror(err) + "\n");
}

TEST_F(MessagesTest, OutputPerrorWritesToTheTargetStreamWithoutLevelTest) {
    FILE *f = std::tmpfile();
    QorMsgHandle fh;
    // Level 0 enables nothing, so the text found in the file below shows that
    // qor_msg_output_perror skips the level test.
    qor_msg_init_files(&fh, f, 0);
    qor_msg_set_target(&fh, f);
    errno = EACCES;
    int n = qor_msg_output_perror(&fh, QOR_MSG_LIB_DEBUG, "cfg");
    std::string expected = std::string("cfg: ") + std::strerror(EACCES) + "\n";
    EXPECT_EQ(n, static_cast<int>(expected.size()));
    std::rewind(f);
    char buf[128] = {};
    EXPECT_EQ(std::string(buf, std::fread(buf, 1, sizeof buf, f)), expected);
    qor_msg_set_target(&fh, nullptr);
    EXPECT_EQ(qor_msg_output_perror(&fh, QOR_MSG_LIB_ERROR, "cfg"), -1);
    std::fclose(f);
}

class LogFileTest : public VirtualBoardTest {};

// A handle that opened its log by name owns the file, so qor_msg_close closes it and clears both
// file and target. The log is read after the close, when buffered text has reached the disk.
TEST_F(LogFileTest, NamedLogFileReceivesMessagesAndIsClosed) {
    QorMsgHandle fh;
    std::string log = path("log.txt");
    qor_msg_init_names(&fh, log.c_str(), QOR_MSG_ANY_ERROR);
    ASSERT_NE(fh.file, nullptr);
    EXPECT_EQ(fh.own_file, 1);
    qor_msg_output(&fh, QOR_MSG_CAM_ERROR, "camera %d\n", 3);
    qor_msg_output(&fh, QOR_MSG_CAM_WARN, "filtered\n");
    qor_msg_close(&fh);
    EXPECT_EQ(fh.file, nullptr);
    EXPECT_EQ(fh.target, nullptr);
    EXPECT_EQ(read_file(log), "camera 3\n");
}

// The missing directories are not created. The failed open leaves the target null, so an enabled
// message returns -1 instead of falling back to another stream.
TEST_F(LogFileTest, UnopenableLogFileLeavesTheHandleWithoutOutput) {
    QorMsgHandle fh;
    qor_msg_init(&fh);
    EXPECT_EQ(qor_msg_set_name(&fh, path("missing/dir/log.txt").c_str()), nullptr);
    EXPECT_EQ(fh.target, nullptr);
    EXPECT_EQ(qor_msg_output(&fh, QOR_MSG_LIB_ERROR, "x\n"), -1);
}

// Each message stays in the file that was named when it was sent, and the level given at the start
// still lets errors through after the rename.
TEST_F(LogFileTest, RenamingClosesTheOwnedFile) {
    QorMsgHandle fh;
    qor_msg_init_names(&fh, path("a.txt").c_str(), QOR_MSG_ANY_ERROR);
    qor_msg_output(&fh, QOR_MSG_LIB_ERROR, "one\n");
    qor_msg_set_name(&fh, path("b.txt").c_str());
    qor_msg_output(&fh, QOR_MSG_LIB_ERROR, "two\n");
    qor_msg_close(&fh);
    EXPECT_EQ(read_file(path("a.txt")), "one\n");
    EXPECT_EQ(read_file(path("b.txt")), "two\n");
}

// A positive step takes effect after its line and a negative one before it; the result is the new
// level. From level 0, +1 prints "a" unindented and returns 1, 0 prints "b" behind four spaces,
// and -1 goes back to 0 first and prints "c" unindented. The level is kept between calls, so the
// steps must balance.
TEST(LevelPrintf, IndentsByFourSpacesPerLevel) {
    CaptureStream out(stdout);
    EXPECT_EQ(lvl_printf(1, "a\n"), 1);
    EXPECT_EQ(lvl_printf(0, "b\n"), 1);
    EXPECT_EQ(lvl_printf(-1, "c\n"), 0);
    EXPECT_EQ(out.finish(), "a\n    b\nc\n");
}

// The list ends at its first 0, so 0 cannot be listed as a code and asking for it gives 0.
TEST(CodeInFilter, MatchesListedCodesButNeverTheTerminator) {
    const int codes[] = {3, 5, 0};
    EXPECT_EQ(code_in_filter(codes, 5), 1);
    EXPECT_EQ(code_in_filter(codes, 4), 0);
    EXPECT_EQ(code_in_filter(codes, 0), 0);
}

} // namespace
