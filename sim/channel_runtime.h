// What a channel holds while it is open and only then: its DMA engine and its events. Nothing
// of it outlives the process or is shared with other openers of the channel.
#pragma once

#include <atomic>
#include <memory>

#include "board_set.h"
#include "cable.h"
#include "counting_source.h"
#include "dma_engine.h"
#include "event_source.h"
#include "sampler_stream.h"
#include "timing_generator.h"
#include "virtual_camera.h"

namespace qorsim {

class ChannelRuntime {
  public:
    ChannelRuntime(Unit &unit, StateData &state, int channel, const Pacing &pacing);
    ~ChannelRuntime();
    EventSource events;
    // The far side of the channel's transfers: the timing generator on a Camera Link simulator
    // (then also `generator`, which takes the output transfers too and sends them down the
    // channel's cable, if it has one), the frames of the cable arriving at a grabber's channel
    // (then also `cable`), the camera's image side when the description gives the channel one
    // (then also `camera`), else a counting pattern.
    std::unique_ptr<DataSource> source;
    VirtualCamera *camera = nullptr;
    // What the transfers take: `source`, or the line sampler's words while the board runs
    // the sampler firmware.
    PersonalitySource input;
    TimingGenerator *generator = nullptr;
    CableSource *cable = nullptr; // a grabber channel a cable arrives at
    RecordingSink sink;
    // The interface FIFO overflowed since the interface was last reset (DAX_STAT's overrun).
    std::atomic<bool> interface_overrun = false;
    DmaEngine dma;
    // Stops the transfers and releases every blocked caller; the channel is closing.
    void shutdown();
};

// Makes the runtime of a channel that opens, with the pacing tests set for it; the test
// controls of qorsim.h reach it while it lives.
std::shared_ptr<ChannelRuntime> open_channel_runtime(Unit &unit, StateData &state, int channel);

// Back to full speed and the described image faults on every channel: part of clearing the
// injected faults.
void clear_source_pacing();

// The camera image side of a channel heard a trigger of this kind.
void camera_heard_trigger(const std::string &board, int channel,
                          CameraImageDescription::Trigger source);

// A simulator's run control or clock changed: its channels' transfers look again whether a
// frame can go out.
void generator_changed(const std::string &board);

// The camera on the channel was plugged in or unplugged.
void camera_plugged(const std::string &board, int channel, bool plugged);

} // namespace qorsim
