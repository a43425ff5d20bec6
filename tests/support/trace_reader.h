// Reads the virtual board's command trace (QORSIM_TRACE) back into records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TracedCommand {
    std::string where; // "dax0_1"
    uint32_t code = 0;
    std::string name;
    uint32_t tag = 0, unit = 0, channel = 0;
    uint32_t in_size = 0, out_size = 0, bytes_returned = 0;
    uint64_t in_ptr = 0, out_ptr = 0;
    int status = 0;
};

// The command lines of a trace file; channel open and close lines are left out.
std::vector<TracedCommand> read_trace(const std::string &path);
