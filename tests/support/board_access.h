// Reaching into the virtual board from a test, to see what really reached the hardware: the
// unit's persistent state, as the board itself holds it. Also an open handle that closes
// itself and a working directory for one scope.
#pragma once

#include <memory>
#include <string>

#include "libqor.h"
#include "sim/unit_state.h"

struct HandleCloser {
    void operator()(QorDev *d) const { qor_close(d); }
};
using Handle = std::unique_ptr<QorDev, HandleCloser>;

// The state of a unit of the current board set ("dax", 0); fails the test when it has none.
qorsim::StateData &board_state(const std::string &family, int unit);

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
