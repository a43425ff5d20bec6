// Fuzz target for the camera configuration parser: any bytes at all, as a file and as embedded
// text, must end in a result (0 or -1), never a crash, overrun or hang. Every message is
// formatted and then dropped, so the message paths are exercised without flooding the output.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "libdax.h"

namespace {

int drop(void *, int, const char *) { return 0; }

// One scratch file for the life of the process, rewritten for each input.
struct ScratchFile {
    std::string path;
    int fd = -1;
    ScratchFile() {
        char tmpl[] = "/tmp/readcfg-fuzz-XXXXXX";
        fd = mkstemp(tmpl);
        if (fd < 0) std::abort();
        path = tmpl;
        QorMsgHandle *h = qor_msg_default_handle();
        qor_msg_set_function(h, drop);
        qor_msg_set_level(h, 0xFFFu);
    }
    ~ScratchFile() {
        close(fd);
        unlink(path.c_str());
    }
    void hold(const uint8_t *data, size_t size) {
        if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
            std::abort();
    }
};

void check_result(int r) {
    if (r != 0 && r != -1) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static ScratchFile scratch;
    scratch.hold(data, size);
    Dependent dd;
    DaxInitInfo ei;
    check_result(dax_readcfg(scratch.path.c_str(), &dd, &ei));
    printcfg(&dd);
    if (ei.serial_binit && ei.serial_binit != ei.serial_init) std::abort();

    std::string text(reinterpret_cast<const char *>(data), size);
    dax_set_embedded_cfg(text.c_str());
    check_result(dax_readcfg_emb("fuzz", &dd, nullptr));
    return 0;
}
