// The operating-system helpers: aligned memory, time, data files, paths, console and shell.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <semaphore.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "libqor.h"
#include "support/capture.h"
#include "support/virtual_board.h"

namespace {

class PortabilityTest : public VirtualBoardTest {};

// 10000 bytes reach into three 4096-byte pages, starting at offsets 0, 4096 and 8192. The
// allocator writes 0xA5 to the first byte of each. Memory from qor_alloc_aligned has a weaker
// 512-byte alignment and its own release call. Sizes of zero or less give null.
TEST(Memory, PageAlignedAndTouchedOncePerPage) {
    unsigned char *p = qor_alloc(10000);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 4096, 0u);
    EXPECT_EQ(p[0], 0xA5);
    EXPECT_EQ(p[4096], 0xA5);
    EXPECT_EQ(p[8192], 0xA5);
    qor_free(p);
    void *a = qor_alloc_aligned(100);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 512, 0u);
    qor_free_aligned(a);
    EXPECT_EQ(qor_alloc(0), nullptr);
    EXPECT_EQ(qor_alloc(-5), nullptr);
}

TEST(Time, ClocksMoveForwardAndShareTheDtimeStart) {
    double t0 = qor_timestamp();
    // The timestamp counts seconds since 1970, so a clock that started at boot would fail here.
    EXPECT_GT(t0, 1.6e9);
    qor_dtime();
    qor_usec_busywait(500);
    double d = qor_dtime();
    EXPECT_GE(d, 0.0);
    EXPECT_LT(d, 0.5) << "busywait resets the start qor_dtime measures from";
    // A nonzero argument restarts this timer and 0 reads it, so the value below covers the 2 ms
    // sleep.
    qor_elapsed(1);
    qor_msleep(2);
    EXPECT_GE(qor_elapsed(0), 0.002);
    // The 500 microsecond busy wait alone guarantees this lower bound.
    EXPECT_GE(qor_timestamp() - t0, 0.0005);
    EXPECT_EQ(qor_usleep(1000), 0);
}

// 24 is the length of the ctime form, such as "Thu Jan  1 00:00:00 1970", without its newline. A
// short buffer gets a cut but terminated string: 8 bytes hold 7 characters.
TEST(Time, DateStringHasNoNewline) {
    char buf[64];
    EXPECT_EQ(qor_get_datestr(buf, sizeof buf), 0);
    EXPECT_EQ(std::strlen(buf), 24u);
    EXPECT_EQ(std::strchr(buf, '\n'), nullptr);
    char small[8];
    qor_get_datestr(small, sizeof small);
    EXPECT_EQ(std::strlen(small), 7u);
}

TEST_F(PortabilityTest, DataFilesOpenWriteSeekAndRead) {
    std::string dir = path("");
    int fd = qor_open_datafile(dir.c_str(), "x.raw", 1, 0, 1);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(qor_write_datafile(fd, "abcdef", 6), 6);
    EXPECT_EQ(qor_get_file_size(fd), 6);
    EXPECT_EQ(qor_file_seek(fd, 100), 0) << "seeking past the end still sets the position";
    EXPECT_EQ(qor_get_file_position(fd), 100);
    qor_close_datafile(fd);

    // Writing without truncate keeps what is there.
    char cwd[4096];
    // A null directory means the name is relative to the current directory, so the test moves
    // there for the one call. It moves back before checking the descriptor, so a failed open does
    // not leave later tests in the wrong directory.
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    fd = qor_open_datafile(nullptr, "x.raw", 1, 0, 0);
    ASSERT_EQ(chdir(cwd), 0);
    ASSERT_GE(fd, 0);
    // Still 6: the earlier seek to 100 wrote nothing and so did not lengthen the file.
    EXPECT_EQ(qor_get_file_size(fd), 6);
    qor_close_datafile(fd);

    fd = qor_open_datafile(dir.c_str(), "x.raw", 0, 1, 0);
    char buf[8] = {};
    // Asking for 8 bytes yields the 6 present. The two zero bytes left in buf end the string for
    // the comparison below.
    EXPECT_EQ(qor_read_datafile(fd, buf, 8), 6);
    EXPECT_STREQ(buf, "abcdef");
    qor_close_datafile(fd);
}

// The report has two parts, the system error after "Open: " and a line with the full path and the
// access wanted. They are searched for separately because the system's wording lies between them.
TEST_F(PortabilityTest, DataFileThatCannotBeOpenedIsReported) {
    CaptureStream err(stderr);
    EXPECT_EQ(qor_open_datafile(path("none").c_str(), "y.raw", 0, 0, 0), -1);
    std::string printed = err.finish();
    EXPECT_NE(printed.find("Open: "), std::string::npos);
    EXPECT_NE(printed.find("Failed to open " + path("none") + "/y.raw for read\n"),
              std::string::npos);
}

TEST_F(PortabilityTest, DirectoriesAndFreeSpace) {
    std::string dir = path("d");
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    close(open((dir + "/only").c_str(), O_CREAT | O_WRONLY, 0600));
    void *d = qor_opendir(dir.c_str());
    ASSERT_NE(d, nullptr);
    char name[256];
    bool found = false;
    // The loop ends when qor_readdir returns 0. Other entries, such as the directory itself, may
    // appear in any order, so the test looks for one name.
    while (qor_readdir(d, name))
        if (std::string(name) == "only") found = true;
    EXPECT_TRUE(found);
    EXPECT_EQ(qor_closedir(d), 0);
    EXPECT_EQ(qor_opendir(path("missing").c_str()), nullptr);
    EXPECT_GT(qor_disk_free(dir.c_str()), 0u);
    // A failed query also returns 0, so callers cannot tell it from a full disk.
    EXPECT_EQ(qor_disk_free(path("missing").c_str()), 0u);
}

TEST_F(PortabilityTest, SlashesAreTurnedInPlace) {
    char s[] = "a/b\\c";
    qor_fwd_to_back(s);
    EXPECT_STREQ(s, "a\\b\\c");
    qor_back_to_fwd(s);
    EXPECT_STREQ(s, "a/b/c");
    std::string file = path("f");
    close(open(file.c_str(), O_CREAT | O_WRONLY, 0600));
    std::string back = file;
    for (char &c : back)
        if (c == '/') c = '\\';
    // The path is corrected in the caller's own buffer before the check, so it must be writable; a
    // string literal would not do.
    EXPECT_EQ(qor_access(back.data(), F_OK), 0);
    EXPECT_EQ(back, file);
}

TEST(Console, ZeroWaitReturnsAtOnce) {
    char buf[16];
    EXPECT_EQ(qor_wait_for_console_input(buf, 0, sizeof buf), 0);
}

// Lines typed ahead are each found by their own call, in order, none lost to a read-ahead
// buffer; a carriage return goes with the line end, a long line comes in pieces of size - 1.
// Runs in a child whose standard input becomes a pipe; the exit code names the step that
// failed.
[[noreturn]] void read_typed_lines() {
    int fds[2];
    if (pipe(fds) != 0) std::exit(2);
    // Standard input now reads from the pipe. The write end stays open, so once the lines are used
    // up the pipe is empty but not at end of file.
    dup2(fds[0], STDIN_FILENO);
    const char typed[] = "yes\nmore\r\nabcdefghij\n";
    if (write(fds[1], typed, sizeof typed - 1) != sizeof typed - 1) std::exit(2);
    // With 8 bytes of buffer a piece holds at most 7 characters, so "abcdefghij" arrives as
    // "abcdefg" and then "hij".
    const char *expected[] = {"yes", "more", "abcdefg", "hij"};
    // Exit codes go up by ten for each line: 10 means the first line did not arrive, 11 that its
    // text was wrong, 20 and 21 the same for the second. After four lines step is 50, the code for
    // unexpected extra input.
    int step = 10;
    char buf[8];
    for (const char *line : expected) {
        if (qor_wait_for_console_input(buf, 2000, sizeof buf) != 1) std::exit(step);
        if (std::string(buf) != line) std::exit(step + 1);
        step += 10;
    }
    std::exit(qor_wait_for_console_input(buf, 30, sizeof buf) == 0 ? 0 : step);
}

TEST(Console, ReadsEachLineWaitingOnStandardInputInTurn) {
    EXPECT_EXIT(read_typed_lines(), ::testing::ExitedWithCode(0), "");
}

// The count starts at 1, so the first wait takes it and returns 0; the second finds 0 and returns
// 1 after its 20 ms.
TEST(Semaphore, TakenOrTimedOut) {
    sem_t sem;
    sem_init(&sem, 0, 1);
    EXPECT_EQ(qor_wait_event_timeout(&sem, 50), 0);
    EXPECT_EQ(qor_wait_event_timeout(&sem, 20), 1);
    sem_destroy(&sem);
}

TEST(Shell, ExitStatusComesBack) {
    EXPECT_EQ(qor_system("exit 3"), 3);
    EXPECT_EQ(qor_system("true"), 0);
    // $$ is the shell's own process id, so the shell dies from a signal and has no exit status to
    // return; -1 stands for that.
    EXPECT_EQ(qor_system("kill -9 $$"), -1);
}

} // namespace
