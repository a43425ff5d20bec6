/*
 * Builds what an open channel runs on and lets the rest of the program reach it by board name and
 * channel number. The process-wide Registry constructs each ChannelRuntime: source_for picks where
 * its frames come from, and the DMA engine is built last, on top of that source. The Registry
 * holds only weak references, so whoever opened the channel decides how long it lives. The free
 * functions find the live runtimes and act on each in turn; several then poke the transfers so
 * that they look again. Pacing and image faults are also kept by key, for channels opened later.
 */
#include "channel_runtime.h"

#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "camera_interface.h"
#include "camera_settings.h"
#include "camera_state.h"
#include "counting_source.h"
#include "driver_trace.h"
#include "qorsim.h"
#include "register_file.h"
#include "timecode_unit.h"

namespace qorsim {
namespace {

// The end of each transfer interrupts the host, and the driver traces the interrupt.
constexpr uint32_t kEndOfDmaEvent = 1;

// The hooks keep references to the state and the events, so both must outlive the engine that
// calls them. ChannelRuntime declares events first and dma last, and members are destroyed in
// reverse order.
DmaHooks hooks_for(StateData &state, int channel, EventSource &events) {
    return {
        .write_register =
            [&state](uint32_t descriptor, uint32_t value) {
                // A descriptor that does not decode is reported as false before the lock is taken,
                // and nothing is written.
                auto where = decode_register(descriptor);
                if (!where) return false;
                UnitState::Lock lock(&state.header.lock);
                write_register(state, *where, value);
                return true;
            },
        .raise_event =
            [&state, channel, &events](uint32_t type) {
                // The trace comes before the raise, so a caller woken by the event cannot run
                // ahead of it. Other event types are raised untraced.
                if (type == kEndOfDmaEvent) trace_interrupt(state, channel, type);
                events.raise(type);
            },
    };
}

// A simulator channel with a cable sends every frame down it.
TimingGenerator::Emitted cable_sender(Unit &unit, int channel) {
    const CableEnd *end = unit.description().cable_out(channel);
    std::shared_ptr<CableStore> store =
        end ? CableStore::open(unit.state_dir(), end->name) : nullptr;
    // With no cable, or a store that cannot be opened, the generator gets no sender. Otherwise the
    // lambda's shared pointer keeps the store open as long as the generator holds it.
    if (!store) return nullptr;
    return [store](uint32_t, const std::vector<uint8_t> &frame) { store->send(frame); };
}

std::unique_ptr<DataSource> source_for(Unit &unit, StateData &state, int channel,
                                       ChannelRuntime &runtime) {
    if (is_cl_simulator(unit.description().devid))
        return std::make_unique<TimingGenerator>(
            [&unit, &state] { return read_generator_timing(unit, state); }, runtime.sink,
            cable_sender(unit, channel));
    // A cable whose store cannot be opened does not fail the channel: control falls through to the
    // described camera, then to the counting pattern.
    if (const CableEnd *end = unit.description().cable_in(channel))
        if (auto store = CableStore::open(unit.state_dir(), end->name))
            return std::make_unique<CableSource>(std::move(store));
    const CameraImageDescription *d =
        const_cast<UnitDescription &>(unit.description()).camera_image(channel);
    if (!d) return std::make_unique<CountingSource>();
    auto board = [&unit, &state, channel] {
        BoardView v;
        {
            // One lock spans all the register reads, so the view cannot mix values from before and
            // after another process's change. The block ends before the camera's settings are
            // read, because the setting store takes the unit's lock itself on each get.
            UnitState::Lock lock(&state.header.lock);
            v.interface = read_camera_interface(unit.description().devid, state);
            v.footer = timecode_footer_on(state);
            v.footer_time =
                channel_footer_time(unit.description(), state, channel).value_or(FooterTime{});
            v.timing = read_grabber_timing(state);
        }
        v.state = read_camera_state(*stored_settings(unit, channel));
        return v;
    };
    // This refers to the runtime's dma, which does not exist yet while the source is being made,
    // so the camera may call it only once the runtime is built. The flag is set first, so it
    // already stands when the overflow takes effect.
    auto overrun = [&runtime] {
        runtime.interface_overrun = true;
        runtime.dma.transfers().force_overflow();
    };
    auto camera = std::make_unique<VirtualCamera>(*d, board, overrun);
    camera->set_plugged(unit.connectors().plugged(channel));
    return camera;
}

using Key = std::pair<std::string, int>;

// The open channels by board and channel, and the pacing tests asked for.
class Registry {
  public:
    // The mutex is held from the lookup of pacing and faults until the runtime is listed. A setter
    // stores its value before it searches, so a channel opening meanwhile either reads the new
    // value here or is found by that search. Nothing the constructor runs may call back into the
    // registry, as the mutex is not recursive.
    std::shared_ptr<ChannelRuntime> open(Unit &unit, int channel, StateData &state) {
        std::lock_guard lock(mutex_);
        const std::string &board = unit.name();
        auto it = pacing_.find({board, channel});
        auto runtime = std::make_shared<ChannelRuntime>(
            unit, state, channel, it == pacing_.end() ? Pacing{} : it->second);
        auto faults = image_faults_.find({board, channel});
        if (runtime->camera && faults != image_faults_.end())
            runtime->camera->set_faults(faults->second);
        // Closed channels are dropped here, at the next open. One key may be listed several times,
        // once for each runtime open on that channel.
        std::erase_if(open_, [](const auto &e) { return e.second.expired(); });
        open_.emplace_back(Key{board, channel}, runtime);
        return runtime;
    }

    void set_pacing(const std::string &board, int channel, const Pacing &p) {
        std::lock_guard lock(mutex_);
        pacing_[{board, channel}] = p;
    }

    void set_image_faults(const std::string &board, int channel, const ImageFaults &f) {
        std::lock_guard lock(mutex_);
        image_faults_[{board, channel}] = f;
    }

    void clear_pacing() {
        std::lock_guard lock(mutex_);
        pacing_.clear();
        image_faults_.clear();
    }

    // An empty board name matches every board and a negative channel every channel. The result
    // holds strong references, so callers work without the mutex while no runtime can vanish under
    // them. If the opener lets go meanwhile, the caller's copy is the last and the runtime is
    // destroyed on the caller's thread.
    std::vector<std::shared_ptr<ChannelRuntime>> find(const std::string &board, int channel) {
        std::lock_guard lock(mutex_);
        std::vector<std::shared_ptr<ChannelRuntime>> found;
        for (const auto &[key, weak] : open_)
            if ((board.empty() || key.first == board) && (channel < 0 || key.second == channel))
                if (auto r = weak.lock()) found.push_back(std::move(r));
        return found;
    }

  private:
    std::mutex mutex_;
    std::map<Key, Pacing> pacing_;
    std::map<Key, ImageFaults> image_faults_;
    std::vector<std::pair<Key, std::weak_ptr<ChannelRuntime>>> open_;
};

Registry &registry() {
    static Registry r;
    return r;
}

} // namespace

// The engine starts its board thread at once, so the source is made before it.
ChannelRuntime::ChannelRuntime(Unit &unit, StateData &state, int channel, const Pacing &pacing)
    : source(source_for(unit, state, channel, *this)), input(state, *source),
      generator(dynamic_cast<TimingGenerator *>(source.get())),
      dma(hooks_for(state, channel, events), input,
          generator ? *generator : static_cast<DataSink &>(sink)) {
    camera = dynamic_cast<VirtualCamera *>(source.get());
    cable = dynamic_cast<CableSource *>(source.get());
    // The callback uses dma, so it is installed here in the body, when every member exists.
    if (cable) cable->watch([this] { dma.transfers().poke(); });
    dma.transfers().set_pacing(pacing);
}

ChannelRuntime::~ChannelRuntime() {
    // The cable's callback pokes dma, which is destroyed before the source that owns the cable, so
    // the callbacks must end before any member goes.
    if (cable) cable->stop();
}

// The events close last because the engine raises them through its hooks. The destructor stops the
// cable once more after this, so stop has to bear being called twice.
void ChannelRuntime::shutdown() {
    if (cable) cable->stop();
    dma.shutdown();
    events.shutdown();
}

std::shared_ptr<ChannelRuntime> open_channel_runtime(Unit &unit, StateData &state, int channel) {
    return registry().open(unit, channel, state);
}

void clear_source_pacing() {
    // The stored values go first, so a channel that opens during the loop already starts with the
    // defaults.
    registry().clear_pacing();
    for (auto &r : registry().find("", -1)) {
        r->dma.transfers().set_pacing(Pacing{});
        if (r->camera) r->camera->reset_faults();
        r->dma.transfers().poke();
    }
}

void camera_heard_trigger(const std::string &board, int channel,
                          CameraImageDescription::Trigger source) {
    for (auto &r : registry().find(board, channel)) {
        if (!r->camera) continue;
        // The trigger is recorded before the poke; the other way round, the transfers could look
        // too early and go on waiting.
        r->camera->trigger(source);
        r->dma.transfers().poke();
    }
}

void camera_plugged(const std::string &board, int channel, bool plugged) {
    for (auto &r : registry().find(board, channel)) {
        if (!r->camera) continue;
        r->camera->set_plugged(plugged);
        r->dma.transfers().poke();
    }
}

void trigger_camera(const std::string &board, int channel) {
    camera_heard_trigger(board, channel, CameraImageDescription::Trigger::External);
}

void set_image_faults(const std::string &board, int channel, const ImageFaults &faults) {
    registry().set_image_faults(board, channel, faults);
    for (auto &r : registry().find(board, channel)) {
        if (!r->camera) continue;
        r->camera->set_faults(faults);
        r->dma.transfers().poke();
    }
}

// Adds up the runtimes open now, so a closed channel counts 0 and reopening starts from a new
// camera's count.
uint32_t camera_frames(const std::string &board, int channel) {
    uint32_t n = 0;
    for (auto &r : registry().find(board, channel))
        if (r->camera) n += r->camera->frames_sent();
    return n;
}

uint32_t camera_triggers(const std::string &board, int channel) {
    uint32_t n = 0;
    for (auto &r : registry().find(board, channel))
        if (r->camera) n += r->camera->triggers_heard();
    return n;
}

std::optional<FrameTiming> last_frame_timing(const std::string &board, int channel) {
    std::optional<FrameTiming> last;
    // When several runtimes have a timing, the one opened last wins, even if another sent a frame
    // more recently.
    for (auto &r : registry().find(board, channel))
        if (r->camera && r->camera->last_timing()) last = r->camera->last_timing();
    return last;
}

void set_source_pacing(const std::string &board, int channel, const SourcePacing &pacing) {
    // The values are matched by position, so their order must follow the fields of Pacing.
    Pacing p{pacing.frame_interval_us, pacing.frame_limit, pacing.partial_bytes};
    registry().set_pacing(board, channel, p);
    for (auto &r : registry().find(board, channel))
        r->dma.transfers().set_pacing(p);
}

void raise_event(const std::string &board, int channel, int type) {
    for (auto &r : registry().find(board, channel))
        r->events.raise(static_cast<uint32_t>(type));
}

void force_timeout(const std::string &board, int channel) {
    for (auto &r : registry().find(board, channel))
        r->dma.waits().force_timeout();
}

void force_overrun(const std::string &board, int channel) {
    for (auto &r : registry().find(board, channel)) {
        r->interface_overrun = true;
        r->dma.transfers().force_overflow();
    }
}

BlockedWaiters blocked_waiters(const std::string &board, int channel) {
    BlockedWaiters n;
    for (auto &r : registry().find(board, channel)) {
        n.buffers += r->dma.waits().blocked_waiters();
        n.events += r->events.blocked_waiters();
    }
    return n;
}

std::vector<Emission> emissions(const std::string &board, int channel) {
    std::vector<Emission> all;
    // Emissions are grouped by runtime in opening order, not merged by time.
    for (auto &r : registry().find(board, channel)) {
        if (!r->generator) continue;
        auto mine = r->generator->emissions();
        all.insert(all.end(), mine.begin(), mine.end());
    }
    return all;
}

void generator_changed(const std::string &board) {
    for (auto &r : registry().find(board, -1))
        r->dma.transfers().poke();
}

std::vector<std::vector<uint8_t>> written_buffers(const std::string &board, int channel) {
    std::vector<std::vector<uint8_t>> all;
    for (auto &r : registry().find(board, channel)) {
        // Each runtime adds at most its newest 64 buffers, the number RecordingSink keeps.
        auto mine = r->sink.buffers();
        all.insert(all.end(), mine.begin(), mine.end());
    }
    return all;
}

} // namespace qorsim
