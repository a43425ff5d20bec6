// A private virtual board for each test: its own state directory, a chosen board set, and no
// faults left over from another test. The test runs in its private directory, so the files the
// library keeps in the working directory (the dummy device's file, saved configuration words,
// the bit-path cache) never mix between tests or land in the source tree.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "libqor.h"

// An open handle that closes itself.
struct HandleCloser {
    void operator()(QorDev *d) const { qor_close(d); }
};
using Handle = std::unique_ptr<QorDev, HandleCloser>;

// Changes the working directory for one scope, for the functions that keep files there.
class ScopedCwd {
  public:
    explicit ScopedCwd(const std::string &dir);
    ~ScopedCwd();
    ScopedCwd(const ScopedCwd &) = delete;
    ScopedCwd &operator=(const ScopedCwd &) = delete;

  private:
    std::string old_;
};

class VirtualBoardTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Selects the boards described by `text` (a description file written for this test).
    void use_boards(const std::string &text);
    // Selects a preset board set by name.
    void use_preset(const std::string &name);

    // A path inside the test's private directory.
    std::string path(const std::string &name) const { return dir_ + "/" + name; }

  private:
    std::string dir_;
    std::unique_ptr<ScopedCwd> cwd_;
};

// Sets an environment variable for one scope and restores the old value afterwards.
class ScopedEnv {
  public:
    ScopedEnv(const char *name, const char *value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

  private:
    std::string name_;
    std::string old_;
    bool had_old_;
};

// The whole content of a file, or an empty string.
std::string read_file(const std::string &path);
