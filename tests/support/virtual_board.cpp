/*
 * Gives each test a fresh temporary directory, selects boards through environment variables and
 * makes that directory the working one. The scoped helpers save the old state when constructed and
 * put it back when destroyed.
 */
#include "support/virtual_board.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "sim/qorsim.h"

void VirtualBoardTest::SetUp() {
    // mkdtemp fills in the X characters in place, so this must be a writable array.
    char tmpl[] = "/tmp/qorsim-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    setenv("QORSIM_DIR", (dir_ + "/state").c_str(), 1);
    unsetenv("QORSIM_TRACE");
    use_preset("1");
    qorsim::clear_faults();
    cwd_ = std::make_unique<ScopedCwd>(dir_);
}

void VirtualBoardTest::TearDown() {
    // Leave the directory before it is deleted, or the next SetUp's getcwd would fail.
    cwd_.reset();
    qorsim::clear_faults();
    unsetenv("QORSIM");
    unsetenv("QORSIM_DIR");
    unsetenv("QORSIM_TRACE");
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

void VirtualBoardTest::use_boards(const std::string &text) {
    std::string file = path("boards.txt");
    // The temporary stream closes at the end of this statement, so the text is written before
    // QORSIM names the file.
    std::ofstream(file) << text;
    setenv("QORSIM", file.c_str(), 1);
}

void VirtualBoardTest::use_preset(const std::string &name) { setenv("QORSIM", name.c_str(), 1); }

ScopedEnv::ScopedEnv(const char *name, const char *value) : name_(name) {
    const char *old = std::getenv(name);
    // Tells a variable set to an empty value from one that was not set.
    had_old_ = old != nullptr;
    if (old) old_ = old;
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    if (had_old_)
        setenv(name_.c_str(), old_.c_str(), 1);
    else
        unsetenv(name_.c_str());
}

ScopedCwd::ScopedCwd(const std::string &dir) {
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd) || chdir(dir.c_str()) != 0)
        throw std::runtime_error("cannot change to " + dir);
    old_ = cwd;
}

ScopedCwd::~ScopedCwd() {
    if (chdir(old_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << old_;
}

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
