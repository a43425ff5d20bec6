// Post-processing routines on 2048 x 2048 images next to memcpy of the same bytes, in one run on
// one thread: every deinterleave, unpack and field-merge row of the method table, cold (cycling
// through more memory than the last-level cache holds, as DMA'd frames would) and hot (one
// frame). Each case reports vs_memcpy: its output bytes per second over memcpy's under the same
// conditions. The Bayer rows are measured by the Bayer benchmark.
// --dax_cold_mib=N sets the memory the cold cases cycle through (default: twice the last-level
// cache, at least 256 MiB and at most 1.5 GiB).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "cold_memory.h"
#include "libdax.h"

namespace {

constexpr int kSide = 2048;
constexpr size_t kPixels = size_t{kSide} * kSide;

size_t cold_bytes = 0;
double memcpy_rate[2] = {0, 0}; // bytes per second: hot, cold

size_t bytes_of(int pixel_type) {
    return pixel_type == DAX_PIXEL_8 ? 1 : pixel_type == DAX_PIXEL_16 ? 2 : 3;
}

struct Frames {
    std::vector<std::vector<unsigned char>> in, out;
    Frames(bool cold, size_t in_bytes, size_t out_bytes) {
        size_t n = cold ? std::max<size_t>(2, cold_bytes / (in_bytes + out_bytes)) : 1;
        for (size_t i = 0; i < n; ++i) {
            in.emplace_back(in_bytes);
            for (size_t k = 0; k < in_bytes; ++k)
                in.back()[k] = static_cast<unsigned char>(k * 7 + i);
            out.emplace_back(out_bytes, 0);
        }
    }
};

// Runs work(in, out) on each frame in turn; returns output bytes per second.
template <typename Work> double run(benchmark::State &state, Frames &f, size_t bytes, Work work) {
    size_t i = 0;
    auto began = std::chrono::steady_clock::now();
    for (auto _ : state) {
        work(f.in[i].data(), f.out[i].data());
        benchmark::DoNotOptimize(f.out[i].data());
        i = (i + 1) % f.in.size();
    }
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
    return static_cast<double>(state.iterations()) * static_cast<double>(bytes) / took.count();
}

void BM_Memcpy(benchmark::State &state, bool cold) {
    Frames f(cold, kPixels * 2, kPixels * 2);
    memcpy_rate[cold] = run(state, f, kPixels * 2, [](const unsigned char *in, unsigned char *out) {
        std::memcpy(out, in, kPixels * 2);
    });
}

struct Case {
    int method, extdepth, depth;
};

void BM_Method(benchmark::State &state, bool cold, Case c) {
    const DaxPostProc *row = dax_lookup_postproc(c.method, c.extdepth, c.depth);
    if (!row) return state.SkipWithError("no such row");
    DaxPostProc rec = *row;
    DaxInterleaveTap taps[4] = {};
    for (int t = 0; t < 4; ++t) {
        taps[t].startx = t;
        taps[t].dx = 4;
    }
    // Packed rows carry a quarter more bytes than pixels (10-bit groups).
    size_t raw_image = kPixels * bytes_of(rec.src_type);
    size_t in_bytes = raw_image + kPixels / 4;
    size_t out_bytes = kPixels * bytes_of(rec.dst_type);
    dax_set_postproc(&rec, c.depth, c.extdepth, kSide, static_cast<int>(raw_image / 2), 0, 0, 4,
                     taps);
    Frames f(cold, in_bytes, out_bytes);
    double rate = run(state, f, out_bytes, [&](unsigned char *in, unsigned char *out) {
        rec.process(in, kSide, kSide, out, &rec);
    });
    if (memcpy_rate[cold] > 0) state.counters["vs_memcpy"] = rate / memcpy_rate[cold];
}

const Case kCases[] = {
    {4, 8, 8},    {8, 16, 16}, {38, 16, 16}, {44, 16, 16}, {6, 8, 8},    {6, 16, 16},  {35, 8, 8},
    {84, 8, 8},   {37, 8, 8},  {37, 16, 16}, {58, 8, 8},   {58, 16, 16}, {53, 8, 8},   {45, 16, 16},
    {46, 16, 16}, {47, 8, 8},  {47, 16, 16}, {59, 24, 16}, {60, 24, 16}, {61, 8, 8},   {62, 8, 8},
    {63, 24, 24}, {74, 8, 8},  {76, 8, 8},   {85, 16, 16}, {86, 16, 16}, {88, 16, 16}, {87, 8, 8},
    {80, 16, 16}, {81, 8, 8},  {82, 16, 16}, {83, 8, 8},   {89, 8, 16},  {90, 8, 8},
};

void register_all() {
    for (bool cold : {true, false}) {
        std::string temp = cold ? "Cold" : "Hot";
        benchmark::RegisterBenchmark(("Memcpy" + temp).c_str(), BM_Memcpy, cold)->UseRealTime();
        for (const Case &c : kCases) {
            std::string name = "Method" + std::to_string(c.method) + "_" +
                               std::to_string(c.extdepth) + "to" + std::to_string(c.depth) + temp;
            benchmark::RegisterBenchmark(name.c_str(), BM_Method, cold, c)->UseRealTime();
        }
    }
}

} // namespace

int main(int argc, char **argv) {
    cold_bytes = take_cold_bytes(argc, argv);
    benchmark::AddCustomContext("cold_mib", std::to_string(cold_bytes >> 20));
    register_all();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
