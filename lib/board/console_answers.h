// Reading a user's answers on standard input, for the identity questions and the checks before
// a PROM is burned.
#pragma once

#include <string>

namespace qor {

// The longest answer a question takes, in characters.
constexpr size_t kAnswerMax = 126;

struct Answer {
    std::string text; // without its line end; empty when too_long
    bool too_long = false;
};

// Flushes standard output and reads one line. A line longer than kAnswerMax is read to its end
// and marked too long, so that its rest is not taken as the next answer. At the end of
// standard input, when no answer can come, the process ends with status 1: a question
// unanswered is never taken for a yes or a valid value.
Answer read_answer();

// Enter alone goes on; anything else prints `farewell` as a line and ends the process with
// status 0.
void wait_for_enter(const char *farewell);

} // namespace qor
