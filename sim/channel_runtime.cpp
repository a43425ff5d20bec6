#include "channel_runtime.h"

#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "counting_source.h"
#include "qorsim.h"
#include "register_file.h"

namespace qorsim {
namespace {

DmaHooks hooks_for(StateData &state, EventSource &events) {
    return {
        .write_register =
            [&state](uint32_t descriptor, uint32_t value) {
                auto where = decode_register(descriptor);
                if (!where) return false;
                UnitState::Lock lock(&state.header.lock);
                write_register(state, *where, value);
                return true;
            },
        .raise_event = [&events](uint32_t type) { events.raise(type); },
    };
}

using Key = std::pair<std::string, int>;

// The open channels by board and channel, and the pacing tests asked for.
class Registry {
  public:
    std::shared_ptr<ChannelRuntime> open(const std::string &board, int channel, StateData &state) {
        std::lock_guard lock(mutex_);
        auto it = pacing_.find({board, channel});
        auto runtime =
            std::make_shared<ChannelRuntime>(state, it == pacing_.end() ? Pacing{} : it->second);
        std::erase_if(open_, [](const auto &e) { return e.second.expired(); });
        open_.emplace_back(Key{board, channel}, runtime);
        return runtime;
    }

    void set_pacing(const std::string &board, int channel, const Pacing &p) {
        std::lock_guard lock(mutex_);
        pacing_[{board, channel}] = p;
    }

    void clear_pacing() {
        std::lock_guard lock(mutex_);
        pacing_.clear();
    }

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
    std::vector<std::pair<Key, std::weak_ptr<ChannelRuntime>>> open_;
};

Registry &registry() {
    static Registry r;
    return r;
}

} // namespace

ChannelRuntime::ChannelRuntime(StateData &state, const Pacing &pacing)
    : source(std::make_unique<CountingSource>()), dma(hooks_for(state, events), *source, sink) {
    dma.transfers().set_pacing(pacing);
}

void ChannelRuntime::shutdown() {
    dma.shutdown();
    events.shutdown();
}

std::shared_ptr<ChannelRuntime> open_channel_runtime(Unit &unit, StateData &state, int channel) {
    return registry().open(unit.name(), channel, state);
}

void clear_source_pacing() {
    registry().clear_pacing();
    for (auto &r : registry().find("", -1))
        r->dma.transfers().set_pacing(Pacing{});
}

void set_source_pacing(const std::string &board, int channel, const SourcePacing &pacing) {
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
    for (auto &r : registry().find(board, channel))
        r->dma.transfers().force_overflow();
}

BlockedWaiters blocked_waiters(const std::string &board, int channel) {
    BlockedWaiters n;
    for (auto &r : registry().find(board, channel)) {
        n.buffers += r->dma.waits().blocked_waiters();
        n.events += r->events.blocked_waiters();
    }
    return n;
}

std::vector<std::vector<uint8_t>> written_buffers(const std::string &board, int channel) {
    std::vector<std::vector<uint8_t>> all;
    for (auto &r : registry().find(board, channel)) {
        auto mine = r->sink.buffers();
        all.insert(all.end(), mine.begin(), mine.end());
    }
    return all;
}

} // namespace qorsim
