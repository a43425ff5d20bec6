/*
 * Starts one program with its standard streams redirected to files, waits for its end and reports
 * a failed start, a death by signal or a nonzero status alike as false.
 */
#include "board/child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>

extern char **environ;

namespace qor::board {

bool run_program(const char *program, const std::vector<std::string> &args, const ChildIo &io) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, io.input, O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, io.output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!io.dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, io.dir.c_str());
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    // These pointers lead into the strings of words, which must not change until the spawn is
    // done.
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    std::fflush(stdout);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, program, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    // A signal that interrupts the wait only restarts it.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace qor::board
