// A virtual Camera Link cable: the frames a simulator channel sends become the camera of a
// grabber channel. The frames pass through a store in a file under QORSIM_DIR, mapped shared,
// so the two ends may live in different processes (dax play in one, dax take in another), as
// the boards' state does. The store keeps the last kSlots frames; a grabber that falls further
// behind loses the frames in between, as it would lose a free-running camera's frames.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "data_source.h"

namespace qorsim {

class CableStore {
  public:
    static constexpr uint32_t kSlots = 8;
    // Frames longer than a slot arrive cut to it.
    static constexpr size_t kSlotBytes = size_t{8} << 20;

    // The store of the cable `name` in dir, mapped; null when the file cannot be made.
    static std::shared_ptr<CableStore> open(const std::string &dir, const std::string &name);
    ~CableStore();
    CableStore(const CableStore &) = delete;
    CableStore &operator=(const CableStore &) = delete;

    // The simulator's end: frame after frame, numbered from 1 since the store was made.
    void send(const std::vector<uint8_t> &frame);
    // Frames sent so far.
    uint64_t sent() const;
    // Frame n, if the store still holds it whole; empty when it was overwritten meanwhile.
    bool copy(uint64_t n, std::vector<uint8_t> *out) const;

  private:
    struct Layout;
    CableStore(Layout *map, size_t bytes) : map_(map), bytes_(bytes) {}
    Layout *map_;
    size_t bytes_;
};

// The grabber's end of a cable: a data source whose frames are the ones the simulator sent
// after the channel opened, in order. A watcher thread notices frames sent by another process
// and calls `arrived`, so that a waiting transfer looks again.
class CableSource final : public DataSource {
  public:
    explicit CableSource(std::shared_ptr<CableStore> store);
    ~CableSource() override;
    // Starts watching; arrived is called on the watcher thread.
    void watch(std::function<void()> arrived);
    // Stops the watcher before what it calls goes away.
    void stop();

    void fill(uint32_t number, size_t offset, uint8_t *dst, size_t size) override;
    uint32_t line_width(size_t frame_bytes) const override;
    bool frame_ready() const override;

  private:
    std::shared_ptr<CableStore> store_;
    uint64_t taken_; // the last frame number taken
    std::vector<uint8_t> frame_;
    std::atomic<bool> stopping_ = false;
    std::thread watcher_;
};

} // namespace qorsim
