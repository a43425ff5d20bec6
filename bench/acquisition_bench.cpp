// How fast images come through the camera layer from the virtual camera, next to what the same
// run measures for memcpy and for the board layer's raw ring:
//
//   1 MiB and 16 MiB frames through dax_start_images / dax_wait_image, the ring cycling through
//   more memory than the last-level cache holds, as a ratio to memcpy of one frame between
//   buffers as cold (vs_memcpy);
//   4 KiB frames through the camera layer and through qor_start_buffers /
//   qor_wait_for_buffers on the same camera (vs_raw_ring: the camera layer's rate over the raw
//   ring's);
//   the peak memory of `dax take` with a ring of 1 MiB frames, as its resident high-water mark
//   next to the ring's size.
//
// Each case has a board of its own in a description the benchmark writes: a Camera Link
// grabber whose camera's sensor is the frame, triggered by each transfer and as fast as memory
// allows. --dax_cold_mib=N sets the memory the cold cases cycle through (default: twice the
// last-level cache, at least 256 MiB and at most 1.5 GiB).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cold_memory.h"
#include "libdax.h"

namespace {

constexpr int kSmallSide = 64;    // 4 KiB frames
constexpr int kMediumSide = 1024; // 1 MiB
constexpr int kLargeSide = 4096;  // 16 MiB
constexpr int kSmallRing = 8;
constexpr int kTakeRing = 4;
constexpr int kTakeFrames = 200;

size_t cold_bytes = 0;
std::map<int, double> memcpy_rate; // bytes per second by frame size, measured first
double raw_small_rate = 0;         // frames per second of the raw ring
std::string work_dir;

// Unit 0 has the 16 MiB camera, unit 1 the 1 MiB one, unit 2 the 4 KiB one.
int unit_for(int side) { return side == kLargeSide ? 0 : side == kMediumSide ? 1 : 2; }

std::string write_boards() {
    std::string path = work_dir + "/boards.txt";
    std::ofstream out(path);
    for (int side : {kLargeSide, kMediumSide, kSmallSide})
        out << "board: dax\ndevice_id: 52\ncamera_image: 0 " << side << " " << side << "\n";
    return path;
}

struct ChannelCloser {
    void operator()(DaxDev *d) const { dax_close(d); }
};
using Channel = std::unique_ptr<DaxDev, ChannelCloser>;

// A channel told the camera's whole sensor at 8 bits, with no ring yet.
Channel camera_channel(int side) {
    Channel ch(dax_open_channel("dax", unit_for(side), 0));
    if (!ch) return nullptr;
    Dependent &dd = *ch->dd_p;
    dd.htaps = dd.vtaps = 1;
    dd.cam_width = dd.cam_height = side;
    dd.extdepth = 8;
    dd.continuous = 1;
    dax_set_depth(ch.get(), 8);
    dax_setsize(ch.get(), side, side);
    dax_set_timeout(ch.get(), 10000);
    return ch;
}

int frame_bytes(int side) { return side * side; }

int cold_ring(int side) {
    return static_cast<int>(
        std::max<size_t>(2, cold_bytes / static_cast<size_t>(frame_bytes(side))));
}

// memcpy of one frame between buffers of cold_bytes of memory in all, in turn.
void BM_MemcpyFrameCold(benchmark::State &state) {
    int side = static_cast<int>(state.range(0));
    size_t bytes = static_cast<size_t>(frame_bytes(side));
    size_t pairs = std::max<size_t>(1, cold_bytes / (2 * bytes));
    std::vector<std::vector<unsigned char>> src(pairs, std::vector<unsigned char>(bytes, 1));
    std::vector<std::vector<unsigned char>> dst(pairs, std::vector<unsigned char>(bytes, 2));
    size_t i = 0;
    auto began = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::memcpy(dst[i].data(), src[i].data(), bytes);
        benchmark::DoNotOptimize(dst[i].data());
        i = (i + 1) % pairs;
    }
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
    memcpy_rate[side] = static_cast<double>(state.iterations()) * bytes / took.count();
}

// Frames the camera layer returns per second while the board fills the ring back to back.
double stream(benchmark::State &state, DaxDev *dev, int bytes) {
    dax_start_images(dev, 1);
    auto began = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(dax_wait_image(dev));
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
    dax_stop_continuous(dev);
    qor_stop_buffers(dev);
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
    return static_cast<double>(state.iterations()) / took.count();
}

void BM_CameraFramesCold(benchmark::State &state) {
    int side = static_cast<int>(state.range(0));
    Channel ch = camera_channel(side);
    if (!ch || dax_multibuf(ch.get(), cold_ring(side)) != 0)
        return state.SkipWithError("cannot set up the channel");
    double fps = stream(state, ch.get(), frame_bytes(side));
    state.counters["vs_memcpy"] = fps * frame_bytes(side) / memcpy_rate[side];
}

// The board layer alone on the same camera: the ring, continuous mode and the waits.
void BM_RawRingSmallFrames(benchmark::State &state) {
    Channel ch = camera_channel(kSmallSide);
    if (!ch ||
        qor_configure_ring_buffers(ch.get(), frame_bytes(kSmallSide), kSmallRing, 0, nullptr) != 0)
        return state.SkipWithError("cannot set up the channel");
    qor_set_continuous(ch.get(), 1);
    qor_start_buffers(ch.get(), 1);
    auto began = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(qor_wait_for_buffers(ch.get(), 1));
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
    qor_set_continuous(ch.get(), 0);
    qor_stop_buffers(ch.get());
    state.SetItemsProcessed(state.iterations());
    raw_small_rate = static_cast<double>(state.iterations()) / took.count();
}

void BM_CameraSmallFrames(benchmark::State &state) {
    Channel ch = camera_channel(kSmallSide);
    if (!ch || dax_multibuf(ch.get(), kSmallRing) != 0)
        return state.SkipWithError("cannot set up the channel");
    double fps = stream(state, ch.get(), frame_bytes(kSmallSide));
    state.counters["vs_raw_ring"] = fps / raw_small_rate;
}

// Runs `dax take` on the 1 MiB camera and reads its resident high-water mark.
void BM_TakePeakMemory(benchmark::State &state) {
    std::string config = work_dir + "/medium.cfg";
    std::ofstream(config) << "width: " << kMediumSide << "\nheight: " << kMediumSide
                          << "\ndepth: 8\nextdepth: 8\n";
    std::string frames = std::to_string(kTakeFrames), ring = std::to_string(kTakeRing);
    long peak_kib = 0;
    for (auto _ : state) {
        pid_t pid = fork();
        if (pid == 0) {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execl(DAX_TOOL, DAX_TOOL, "take", "-c", config.c_str(), "-n", frames.c_str(), "-b",
                  ring.c_str(), "dax1", static_cast<char *>(nullptr));
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return state.SkipWithError("dax take failed");
        peak_kib = std::max(peak_kib, usage.ru_maxrss);
    }
    double ring_mib = kTakeRing * frame_bytes(kMediumSide) / 1048576.0;
    state.counters["peak_mib"] = peak_kib / 1024.0;
    state.counters["ring_mib"] = ring_mib;
    state.counters["beyond_ring_mib"] = peak_kib / 1024.0 - ring_mib;
}

BENCHMARK(BM_MemcpyFrameCold)->Arg(kMediumSide)->Arg(kLargeSide)->UseRealTime();
BENCHMARK(BM_CameraFramesCold)->Arg(kMediumSide)->Arg(kLargeSide)->UseRealTime();
BENCHMARK(BM_RawRingSmallFrames)->UseRealTime();
BENCHMARK(BM_CameraSmallFrames)->UseRealTime();
BENCHMARK(BM_TakePeakMemory)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    cold_bytes = take_cold_bytes(argc, argv);
    char dir[] = "/tmp/dax_acquisition_bench.XXXXXX";
    if (!mkdtemp(dir)) return 1;
    work_dir = dir;
    setenv("QORSIM", write_boards().c_str(), 1);
    setenv("QORSIM_DIR", (work_dir + "/state").c_str(), 1);
    benchmark::AddCustomContext("cold_mib", std::to_string(cold_bytes >> 20));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::system(("rm -rf " + work_dir).c_str());
    return 0;
}
