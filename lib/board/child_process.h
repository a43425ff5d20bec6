// Running an outside program (a decompressor, the flash utility) directly, never through a
// shell, so a file or firmware name reaches it as one argument whatever characters it holds.
#pragma once

#include <string>
#include <vector>

namespace qor::board {

// Where the program's standard input comes from and its standard output goes (created or
// truncated), and the directory it runs in (empty: ours).
struct ChildIo {
    const char *input = "/dev/null";
    const char *output = "/dev/null";
    std::string dir;
};

// Runs program, found on the PATH, with args and waits for it; true when it ran and exited
// with status 0. Standard output is flushed first, so what we printed comes before its output.
bool run_program(const char *program, const std::vector<std::string> &args, const ChildIo &io);

} // namespace qor::board
