/*
 * Carries frames from a sender to a grabber through a ring of slots in a shared mapped file.
 * send() fills a slot and then publishes its number, and copy() accepts a slot only if it carries
 * the wanted number. CableSource remembers the last frame taken, fetches the next one when a
 * transfer starts at offset 0, and serves the later pieces from its own copy, while a thread polls
 * the count to announce arrivals.
 */
#include "cable.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace qorsim {
namespace {

// A layout change that keeps the file's size needs a new value here, since open() resets a store
// only on a different size or magic.
constexpr char kMagic[8] = {'Q', 'O', 'R', 'C', 'A', 'B', 'L', '1'};
constexpr uint32_t kLineWidth = 1024;
// How often the watcher looks for frames another process sent.
constexpr auto kWatchPeriod = std::chrono::milliseconds(1);

} // namespace

// A slot's number is 0 while the simulator writes it, then the frame's number: a reader that
// sees the same number before and after copying has a whole frame.
struct CableStore::Layout {
    char magic[8];
    std::atomic<uint64_t> sent;
    struct Slot {
        std::atomic<uint64_t> number;
        uint64_t bytes;
    } slots[kSlots];
    alignas(4096) uint8_t data[kSlots][kSlotBytes];
};

std::shared_ptr<CableStore> CableStore::open(const std::string &dir, const std::string &name) {
    std::string path = dir + "/cable-" + name;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    size_t bytes = sizeof(Layout);
    bool fresh = false;
    off_t size = ::lseek(fd, 0, SEEK_END);
    if (size != static_cast<off_t>(bytes)) {
        // Cutting the file to nothing before extending it makes every byte read as zero, so
        // nothing of the old contents survives.
        fresh = ::ftruncate(fd, 0) == 0 && ::ftruncate(fd, static_cast<off_t>(bytes)) == 0;
        if (!fresh) {
            ::close(fd);
            return nullptr;
        }
    }
    void *p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (p == MAP_FAILED) return nullptr;
    auto *map = static_cast<Layout *>(p);
    if (fresh || std::memcmp(map->magic, kMagic, sizeof kMagic) != 0) {
        map->sent.store(0);
        for (auto &s : map->slots)
            s.number.store(0);
        std::memcpy(map->magic, kMagic, sizeof kMagic);
    }
    return std::shared_ptr<CableStore>(new CableStore(map, bytes));
}

CableStore::~CableStore() { ::munmap(map_, bytes_); }

void CableStore::send(const std::vector<uint8_t> &frame) {
    // Needs one sender at a time: the count is read here and stored at the end, so two senders
    // could pick the same number.
    uint64_t n = map_->sent.load(std::memory_order_acquire) + 1;
    // Frame 1 goes to slot 0 and frame 8 to slot 7; frame 9 overwrites frame 1.
    Layout::Slot &slot = map_->slots[(n - 1) % kSlots];
    size_t bytes = std::min(frame.size(), kSlotBytes);
    slot.number.store(0, std::memory_order_release);
    std::memcpy(map_->data[(n - 1) % kSlots], frame.data(), bytes);
    slot.bytes = bytes;
    slot.number.store(n, std::memory_order_release);
    map_->sent.store(n, std::memory_order_release);
}

uint64_t CableStore::sent() const { return map_->sent.load(std::memory_order_acquire); }

bool CableStore::copy(uint64_t n, std::vector<uint8_t> *out) const {
    const Layout::Slot &slot = map_->slots[(n - 1) % kSlots];
    if (slot.number.load(std::memory_order_acquire) != n) return false;
    size_t bytes = std::min<size_t>(slot.bytes, kSlotBytes);
    const uint8_t *data = map_->data[(n - 1) % kSlots];
    out->assign(data, data + bytes);
    return slot.number.load(std::memory_order_acquire) == n;
}

// Starting at the current count skips the frames sent before this source existed.
CableSource::CableSource(std::shared_ptr<CableStore> store)
    : store_(std::move(store)), taken_(store_->sent()) {}

CableSource::~CableSource() { stop(); }

void CableSource::watch(std::function<void()> arrived) {
    watcher_ = std::thread([this, arrived = std::move(arrived)] {
        uint64_t seen = store_->sent();
        while (!stopping_) {
            std::this_thread::sleep_for(kWatchPeriod);
            uint64_t now = store_->sent();
            // Several frames within one period give a single call, so the callback must not count
            // frames by its calls.
            if (now != seen) arrived();
            seen = now;
        }
    });
}

// Must not be called from the arrived callback, which runs on the thread joined here. A second
// call does nothing more.
void CableSource::stop() {
    stopping_ = true;
    if (watcher_.joinable()) watcher_.join();
}

bool CableSource::frame_ready() const { return store_->sent() > taken_; }

// The first piece of a transfer takes the next frame the store still holds; frames overwritten
// before the grabber came to them are lost. A frame shorter than the buffer leaves its tail
// zero.
void CableSource::fill(uint32_t, size_t offset, uint8_t *dst, size_t size) {
    if (offset == 0) {
        frame_.clear();
        uint64_t sent = store_->sent();
        // With frame 3 taken and 20 sent, the oldest frame held is 20 - 8 + 1 = 13, so 4 to 12 are
        // skipped.
        uint64_t n =
            std::max(taken_ + 1, sent > CableStore::kSlots ? sent - CableStore::kSlots + 1 : 1);
        while (n <= sent && !store_->copy(n, &frame_))
            ++n;
        // With no new frame n is sent + 1, and the cap keeps the next frame from being passed
        // over.
        taken_ = std::min(n, sent);
    }
    // For a 1000-byte frame, a 200-byte piece at offset 900 gets 100 bytes and 100 zeros.
    size_t have = offset < frame_.size() ? std::min(size, frame_.size() - offset) : 0;
    if (have) std::memcpy(dst, frame_.data() + offset, have);
    std::fill(dst + have, dst + size, uint8_t{0});
}

uint32_t CableSource::line_width(size_t frame_bytes) const {
    return frame_bytes < kLineWidth ? static_cast<uint32_t>(frame_bytes) : kLineWidth;
}

} // namespace qorsim
