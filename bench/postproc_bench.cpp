// Post-processing routines on 2048 x 2048 images next to memcpy of the same bytes, in one run on
// one thread: every deinterleave, unpack and field-merge row of the method table, cold (cycling
// through more memory than the last-level cache holds, as DMA'd frames would) and hot (one
// frame), with the plain loops and with the fast loops of each instruction-set level this
// processor runs. Each iteration times the routine on one frame and memcpy of its output bytes
// on another frame as far from cache, so both see the same memory and the same load from
// whatever else runs on the machine; vs_memcpy is memcpy's time over the routine's. The Bayer
// rows are measured by the Bayer benchmark.
// --dax_cold_mib=N sets the memory the cold cases cycle through (default: twice the last-level
// cache, at least 256 MiB and at most 1.5 GiB).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "cold_memory.h"
#include "image/simd_level.h"
#include "libdax.h"

namespace {

using Clock = std::chrono::steady_clock;
using dax::simd::Level;

constexpr int kSide = 2048;
constexpr size_t kPixels = size_t{kSide} * kSide;

size_t cold_bytes = 0;

size_t bytes_of(int pixel_type) {
    return pixel_type == DAX_PIXEL_8 ? 1 : pixel_type == DAX_PIXEL_16 ? 2 : 3;
}

// One block of memory, filled once, that every case carves its frames from: a cold case as many
// input-and-output pairs as fit (at least two of the largest), a hot case one pair at the start.
// Frames start on pages, as DMA buffers and the library's own image buffers do.
constexpr size_t kPage = 4096;

size_t pool_bytes() { return std::max<size_t>(cold_bytes, 64u << 20); }
size_t pages(size_t bytes) { return (bytes + kPage - 1) / kPage * kPage; }

unsigned char *pool() {
    static std::unique_ptr<unsigned char[]> block(new unsigned char[pool_bytes() + kPage]);
    static unsigned char *start = [] {
        unsigned char *p = block.get() + kPage - reinterpret_cast<uintptr_t>(block.get()) % kPage;
        for (size_t k = 0; k < pool_bytes(); ++k)
            p[k] = static_cast<unsigned char>(k * 7 + k / 4093);
        return p;
    }();
    return start;
}

struct Frames {
    size_t in_span, out_span, count;
    unsigned char *in(size_t i) const { return pool() + i * (in_span + out_span); }
    unsigned char *out(size_t i) const { return in(i) + in_span; }
};

Frames frames(bool cold, size_t in_bytes, size_t out_bytes) {
    size_t in_span = pages(in_bytes), out_span = pages(out_bytes);
    return {in_span, out_span, cold ? pool_bytes() / (in_span + out_span) : 1};
}

void BM_Memcpy(benchmark::State &state, bool cold) {
    Frames f = frames(cold, kPixels * 2, kPixels * 2);
    size_t i = 0;
    for (auto _ : state) {
        std::memcpy(f.out(i), f.in(i), kPixels * 2);
        benchmark::DoNotOptimize(f.out(i));
        i = (i + 1) % f.count;
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kPixels * 2));
}

struct Case {
    int method, extdepth, depth;
};

// Runs the routine on frame i and memcpy on the frame half the ring away.
void BM_Method(benchmark::State &state, bool cold, Case c, Level level) {
    const DaxPostProc *row = dax_lookup_postproc(c.method, c.extdepth, c.depth);
    if (!row) return state.SkipWithError("no such row");
    DaxPostProc rec = *row;
    DaxInterleaveTap taps[4] = {};
    for (int t = 0; t < 4; ++t) {
        taps[t].startx = t;
        taps[t].dx = 4;
    }
    // Packed rows carry a quarter more bytes than pixels (10-bit groups); the input is at least
    // as large as the output, for the memcpy beside the routine.
    size_t raw_image = kPixels * bytes_of(rec.src_type);
    size_t out_bytes = kPixels * bytes_of(rec.dst_type);
    size_t in_bytes = std::max(raw_image + kPixels / 4, out_bytes);
    dax_set_postproc(&rec, c.depth, c.extdepth, kSide, static_cast<int>(raw_image / 2), 0, 0, 4,
                     taps);
    Frames f = frames(cold, in_bytes, out_bytes);
    dax::simd::pin(level);
    Clock::duration routine{}, copy{};
    size_t i = 0;
    for (auto _ : state) {
        size_t j = (i + f.count / 2) % f.count;
        auto began = Clock::now();
        rec.process(f.in(i), kSide, kSide, f.out(i), &rec);
        benchmark::DoNotOptimize(f.out(i));
        auto between = Clock::now();
        std::memcpy(f.out(j), f.in(j), out_bytes);
        benchmark::DoNotOptimize(f.out(j));
        routine += between - began;
        copy += Clock::now() - between;
        i = (i + 1) % f.count;
    }
    dax::simd::unpin();
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(out_bytes));
    if (routine.count() > 0)
        state.counters["vs_memcpy"] =
            std::chrono::duration<double>(copy) / std::chrono::duration<double>(routine);
}

const Case kCases[] = {
    {4, 8, 8},    {8, 16, 16}, {38, 16, 16}, {44, 16, 16}, {6, 8, 8},    {6, 16, 16},  {35, 8, 8},
    {84, 8, 8},   {37, 8, 8},  {37, 16, 16}, {58, 8, 8},   {58, 16, 16}, {53, 8, 8},   {45, 16, 16},
    {46, 16, 16}, {47, 8, 8},  {47, 16, 16}, {59, 24, 16}, {60, 24, 16}, {61, 8, 8},   {62, 8, 8},
    {63, 24, 24}, {74, 8, 8},  {76, 8, 8},   {85, 16, 16}, {86, 16, 16}, {88, 16, 16}, {87, 8, 8},
    {80, 16, 16}, {81, 8, 8},  {82, 16, 16}, {83, 8, 8},   {89, 8, 16},  {90, 8, 8},
};

// Each case with the plain loops and with each fast level this processor runs.
void register_all() {
    for (bool cold : {true, false}) {
        std::string temp = cold ? "Cold" : "Hot";
        benchmark::RegisterBenchmark(("Memcpy" + temp).c_str(), BM_Memcpy, cold)->UseRealTime();
        for (const Case &c : kCases)
            for (Level level : dax::simd::kLevels) {
                if (!dax::simd::runs(level)) continue;
                std::string name = "Method" + std::to_string(c.method) + "_" +
                                   std::to_string(c.extdepth) + "to" + std::to_string(c.depth) +
                                   temp + "/" + dax::simd::name(level);
                benchmark::RegisterBenchmark(name.c_str(), BM_Method, cold, c, level)
                    ->UseRealTime();
            }
    }
}

} // namespace

int main(int argc, char **argv) {
    cold_bytes = take_cold_bytes(argc, argv);
    benchmark::AddCustomContext("cold_mib", std::to_string(cold_bytes >> 20));
    pool(); // filled before any case is timed
    register_all();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
