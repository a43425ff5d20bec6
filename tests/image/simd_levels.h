// Running a check at every instruction-set level of the image routines' fast loops that this
// processor has, each pinned in turn, next to the plain loops it must match.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "image/simd_level.h"

namespace simdtest {

using dax::simd::Level;

// Pins a level for the life of the object.
class Pinned {
  public:
    explicit Pinned(Level level) { dax::simd::pin(level); }
    ~Pinned() { dax::simd::unpin(); }
    Pinned(const Pinned &) = delete;
    Pinned &operator=(const Pinned &) = delete;
};

// The fast levels this processor runs. A level it lacks is not run, and says so on the test's
// output and in its recorded properties, never silently.
inline std::vector<Level> fast_levels_here() {
    std::vector<Level> levels;
    for (Level level : dax::simd::kLevels) {
        if (level == Level::Plain) continue;
        if (dax::simd::runs(level)) {
            levels.push_back(level);
            continue;
        }
        const char *name = dax::simd::name(level);
        std::printf("[ NOT RUN  ] %s loops: this processor lacks them\n", name);
        testing::Test::RecordProperty(std::string("not_run_") + name, "processor lacks it");
    }
    return levels;
}

// Calls check(level) for each fast level this processor runs.
template <typename Check> void each_fast_level(Check check) {
    for (Level level : fast_levels_here()) {
        SCOPED_TRACE(std::string(dax::simd::name(level)) + " loops");
        check(level);
    }
}

} // namespace simdtest
