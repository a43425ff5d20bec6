// A line for every command the virtual board receives, appended to the file QORSIM_TRACE
// names, so a user can see what the library asked of the board:
//   dax0_1 15 QOR_CMD_REG_READ tag 1 unit 0 channel 1 in 16 at 0x7ffc... out 16 at 0x7ffc...
//   returned 16 status 0
// (where the command arrived, its code and name, then the request block as received).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "driver_abi.h"

namespace qorsim {

class TraceSink {
  public:
    // A sink for path, or null when path is empty or cannot be opened (reported on stderr).
    static std::shared_ptr<TraceSink> open(const std::string &path);
    ~TraceSink();
    TraceSink(const TraceSink &) = delete;
    TraceSink &operator=(const TraceSink &) = delete;

    void command(const std::string &where, const qor::abi::RequestBlock &block, int status);
    // Channel open and close, which travel outside request blocks.
    void event(const std::string &where, const char *what, int status);

  private:
    explicit TraceSink(int fd) : fd_(fd) {}
    void write_line(const std::string &line);
    int fd_;
};

} // namespace qorsim
