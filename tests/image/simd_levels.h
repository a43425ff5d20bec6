// Running a check at every instruction-set level of the image routines' fast loops that this
// processor has, each pinned in turn, next to the plain loops it must match.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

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

// Calls check(level) for each fast level this processor runs. A level it lacks is not run, and
// says so on the test's output and in its recorded properties, never silently.
template <typename Check> void each_fast_level(Check check) {
    for (Level level : dax::simd::kLevels) {
        if (level == Level::Plain) continue;
        const char *name = dax::simd::name(level);
        if (!dax::simd::runs(level)) {
            std::printf("[ NOT RUN  ] %s loops: this processor lacks them\n", name);
            testing::Test::RecordProperty(std::string("not_run_") + name, "processor lacks it");
            continue;
        }
        SCOPED_TRACE(std::string(name) + " loops");
        check(level);
    }
}

} // namespace simdtest
