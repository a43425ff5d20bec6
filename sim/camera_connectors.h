// What joins a board to the cameras on its connectors besides the video: whether a camera is
// plugged into each channel's connector, and the level of each channel's trigger input. Tests
// change both from any thread; the image side and the interface's counters read them.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <utility>

namespace qorsim {

class CameraConnectors {
  public:
    bool plugged(int channel) const {
        std::lock_guard lock(mutex_);
        return !unplugged_.contains(channel);
    }
    void set_plugged(int channel, bool on) {
        std::lock_guard lock(mutex_);
        if (on)
            unplugged_.erase(channel);
        else
            unplugged_.insert(channel);
    }
    // Drives the trigger input to `high`; true when that is its active edge (the rising one,
    // or the falling one for an input the interface takes as active low). Inputs start low.
    bool drive_trigger_input(int channel, bool high, bool active_low) {
        std::lock_guard lock(mutex_);
        bool was = inputs_high_.contains(channel);
        if (high)
            inputs_high_.insert(channel);
        else
            inputs_high_.erase(channel);
        return was != high && high != active_low;
    }

    // Start-exposure commands written under the unit's lock, delivered to the camera after.
    void add_expose_pulse(int channel) {
        std::lock_guard lock(mutex_);
        ++pulses_[channel];
    }
    uint32_t take_expose_pulses(int channel) {
        std::lock_guard lock(mutex_);
        return std::exchange(pulses_[channel], 0);
    }

  private:
    mutable std::mutex mutex_;
    std::set<int> unplugged_;
    std::set<int> inputs_high_;
    std::map<int, uint32_t> pulses_;
};

} // namespace qorsim
