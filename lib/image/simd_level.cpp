/*
 * Picks the vector level for the image loops: the processor's best, probed once, unless a
 * process-wide atomic pin overrides it.
 */
#include "image/simd_level.h"

#include <atomic>
#include <iterator>

namespace dax::simd {
namespace {

// Lies outside the enum's values 0 to 3, so pinning Plain (0) still differs from no pin.
constexpr int kUnpinned = -1;
std::atomic<int> pinned{kUnpinned};

Level highest() {
    // Relies on kLevels ascending; index 0 needs no probe, being the fallback.
    for (int i = static_cast<int>(std::size(kLevels)) - 1; i > 0; --i)
        if (runs(kLevels[i])) return kLevels[i];
    return Level::Plain;
}

} // namespace

const char *name(Level level) {
    switch (level) {
    case Level::Plain:
        return "plain";
    case Level::Sse2:
        return "SSE2";
    case Level::Avx2:
        return "AVX2";
    case Level::Avx512:
        return "AVX-512";
    }
    return "?";
}

bool runs(Level level) {
#if defined(__x86_64__) && defined(__GNUC__)
    __builtin_cpu_init();
    switch (level) {
    case Level::Plain:
    case Level::Sse2:
        return true;
    case Level::Avx2:
        return __builtin_cpu_supports("avx2");
    case Level::Avx512:
        // The processor reports these separately: one with the first two but no VBMI gets Avx2.
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("avx512vbmi");
    }
    return false;
#else
    return level == Level::Plain;
#endif
}

Level in_use() {
    static const Level best = highest();
    // Relaxed suffices, as the pin publishes no other data.
    int p = pinned.load(std::memory_order_relaxed);
    return p == kUnpinned ? best : static_cast<Level>(p);
}

void pin(Level level) { pinned.store(static_cast<int>(level), std::memory_order_relaxed); }
void unpin() { pinned.store(kUnpinned, std::memory_order_relaxed); }

} // namespace dax::simd
