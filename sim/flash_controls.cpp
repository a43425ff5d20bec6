// What tests see of a board's flash PROM: its contents, read and set as an outside programmer
// would, and the stuck-busy fault.

#include "board_set.h"
#include "qorsim.h"

namespace qorsim {
namespace {

struct FlashAccess {
    std::shared_ptr<Unit> unit;
    UnitState *state = nullptr;
};

// "dax0" names unit 0 of family "dax"; nothing when it has no PROM or no state.
FlashAccess reach(const std::string &board) {
    FlashAccess a{find_named_board(board)};
    std::string error;
    if (a.unit && a.unit->flash().chip.size) a.state = a.unit->state(&error);
    return a;
}

bool fits(const FlashAccess &a, uint32_t offset, size_t length) {
    uint32_t size = a.unit->flash().chip.size;
    return offset <= size && length <= size - offset;
}

} // namespace

uint32_t flash_size(const std::string &board) {
    FlashAccess a = reach(board);
    return a.state ? a.unit->flash().chip.size : 0;
}

std::optional<std::vector<uint8_t>> flash_contents(const std::string &board, uint32_t offset,
                                                   uint32_t length) {
    FlashAccess a = reach(board);
    if (!a.state || !fits(a, offset, length)) return std::nullopt;
    auto lock = a.state->lock();
    std::vector<uint8_t> out(length);
    const uint8_t *cells = a.state->data().flash.inverted + offset;
    for (uint32_t i = 0; i < length; ++i)
        out[i] = static_cast<uint8_t>(~cells[i]);
    return out;
}

bool set_flash_contents(const std::string &board, uint32_t offset,
                        const std::vector<uint8_t> &bytes) {
    FlashAccess a = reach(board);
    if (!a.state || !fits(a, offset, bytes.size())) return false;
    auto lock = a.state->lock();
    uint8_t *cells = a.state->data().flash.inverted + offset;
    for (size_t i = 0; i < bytes.size(); ++i)
        cells[i] = static_cast<uint8_t>(~bytes[i]);
    return true;
}

void set_flash_stuck_busy(const std::string &board, bool stuck) {
    FlashAccess a = reach(board);
    if (!a.state) return;
    auto lock = a.state->lock();
    a.state->data().flash.chip.stuck = stuck ? 1 : 0;
}

} // namespace qorsim
