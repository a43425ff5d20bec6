// Fuzz target for the lookup-table loader: the first byte picks the table's width (1 to 16
// bits), the rest is the table file. Loading must end in 0 or -1, never a crash or overrun; a
// table that loads must save and load again to the same table.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "libdax.h"
#include "scratch_file.h"

namespace {

using fuzz::ScratchFile;

// The whole table, read through dvu_lookup at every level.
std::vector<unsigned short> table(int bits) {
    size_t n = size_t{1} << bits;
    std::vector<unsigned short> levels(n), out(n);
    for (size_t i = 0; i < n; ++i)
        levels[i] = static_cast<unsigned short>(i);
    if (bits > 8) {
        dvu_lookup(levels.data(), out.data(), static_cast<int>(n), bits);
        return out;
    }
    std::vector<unsigned char> bytes(n), mapped(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<unsigned char>(i);
    dvu_lookup(bytes.data(), mapped.data(), static_cast<int>(n), bits);
    return std::vector<unsigned short>(mapped.begin(), mapped.end());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static ScratchFile input("lookup-fuzz-in");
    static ScratchFile saved("lookup-fuzz-out");
    if (size == 0) return 0;
    int bits = 1 + data[0] % 16;
    input.hold(data + 1, size - 1);
    int r = dvu_load_lookup(input.path.c_str(), bits);
    if (r == -1) return 0;
    if (r != 0) std::abort();
    std::vector<unsigned short> loaded = table(bits);
    if (dvu_save_lookup(saved.path.c_str(), bits) != 0) std::abort();
    if (dvu_load_lookup(saved.path.c_str(), bits) != 0 || table(bits) != loaded) std::abort();
    return 0;
}
