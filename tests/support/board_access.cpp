#include "support/board_access.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <stdexcept>

#include "sim/board_set.h"

qorsim::StateData &board_state(const std::string &family, int unit) {
    std::shared_ptr<qorsim::Unit> u = qorsim::current_boards()->find(family, unit);
    std::string error;
    qorsim::UnitState *state = u ? u->state(&error) : nullptr;
    if (!state)
        throw std::runtime_error("no state for " + family + std::to_string(unit) + ": " + error);
    return state->data();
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
