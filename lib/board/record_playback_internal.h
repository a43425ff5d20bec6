// What the record and playback files share.
#pragma once

#include "libdax.h"

namespace qor::rp {

// Playback opens the channel in this mode; any other records.
constexpr int kPlayback = 1;

// Takes in-memory slots for count images of dma_size bytes, as one block. False, with the
// message, when the block cannot be had (or its size would not fit in memory's addresses).
bool allocate_images(QorRecordPlayback *ctx);

// The timeout count now, and whether it grew since `last` (which it then updates).
bool new_timeout(QorRecordPlayback *ctx, int *last);

// After a timeout with more than one buffer: the channel is cleaned up as after a lost frame
// and the transfers that were outstanding are started again.
void recover(QorRecordPlayback *ctx, int *last_timeouts);

} // namespace qor::rp
