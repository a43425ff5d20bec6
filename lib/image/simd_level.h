// Which instruction set the image routines' fast loops use. Each fast loop is compiled for its
// instructions only inside its own functions and chosen at run time by what the processor
// reports, so the library runs on any x86-64 (and on other processors with the plain loops).
// Tests pin each level in turn to compare its loops, bit for bit, with the plain ones.
#pragma once

namespace dax::simd {

// Plain: the straightforward loops, the reference every other level must match to the bit.
// Sse2: 16-byte vectors, on every x86-64. Avx2: 32-byte vectors. Avx512: 64-byte vectors with
// the foundation, byte-and-word and byte-permute instructions.
enum class Level { Plain, Sse2, Avx2, Avx512 };
constexpr Level kLevels[] = {Level::Plain, Level::Sse2, Level::Avx2, Level::Avx512};

const char *name(Level level);
// Whether this processor runs code built for `level`.
bool runs(Level level);
// The level routines use: the highest this processor runs, unless a test pinned another.
Level in_use();
// Pinning is for tests, between calls; a level this processor lacks must not be pinned.
void pin(Level level);
void unpin();

} // namespace dax::simd
