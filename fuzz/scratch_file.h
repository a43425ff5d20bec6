// A scratch file for the life of a fuzz target's process, rewritten for each input, for the
// parsers that read from a path. Making one also silences the library's messages: a fuzzer
// feeds malformed input by the million, and each would be reported.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "libdax.h"

namespace fuzz {

inline int drop_message(void *, int, const char *) { return 0; }

struct ScratchFile {
    std::string path;
    int fd = -1;
    explicit ScratchFile(const char *name) {
        std::string tmpl = std::string("/tmp/") + name + "-XXXXXX";
        fd = mkstemp(tmpl.data());
        if (fd < 0) std::abort();
        path = tmpl;
        QorMsgHandle *h = qor_msg_default_handle();
        qor_msg_set_function(h, drop_message);
        qor_msg_set_level(h, 0xFFFu);
    }
    ~ScratchFile() {
        close(fd);
        unlink(path.c_str());
    }
    ScratchFile(const ScratchFile &) = delete;
    ScratchFile &operator=(const ScratchFile &) = delete;
    void hold(const uint8_t *data, size_t size) {
        if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
            std::abort();
    }
};

} // namespace fuzz
