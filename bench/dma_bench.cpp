// How fast buffers come through the library, the transport and the virtual board's DMA
// engine in continuous mode, next to what memcpy of the same sizes achieves in the same run.
//
//   small buffers: 4 KiB through a ring of 8, buffers per second;
//   large buffers: 16 MiB, cycling through more memory than the last-level cache holds as
//   DMA'd frames would (cold), and through a ring of 2 that stays in cache (hot), as a ratio to
//   memcpy under the same conditions.
//
// Runs on the public API and the virtual board (selected here when QORSIM is not set); the
// small-buffer case gates the board's data source through the board's test controls so that
// the application keeps up and no buffer is lost, as a camera triggered by it would.
// --dax_cold_mib=N sets the memory the cold cases cycle through (default: twice the last-level
// cache, at least 256 MiB and at most 1.5 GiB).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cold_memory.h"
#include "libqor.h"
#include "sim/qorsim.h"

namespace {

constexpr int kSmall = 4096;
constexpr int kSmallRing = 8;
constexpr int kLarge = 16 << 20;

size_t cold_bytes = 0;
double memcpy_cold_rate = 0; // bytes per second, measured first
double memcpy_hot_rate = 0;

int large_ring(size_t bytes) { return static_cast<int>(std::max<size_t>(2, bytes / kLarge)); }

struct Closer {
    void operator()(QorDev *d) const { qor_close(d); }
};

// A channel streaming buffers of bufsize through a ring of numbufs in continuous mode.
std::unique_ptr<QorDev, Closer> start_stream(int bufsize, int numbufs) {
    std::unique_ptr<QorDev, Closer> dev(qor_open_quiet("dax", 0));
    if (!dev || qor_configure_ring_buffers(dev.get(), bufsize, numbufs, 0, nullptr) != 0)
        return nullptr;
    qor_set_rtimeout(dev.get(), 10000);
    qor_set_continuous(dev.get(), 1);
    qor_start_buffers(dev.get(), 1);
    return dev;
}

void stop_stream(QorDev *dev) {
    qor_set_continuous(dev, 0);
    qor_stop_buffers(dev);
}

// Waits for each buffer in turn; counts the buffers the board had already overwritten when the
// application got to them (their first word is the buffer number), and sets the bandwidth as a
// ratio to memcpy's.
void stream(benchmark::State &state, QorDev *dev, int bufsize, double memcpy_rate) {
    int64_t lapped = 0;
    auto began = std::chrono::steady_clock::now();
    for (auto _ : state) {
        unsigned char *p = qor_wait_for_buffers(dev, 1);
        uint32_t number;
        std::memcpy(&number, p, sizeof number);
        if (number != dev->donecount || dev->last_wait_ret != 0) ++lapped;
    }
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
    int64_t n = state.iterations();
    state.SetItemsProcessed(n);
    state.SetBytesProcessed(n * bufsize);
    state.counters["lapped"] = static_cast<double>(lapped);
    state.counters["vs_memcpy"] = static_cast<double>(n) * bufsize / took.count() / memcpy_rate;
}

// The source may run at most a ring minus one ahead of the application; the gate moves every
// few buffers, so the board always has some to fill while the application works.
void BM_SmallBuffersContinuous(benchmark::State &state) {
    constexpr uint32_t kGateStep = 4;
    qorsim::set_source_pacing("dax0", 0, {.frame_limit = kSmallRing - 1});
    auto dev = start_stream(kSmall, kSmallRing);
    if (!dev) return state.SkipWithError("cannot set up the ring");
    int64_t lapped = 0;
    for (auto _ : state) {
        unsigned char *p = qor_wait_for_buffers(dev.get(), 1);
        uint32_t number;
        std::memcpy(&number, p, sizeof number);
        if (number != dev->donecount || dev->last_wait_ret != 0) ++lapped;
        if (dev->donecount % kGateStep == 0)
            qorsim::set_source_pacing("dax0", 0, {.frame_limit = dev->donecount + kSmallRing - 1});
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * kSmall);
    state.counters["lapped"] = static_cast<double>(lapped);
    stop_stream(dev.get());
    qorsim::set_source_pacing("dax0", 0, {});
}

// The board on its own: buffers it completes per second while the application only polls.
void BM_SmallBuffersBoardRate(benchmark::State &state) {
    auto dev = start_stream(kSmall, kSmallRing);
    if (!dev) return state.SkipWithError("cannot set up the ring");
    uint32_t first = qor_done_count(dev.get());
    for (auto _ : state)
        benchmark::DoNotOptimize(qor_done_count(dev.get()));
    state.counters["buffers"] =
        benchmark::Counter(qor_done_count(dev.get()) - first, benchmark::Counter::kIsRate);
    stop_stream(dev.get());
}

// memcpy of 16 MiB between buffers of `bytes` of memory in all, in turn.
void copy_cycle(benchmark::State &state, size_t bytes, double *rate) {
    size_t pairs = std::max<size_t>(1, bytes / (2 * kLarge));
    std::vector<unsigned char *> src(pairs), dst(pairs);
    for (size_t i = 0; i < pairs; ++i) {
        src[i] = qor_alloc(kLarge);
        dst[i] = qor_alloc(kLarge);
        std::memset(src[i], static_cast<int>(i), kLarge);
    }
    size_t i = 0;
    auto began = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::memcpy(dst[i], src[i], kLarge);
        benchmark::DoNotOptimize(dst[i]);
        i = (i + 1) % pairs;
    }
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kLarge));
    *rate = static_cast<double>(state.iterations()) * kLarge / took.count();
    for (size_t k = 0; k < pairs; ++k) {
        qor_free(src[k]);
        qor_free(dst[k]);
    }
}

void BM_MemcpyLargeCold(benchmark::State &state) {
    copy_cycle(state, cold_bytes, &memcpy_cold_rate);
}
void BM_MemcpyLargeHot(benchmark::State &state) { copy_cycle(state, 2 * kLarge, &memcpy_hot_rate); }

void BM_LargeBuffersCold(benchmark::State &state) {
    auto dev = start_stream(kLarge, large_ring(cold_bytes));
    if (!dev) return state.SkipWithError("cannot set up the ring");
    stream(state, dev.get(), kLarge, memcpy_cold_rate);
    stop_stream(dev.get());
}

void BM_LargeBuffersHot(benchmark::State &state) {
    auto dev = start_stream(kLarge, 2);
    if (!dev) return state.SkipWithError("cannot set up the ring");
    stream(state, dev.get(), kLarge, memcpy_hot_rate);
    stop_stream(dev.get());
}

BENCHMARK(BM_SmallBuffersContinuous)->UseRealTime();
BENCHMARK(BM_SmallBuffersBoardRate)->UseRealTime();
BENCHMARK(BM_MemcpyLargeCold)->UseRealTime();
BENCHMARK(BM_LargeBuffersCold)->UseRealTime();
BENCHMARK(BM_MemcpyLargeHot)->UseRealTime();
BENCHMARK(BM_LargeBuffersHot)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    cold_bytes = take_cold_bytes(argc, argv);
    if (!std::getenv("QORSIM")) setenv("QORSIM", "1", 1);
    benchmark::AddCustomContext("cold_mib", std::to_string(cold_bytes >> 20));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
