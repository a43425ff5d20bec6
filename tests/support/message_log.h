// Collects what the library reports through its default message handle, for the life of one
// scope, with the levels of mask passing (all by default, which is also the highest
// verbosity); the handle is put back as it was afterwards.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "libqor.h"

class MessageLog {
  public:
    explicit MessageLog(unsigned mask = 0xFFFu);
    ~MessageLog();
    MessageLog(const MessageLog &) = delete;
    MessageLog &operator=(const MessageLog &) = delete;

    // The texts of the messages whose level shares a bit with mask, in order.
    std::string text(unsigned mask = 0xFFFu) const;
    void clear() { log_.clear(); }

  private:
    static int collect(void *target, int level, const char *text);
    QorMsgHandle saved_;
    std::vector<std::pair<int, std::string>> log_;
};
