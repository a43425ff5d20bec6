/*
 * Appends a line of text for each command or event to a file, through a descriptor the sink owns.
 * Both kinds of line are formatted whole in memory and then go through write_line(). The sink is
 * shared, and the descriptor closes when the last holder lets go.
 */
#include "trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace qorsim {

std::shared_ptr<TraceSink> TraceSink::open(const std::string &path) {
    if (path.empty()) return nullptr;
    // Existing contents are kept and added to; O_CLOEXEC keeps the descriptor out of programs the
    // process executes.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::fprintf(stderr, "qorsim: cannot open trace file %s: %s\n", path.c_str(),
                     std::strerror(errno));
        return nullptr;
    }
    // The constructor is private, so std::make_shared could not call it.
    return std::shared_ptr<TraceSink>(new TraceSink(fd));
}

TraceSink::~TraceSink() { ::close(fd_); }

void TraceSink::command(const std::string &where, const qor::abi::RequestBlock &block, int status) {
    // An unlisted code gives null and is traced as "unknown", with its number still shown.
    const qor::abi::CommandInfo *info = qor::abi::find_command(block.code);
    char line[256];
    std::snprintf(line, sizeof line,
                  "%s %u %s tag %u unit %u channel %u in %u at %#llx out %u at %#llx "
                  "returned %u status %d\n",
                  where.c_str(), block.code, info ? info->name : "unknown", block.tag, block.unit,
                  block.channel, block.in_size, static_cast<unsigned long long>(block.in_ptr),
                  block.out_size, static_cast<unsigned long long>(block.out_ptr),
                  block.bytes_returned, status);
    write_line(line);
}

void TraceSink::event(const std::string &where, const char *what, int status) {
    write_line(where + " " + what + " status " + std::to_string(status) + "\n");
}

// One write per line on an append-mode file: lines of several threads and processes do not
// mix.
void TraceSink::write_line(const std::string &line) {
    ssize_t n = ::write(fd_, line.data(), line.size());
    (void)n;
}

} // namespace qorsim
