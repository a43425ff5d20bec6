// How much memory a benchmark's cold cases cycle through, so that frames come from memory and
// not from the last-level cache, as DMA'd frames would: --dax_cold_mib=N, else twice that cache,
// at least 256 MiB and at most 1.5 GiB (a ring's single block stays below 2 GiB).
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <string>

// Takes --dax_cold_mib=N out of the arguments before the benchmark library sees them and
// returns the bytes to cycle through.
inline size_t take_cold_bytes(int &argc, char **argv) {
    const std::string flag = "--dax_cold_mib=";
    size_t bytes = 0;
    int out = 1;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.rfind(flag, 0) == 0)
            bytes = std::stoul(arg.substr(flag.size())) << 20;
        else
            argv[out++] = argv[i];
    }
    argc = out;
    if (bytes) return bytes;
    long llc = sysconf(_SC_LEVEL3_CACHE_SIZE);
    size_t twice = llc > 0 ? 2 * static_cast<size_t>(llc) : 0;
    return std::min<size_t>(std::max<size_t>(twice, 256u << 20), 1536u << 20);
}
