// Memory the driver allocates for a ring whose buffers the application maps instead of
// supplying: page-aligned, zeroed blocks that live until the ring's memory is released (or, in
// persistent mode, across ring set-ups). A buffer registered in board memory must lie wholly
// inside one block, so the board never writes past what it handed out.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace qorsim {

class BoardBlock {
  public:
    // A block of size bytes rounded up to whole pages; empty when size is 0 or memory is
    // short. Zeroing a large block takes a while, so callers make it before taking a lock.
    static BoardBlock allocate(uint32_t size);

    explicit operator bool() const { return memory_ != nullptr; }
    uint64_t address() const { return reinterpret_cast<uintptr_t>(memory_.get()); }
    // True when [first, first + size) lies inside the block.
    bool contains(uint64_t first, uint32_t size) const;

  private:
    std::unique_ptr<uint8_t, void (*)(void *)> memory_{nullptr, std::free};
    size_t size_ = 0;
};

class BoardMemory {
  public:
    // Keeps the block until clear(); returns its address.
    uint64_t add(BoardBlock block);
    bool contains(uint64_t first, uint32_t size) const;
    // Frees every block; nothing may point into them any more.
    void clear() { blocks_.clear(); }

  private:
    std::vector<BoardBlock> blocks_;
};

} // namespace qorsim
