// What tests can ask a board's serial side: the blocks its ports sent, the rate its UART runs
// at, the breaks it sent and the callers asleep in serial waits; and bytes a test makes arrive.

#include <charconv>

#include "board_set.h"
#include "qorsim.h"

namespace qorsim {
namespace {

// "dax0" names unit 0 of family "dax".
std::shared_ptr<Unit> find_unit(const std::string &board) {
    size_t digits = board.find_first_of("0123456789");
    int number = -1;
    if (digits == std::string::npos) return nullptr;
    std::from_chars(board.data() + digits, board.data() + board.size(), number);
    return current_boards()->find(std::string_view(board).substr(0, digits), number);
}

SerialPort *find_port(const std::string &board, int channel) {
    auto unit = find_unit(board);
    return unit ? unit->serial_port(channel) : nullptr;
}

} // namespace

std::vector<SerialBlock> serial_blocks(const std::string &board, int channel) {
    std::vector<SerialBlock> blocks;
    if (SerialPort *port = find_port(board, channel))
        for (TransmitBlock &b : port->transmitted())
            blocks.push_back({b.board_time_us, std::move(b.bytes)});
    return blocks;
}

int serial_line_baud(const std::string &board) {
    auto unit = find_unit(board);
    return unit ? unit->line_baud() : 0;
}

uint32_t serial_breaks(const std::string &board) {
    auto unit = find_unit(board);
    return unit ? unit->breaks_sent() : 0;
}

void serial_arrive(const std::string &board, int channel, const std::string &bytes) {
    if (SerialPort *port = find_port(board, channel)) port->deliver(bytes);
}

uint32_t blocked_serial_waiters(const std::string &board, int channel) {
    SerialPort *port = find_port(board, channel);
    return port ? port->blocked_waiters() : 0;
}

} // namespace qorsim
