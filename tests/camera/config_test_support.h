// What the configuration tests share: a private directory for camera files, and the library's
// messages collected with their levels instead of printed.
#pragma once

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "libdax.h"
#include "support/virtual_board.h"

class ConfigFileTest : public VirtualBoardTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Writes text as the camera file `name` in the test's directory and returns its path.
    std::string write(const std::string &text, const std::string &name = "camera.cfg");
    // Writes text as a camera file and parses it into dd and ei; returns dax_readcfg's result.
    int parse(const std::string &text);

    // Messages emitted since the last clear_messages(), whose level shares a bit with mask.
    std::string messages(unsigned mask) const;
    // Warnings and errors of the camera and board layers: what a user sees by default.
    std::string complaints() const { return messages(0x333); }
    void clear_messages() { log_.clear(); }

    Dependent dd{};
    DaxInitInfo ei{};

  private:
    static int collect(void *target, int level, const char *text);
    std::vector<std::pair<int, std::string>> log_;
    QorMsgHandle saved_{};
};

// A record in its defaults, as an empty file leaves it (cfgname aside).
Dependent parsed_defaults();
