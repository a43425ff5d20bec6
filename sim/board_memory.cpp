/*
 * Zeroed, page-aligned blocks are made here and kept in a list that tells whether a byte range
 * lies wholly inside one of them.
 */
#include "board_memory.h"

#include <algorithm>
#include <cstring>

namespace qorsim {
namespace {

constexpr size_t kPage = 4096;

} // namespace

BoardBlock BoardBlock::allocate(uint32_t size) {
    BoardBlock b;
    if (size == 0) return b;
    size_t rounded = (size + kPage - 1) / kPage * kPage;
    void *p = std::aligned_alloc(kPage, rounded);
    if (!p) return b;
    std::memset(p, 0, rounded);
    b.memory_.reset(static_cast<uint8_t *>(p));
    b.size_ = rounded;
    return b;
}

bool BoardBlock::contains(uint64_t first, uint32_t size) const {
    uint64_t base = address();
    // Subtracting avoids first + size, which could wrap: in an 8192-byte block, offset 4096 leaves
    // 4096 bytes, so a size of 4097 fails.
    return first >= base && first - base <= size_ && size <= size_ - (first - base);
}

uint64_t BoardMemory::add(BoardBlock block) {
    blocks_.push_back(std::move(block));
    return blocks_.back().address();
}

bool BoardMemory::contains(uint64_t first, uint32_t size) const {
    return std::ranges::any_of(blocks_,
                               [&](const BoardBlock &b) { return b.contains(first, size); });
}

} // namespace qorsim
