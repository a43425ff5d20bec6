/*
 * Finds a unit in the current board set and hands out its live state; a missing unit throws with
 * an empty error text.
 */
#include "support/board_access.h"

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
