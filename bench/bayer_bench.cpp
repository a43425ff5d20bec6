// Bayer conversion of 2048 x 2048 mosaics next to OpenCV's bilinear conversion and memcpy of the
// mosaic, measured side by side in one run on one thread:
//
//   8-bit mosaics with identity tables and with a gamma table in force, against OpenCV's 8-bit
//   bilinear conversion; 16-bit mosaics at depth 12, against OpenCV's 16-bit conversion;
//   each cold (cycling through more memory than the last-level cache holds, as DMA'd frames
//   would) and hot (one frame, in cache).
//
// Each of the library's cases reports vs_opencv, OpenCV's time for the same case divided by
// the library's: above 1 is faster. OpenCV is a peer to measure against, linked here only.
// --dax_cold_mib=N sets the memory the cold cases cycle through (default: twice the last-level
// cache, at least 256 MiB and at most 1.5 GiB).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <opencv2/imgproc.hpp>
#include <random>
#include <string>
#include <vector>

#include "cold_memory.h"
#include "libdax.h"

namespace {

constexpr int kSide = 2048;
constexpr size_t kPixels = size_t{kSide} * kSide;

size_t cold_bytes = 0;
// Seconds per frame of OpenCV's conversions, by case name, measured before the library's.
std::map<std::string, double> opencv_seconds;

// Frames of mosaic and of output, enough of them to fill `bytes` when cold, one when hot.
template <typename Sample> struct Frames {
    std::vector<std::vector<Sample>> in;
    std::vector<std::vector<unsigned char>> out;
    Frames(bool cold, int max_sample) {
        size_t per_frame = kPixels * (sizeof(Sample) + 3);
        size_t n = cold ? std::max<size_t>(2, cold_bytes / per_frame) : 1;
        std::mt19937 gen(7);
        std::uniform_int_distribution<int> sample(0, max_sample);
        in.resize(n);
        out.resize(n);
        for (size_t i = 0; i < n; ++i) {
            in[i].resize(kPixels);
            for (Sample &v : in[i])
                v = static_cast<Sample>(sample(gen));
            out[i].assign(kPixels * 3, 0);
        }
    }
};

// Runs convert(in, out) on each frame in turn and returns seconds per frame.
template <typename Sample, typename Convert>
double run(benchmark::State &state, Frames<Sample> &f, Convert convert) {
    size_t i = 0;
    auto began = std::chrono::steady_clock::now();
    for (auto _ : state) {
        convert(f.in[i].data(), f.out[i].data());
        benchmark::DoNotOptimize(f.out[i].data());
        i = (i + 1) % f.in.size();
    }
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kPixels));
    return took.count() / static_cast<double>(std::max<int64_t>(1, state.iterations()));
}

void BM_Memcpy(benchmark::State &state, bool cold) {
    Frames<unsigned char> f(cold, 255);
    run(state, f,
        [](const unsigned char *in, unsigned char *out) { std::memcpy(out, in, kPixels); });
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kPixels));
}

void BM_OpenCv8(benchmark::State &state, bool cold) {
    cv::setNumThreads(1);
    Frames<unsigned char> f(cold, 255);
    opencv_seconds[cold ? "8 cold" : "8 hot"] =
        run(state, f, [](const unsigned char *in, unsigned char *out) {
            cv::Mat src(kSide, kSide, CV_8UC1, const_cast<unsigned char *>(in));
            cv::Mat dst(kSide, kSide, CV_8UC3, out);
            cv::cvtColor(src, dst, cv::COLOR_BayerBG2BGR);
        });
}

void BM_OpenCv16(benchmark::State &state, bool cold) {
    cv::setNumThreads(1);
    Frames<unsigned short> f(cold, 4095);
    std::vector<unsigned short> dst16(kPixels * 3);
    opencv_seconds[cold ? "16 cold" : "16 hot"] =
        run(state, f, [&](const unsigned short *in, unsigned char *) {
            cv::Mat src(kSide, kSide, CV_16UC1, const_cast<unsigned short *>(in));
            cv::Mat dst(kSide, kSide, CV_16UC3, dst16.data());
            cv::cvtColor(src, dst, cv::COLOR_BayerBG2BGR);
        });
}

void report(benchmark::State &state, const std::string &peer, double seconds) {
    auto it = opencv_seconds.find(peer);
    if (it != opencv_seconds.end() && seconds > 0)
        state.counters["vs_opencv"] = it->second / seconds;
}

double unit[3] = {1.0, 1.0, 1.0};

void BM_Dax8(benchmark::State &state, bool cold, double gamma) {
    set_bayer_parameters(8, unit, 0, 0, 0, gamma);
    Frames<unsigned char> f(cold, 255);
    double s = run(state, f, [](const unsigned char *in, unsigned char *out) {
        convert_bayer_image_8_BGR(in, kSide, kSide, kSide, out, 0);
    });
    report(state, cold ? "8 cold" : "8 hot", s);
}

void BM_Dax16(benchmark::State &state, bool cold) {
    set_bayer_parameters(12, unit, 0, 0, 0, 1.0);
    Frames<unsigned short> f(cold, 4095);
    double s = run(state, f, [](const unsigned short *in, unsigned char *out) {
        convert_bayer_image_16_BGR(in, kSide, kSide, kSide, out, 0, 12);
    });
    report(state, cold ? "16 cold" : "16 hot", s);
}

void register_all() {
    for (bool cold : {true, false}) {
        std::string temp = cold ? "Cold" : "Hot";
        benchmark::RegisterBenchmark(("Memcpy" + temp).c_str(), BM_Memcpy, cold)->UseRealTime();
        benchmark::RegisterBenchmark(("OpenCv8" + temp).c_str(), BM_OpenCv8, cold)->UseRealTime();
        benchmark::RegisterBenchmark(("Bayer8Identity" + temp).c_str(), BM_Dax8, cold, 1.0)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("Bayer8Gamma" + temp).c_str(), BM_Dax8, cold, 2.2)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("OpenCv16" + temp).c_str(), BM_OpenCv16, cold)->UseRealTime();
        benchmark::RegisterBenchmark(("Bayer16Depth12" + temp).c_str(), BM_Dax16, cold)
            ->UseRealTime();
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
