// Serial initialisation text from the configuration file. Command lists accumulate across lines
// into the 1024-character buffer of the companion record; the framed forms replace it. Nothing
// here may write past that buffer, whatever the file holds.

#include <string>

#include "camera/config_internal.h"
#include "camera/keyword_table.h"

using namespace dax::config;

namespace {

// Appends text to the serial initialisation buffer with separator between, or, when the result
// would not fit, empties the buffer and says so.
bool append_to_buffer(char *buffer, const char *text, char separator, const char *line) {
    size_t have = std::strlen(buffer);
    size_t need = have + (have ? 1 : 0) + std::strlen(text);
    if (need >= DAX_SERIAL_INIT_SIZE) {
        // Two calls, so that a long line cannot push the reason past the message length limit.
        qor_msg(QOR_MSG_LIB_DEBUG, "Error in parsing %s.\n", line);
        qor_msg(QOR_MSG_LIB_DEBUG, "Serial initialization exceeds max of %d chars\n",
                DAX_SERIAL_INIT_SIZE - 1);
        buffer[0] = '\0';
        return false;
    }
    if (have) buffer[have++] = separator;
    std::memcpy(buffer + have, text, std::strlen(text) + 1);
    return true;
}

void reject_list(const char *keyword, const char *open, int size, const char *path) {
    qor_msg(QOR_MSG_LIB_DEBUG,
            "Error in parsing %s.\nExpected:\n\n\t%s: \"command\" (up to %d chars);\n", path,
            keyword, size - 2);
    qor_msg(QOR_MSG_LIB_DEBUG, "\nGot:\n\n\t%s, %d chars\n", open,
            static_cast<int>(std::strlen(open)));
}

} // namespace

extern "C" int check_serial_init_method(const char *line, const char *keyword, char *dest, int size,
                                        const char *path) {
    if (!line || !keyword || !dest || size < 4) return 0;
    const char *colon = std::strchr(line, ':');
    const char *open = colon ? std::strchr(colon, '"') : nullptr;
    if (!open || !check_label(line, keyword)) return 0;
    const char *close = std::strrchr(open + 1, '"');
    if (std::strlen(open) > static_cast<size_t>(size - 3) || !close) {
        reject_list(keyword, open, size, path);
        return 0;
    }
    // The stored list always ends with a command-ending colon: an escaped colon ("\:") at the
    // end belongs to the last command, so it gets one more.
    std::string list(open + 1, close);
    size_t n = list.size();
    bool ends_list = n >= 1 && list[n - 1] == ':' && (n < 2 || list[n - 2] != '\\');
    if (!ends_list) list += ':';
    std::memcpy(dest, list.c_str(), list.size() + 1);
    return 1;
}

namespace dax::config {

int serial_init_append(const LineContext &ctx, const GeneralKeyword &kw) {
    char list[DAX_SERIAL_INIT_SIZE];
    int r = check_serial_init_method(ctx.line, kw.name, list, sizeof list, ctx.path);
    if (r != 1) return r;
    return append_to_buffer(ctx.ei.serial_init, list, ':', ctx.line) ? 1 : 0;
}

int serial_binary_append(const LineContext &ctx, const GeneralKeyword &kw) {
    char commands[DAX_SERIAL_INIT_SIZE];
    int r = check_str_method(ctx.line, kw.name, commands, sizeof commands, ctx.path);
    if (r != 1) return r;
    if (!append_to_buffer(ctx.ei.serial_init, commands, ' ', ctx.line)) return 0;
    ctx.ei.serial_binit = ctx.ei.serial_init;
    ctx.dd.serial_format = 1;
    return 1;
}

int serial_init_replace(const LineContext &ctx, const GeneralKeyword &kw) {
    return check_str_method(ctx.line, kw.name, ctx.ei.serial_init, sizeof ctx.ei.serial_init,
                            ctx.path);
}

} // namespace dax::config
