// What tests can ask a board's serial side: the blocks its ports sent, the rate its UART runs
// at, the breaks it sent, the callers asleep in serial waits and the settings its cameras
// keep; and bytes a test makes arrive.

#include "board_set.h"
#include "camera_settings.h"
#include "qorsim.h"

namespace qorsim {
namespace {

SerialPort *find_port(const std::string &board, int channel) {
    auto unit = find_named_board(board);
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
    auto unit = find_named_board(board);
    return unit ? unit->line_baud() : 0;
}

uint32_t serial_breaks(const std::string &board) {
    auto unit = find_named_board(board);
    return unit ? unit->breaks_sent() : 0;
}

uint16_t strobe_dac(const std::string &board) {
    auto unit = find_named_board(board);
    return unit ? unit->strobe_dac().latched() : 0;
}

void serial_arrive(const std::string &board, int channel, const std::string &bytes) {
    if (SerialPort *port = find_port(board, channel)) port->deliver(bytes);
}

uint32_t blocked_serial_waiters(const std::string &board, int channel) {
    SerialPort *port = find_port(board, channel);
    return port ? port->blocked_waiters() : 0;
}

std::optional<std::string> camera_setting(const std::string &board, int channel,
                                          const std::string &name) {
    auto unit = find_named_board(board);
    if (!unit) return std::nullopt;
    return stored_settings(*unit, channel)->get(name);
}

} // namespace qorsim
