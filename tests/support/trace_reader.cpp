/*
 * Turns each line that fits the whole command layout into a record, in file order; a file that
 * cannot be opened gives an empty vector.
 */
#include "support/trace_reader.h"

#include <fstream>
#include <sstream>

std::vector<TracedCommand> read_trace(const std::string &path) {
    std::vector<TracedCommand> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        TracedCommand c;
        std::string k[9];
        // The labels land in k unchecked, so only position and number format decide whether a line
        // is kept.
        if (!(s >> c.where >> c.code >> c.name >> k[0] >> c.tag >> k[1] >> c.unit >> k[2] >>
              c.channel >> k[3] >> c.in_size >> k[4] >> std::hex >> c.in_ptr >> std::dec >> k[5] >>
              c.out_size >> k[6] >> std::hex >> c.out_ptr >> std::dec >> k[7] >> c.bytes_returned >>
              k[8] >> c.status))
            continue;
        out.push_back(c);
    }
    return out;
}
