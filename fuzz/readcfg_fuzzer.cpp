// Fuzz target for the camera configuration parser: any bytes at all, as a file and as embedded
// text, must end in a result (0 or -1), never a crash, overrun or hang. Every message is
// formatted and then dropped, so the message paths are exercised without flooding the output.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "libdax.h"
#include "scratch_file.h"

namespace {

using fuzz::ScratchFile;

void check_result(int r) {
    if (r != 0 && r != -1) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static ScratchFile scratch("readcfg-fuzz");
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
