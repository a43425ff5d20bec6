// The Camera Link simulator's timing generator: the far side of a simulator channel's output
// transfers. It sends each output buffer as one frame on the Camera Link cable, at the rate its
// counters and pixel clock give (a frame lasts (HCNTMAX + 1) x (VCNTMAX + 1) pixel clocks),
// only while DAX_CFG lets it run and a clock is present, and keeps a log of what it sent.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "counting_source.h"
#include "data_source.h"
#include "qorsim.h"

namespace qorsim {

class Unit;
struct StateData;

// The simulator boards: the PCI board clocked by its synthesizer, the PCIe board by its Si570.
constexpr uint32_t kPciSimulatorId = 74;
constexpr uint32_t kPcieSimulatorId = 155;
inline bool is_cl_simulator(uint32_t devid) {
    return devid == kPciSimulatorId || devid == kPcieSimulatorId;
}

// What the generator's registers and clock say now.
struct GeneratorTiming {
    bool running = false;
    double pixel_clock_hz = 0;
    uint32_t hcntmax = 0, vactv = 0, vcntmax = 0;
    // Microseconds per frame; nothing while stopped or unclocked.
    std::optional<double> frame_us() const;
};
// Reads them under the unit's lock.
GeneratorTiming read_generator_timing(Unit &unit, StateData &state);

// The PCI simulator's pixel clock from the synthesizer word it was loaded with: n x 0.5 MHz / d.
double pll_pixel_clock_hz(uint32_t word);

class TimingGenerator final : public DataSource, public DataSink {
  public:
    // timing() is asked with the engine's lock held; emitted() gets each whole frame sent, on
    // the board thread.
    using Emitted = std::function<void(uint32_t number, const std::vector<uint8_t> &frame)>;
    TimingGenerator(std::function<GeneratorTiming()> timing, RecordingSink &kept, Emitted emitted);

    // A simulator has no input: its input transfers read zeros.
    void fill(uint32_t number, size_t offset, uint8_t *dst, size_t size) override;
    uint32_t line_width(size_t frame_bytes) const override;
    size_t frame_bytes(size_t buffer_bytes) override;
    bool frame_ready() const override;
    uint32_t frame_interval_us() const override;

    void take(uint32_t number, size_t offset, const uint8_t *data, size_t size) override;

    std::vector<Emission> emissions() const;

  private:
    using Clock = std::chrono::steady_clock;
    std::function<GeneratorTiming()> timing_;
    RecordingSink &kept_;
    Emitted emitted_;
    Clock::time_point opened_ = Clock::now();
    size_t expected_ = 0; // bytes of the frame being sent
    std::vector<uint8_t> frame_;
    mutable std::mutex mutex_;
    std::vector<Emission> log_;
};

} // namespace qorsim
