// What the post-processing routines share: index arithmetic in size_t (a full-size frame's
// sample count overflows int long before its byte count does), and scratch memory that
// reports a failed allocation instead of throwing, since no exception may leave the library.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

namespace dax::postproc {

inline size_t count(int v) { return static_cast<size_t>(v); }

// Zero-filled, so that columns a routine leaves unwritten never carry stale heap contents.
template <typename T> std::unique_ptr<T[]> scratch(size_t n) {
    return std::unique_ptr<T[]>(new (std::nothrow) T[n]());
}

} // namespace dax::postproc
