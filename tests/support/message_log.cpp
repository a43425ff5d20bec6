/*
 * Copies the whole default handle, redirects it to a collector for one scope, then restores the
 * copy.
 */
#include "support/message_log.h"

MessageLog::MessageLog(unsigned mask) {
    QorMsgHandle *h = qor_msg_default_handle();
    saved_ = *h;
    qor_msg_set_function(h, collect);
    // The handle keeps this object's address, which collect casts back, since a static function
    // has no object.
    qor_msg_set_target(h, this);
    qor_msg_set_level(h, mask);
}

MessageLog::~MessageLog() { *qor_msg_default_handle() = saved_; }

int MessageLog::collect(void *target, int level, const char *text) {
    static_cast<MessageLog *>(target)->log_.emplace_back(level, text);
    return 0;
}

std::string MessageLog::text(unsigned mask) const {
    std::string out;
    for (const auto &[level, t] : log_)
        if (static_cast<unsigned>(level) & mask) out += t;
    return out;
}
