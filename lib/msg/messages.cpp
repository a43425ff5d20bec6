// The message facility: every diagnostic of the library passes a level mask held in a message
// handle and goes to that handle's output function. Messages from several threads may
// interleave, but each is formatted in its caller's own buffer and written with one stream
// call, so no thread prints another's text; the process-wide last message is a copy taken
// under a lock of its own.

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#include "libqor.h"

namespace {

constexpr size_t kLastMessageSize = 512;

char last_message[kLastMessageSize];
std::mutex last_message_lock;
std::atomic<int> indent_level{0};

// Made on first use, once, whichever thread comes first.
QorMsgHandle &default_handle() {
    static QorMsgHandle h = [] {
        QorMsgHandle made{};
        qor_msg_init(&made);
        return made;
    }();
    return h;
}

void keep_last(const char *text) {
    std::lock_guard lock(last_message_lock);
    std::snprintf(last_message, sizeof last_message, "%s", text);
}

bool passes(const QorMsgHandle *h, uint32_t level) { return (level & h->level) != 0; }

int deliver(const QorMsgHandle *h, uint32_t level, const char *text) {
    if (!h->func) return -1;
    return h->func(h->target, static_cast<int>(level), text);
}

// A text that ends its own line loses that line end, so the error text follows on the line.
std::string with_error_text(const char *text, int err) {
    std::string out = text ? text : "";
    if (!out.empty() && out.back() == '\n') out.pop_back();
    out += ": ";
    out += std::strerror(err);
    out += '\n';
    return out;
}

// Formats a passing message in the caller's buffer (cut at 511 characters), keeps a copy as
// the last message and hands it to the handle's function; with an error number, ": " and its
// text and a newline follow.
int emit(QorMsgHandle *h, uint32_t level, std::optional<int> err, const char *format,
         va_list args) {
    if (!h || !passes(h, level)) return 0;
    char text[kLastMessageSize];
    std::vsnprintf(text, sizeof text, format, args);
    keep_last(text);
    if (!err) return deliver(h, level, text);
    return deliver(h, level, with_error_text(text, *err).c_str());
}

// Detaches the handle from its current file, closing it when the handle owns it.
void drop_file(QorMsgHandle *h) {
    if (h->target == h->file) h->target = nullptr;
    if (h->own_file && h->file) std::fclose(h->file);
    h->file = nullptr;
    h->own_file = 0;
}

} // namespace

extern "C" {

void qor_msg_init(QorMsgHandle *h) {
    if (!h) return;
    h->func = qor_msg_printf;
    h->level = QOR_MSG_DEFAULT_LEVEL;
    h->file = stderr;
    h->own_file = 0;
    h->target = stderr;
}

QorMsgHandle *qor_msg_default_handle(void) { return &default_handle(); }

uint32_t qor_msg_default_level(void) { return qor_msg_default_handle()->level; }

void qor_msg_set_level(QorMsgHandle *h, uint32_t mask) {
    if (h) h->level = mask;
}

uint32_t qor_msg_get_level(QorMsgHandle *h) { return h ? h->level : 0; }

void qor_msg_add_level(QorMsgHandle *h, uint32_t bits) {
    if (h) h->level |= bits;
}

void qor_msg_set_function(QorMsgHandle *h, QorMsgFunc func) {
    if (h) h->func = func;
}

void qor_msg_set_target(QorMsgHandle *h, void *target) {
    if (h) h->target = target;
}

FILE *qor_msg_set_name(QorMsgHandle *h, const char *path) {
    if (!h) return nullptr;
    drop_file(h);
    FILE *stream = path ? std::fopen(path, "wb") : nullptr;
    h->file = stream;
    h->target = stream;
    h->own_file = stream != nullptr;
    return stream;
}

FILE *qor_msg_set_file(QorMsgHandle *h, FILE *stream) {
    if (!h) return nullptr;
    FILE *previous = h->file;
    drop_file(h);
    h->file = stream;
    return previous;
}

void qor_msg_init_names(QorMsgHandle *h, const char *path, uint32_t mask) {
    qor_msg_init(h);
    qor_msg_set_name(h, path);
    qor_msg_set_level(h, mask);
}

void qor_msg_init_files(QorMsgHandle *h, FILE *stream, uint32_t mask) {
    qor_msg_init(h);
    qor_msg_set_file(h, stream);
    qor_msg_set_level(h, mask);
}

void qor_msg_close(QorMsgHandle *h) {
    if (h) drop_file(h);
}

int qor_msg_printf(void *target, int, const char *text) {
    if (!target) return -1;
    auto *stream = static_cast<FILE *>(target);
    if (std::fputs(text, stream) < 0) return -1;
    // A log file holds what led up to a crash only if every message reaches it at once.
    std::fflush(stream);
    return static_cast<int>(std::strlen(text));
}

int qor_msg(uint32_t level, const char *format, ...) {
    va_list args;
    va_start(args, format);
    int r = emit(qor_msg_default_handle(), level, std::nullopt, format, args);
    va_end(args);
    return r;
}

int qor_msg_output(QorMsgHandle *h, uint32_t level, const char *format, ...) {
    va_list args;
    va_start(args, format);
    int r = emit(h, level, std::nullopt, format, args);
    va_end(args);
    return r;
}

int qor_msg_perror(uint32_t level, const char *text) {
    int err = errno;
    QorMsgHandle *h = qor_msg_default_handle();
    if (!passes(h, level)) return 0;
    char message[kLastMessageSize];
    std::snprintf(message, sizeof message, "%s", with_error_text(text, err).c_str());
    keep_last(message);
    return deliver(h, level, message);
}

int qor_msg_printf_perror(uint32_t level, const char *format, ...) {
    int err = errno;
    va_list args;
    va_start(args, format);
    int r = emit(qor_msg_default_handle(), level, err, format, args);
    va_end(args);
    return r;
}

int qor_msg_output_printf_perror(QorMsgHandle *h, uint32_t level, const char *format, ...) {
    int err = errno;
    va_list args;
    va_start(args, format);
    int r = emit(h, level, err, format, args);
    va_end(args);
    return r;
}

int qor_msg_output_perror(QorMsgHandle *h, uint32_t level, const char *text) {
    int err = errno;
    if (!h || !h->target) return -1;
    return qor_msg_printf(h->target, static_cast<int>(level), with_error_text(text, err).c_str());
}

const char *qor_msg_last_error(void) { return last_message; }

int qor_perror(const char *text) { return qor_msg_perror(QOR_MSG_LIB_WARN, text); }

int qor_errno(void) { return errno; }

void qor_set_verbosity(int v) {
    QorMsgHandle *h = qor_msg_default_handle();
    if (v <= 0)
        h->level = 0;
    else if (v == 2)
        h->level |= 0x44;
    else if (v >= 3)
        h->level |= 0xCC;
}

int qor_get_verbosity(void) {
    uint32_t mask = qor_msg_default_level();
    if (mask & 0x88) return 3;
    if (mask & 0x44) return 2;
    if (mask & QOR_MSG_DEFAULT_LEVEL) return 1;
    return 0;
}

int lvl_printf(int delta, const char *format, ...) {
    int indent = delta < 0 ? (indent_level += delta) : indent_level.load();
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::string line(indent > 0 ? 4 * static_cast<size_t>(indent) : 0, ' ');
    line += text;
    std::fputs(line.c_str(), stdout);
    return delta > 0 ? (indent_level += delta) : indent;
}

int code_in_filter(const int *codes, int code) {
    if (!codes) return 0;
    for (; *codes != 0; ++codes)
        if (*codes == code) return 1;
    return 0;
}

} // extern "C"
