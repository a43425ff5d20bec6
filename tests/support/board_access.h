// Reaching into the virtual board from a test, to see what really reached the hardware: the
// unit's persistent state, as the board itself holds it.
#pragma once

#include <string>

#include "sim/unit_state.h"
#include "support/virtual_board.h"

// The state of a unit of the current board set ("dax", 0); fails the test when it has none.
qorsim::StateData &board_state(const std::string &family, int unit);
