// Sending one driver command on a handle: the path every command helper of the library takes.
#pragma once

#include <cstdint>

#include "abi/driver_abi.h"
#include "libqor.h"

namespace qor {

inline bool is_dummy(const QorDev *dev) { return dev->devid == DMY_ID; }

// One command's parameter: what goes in, where the answer goes, and the block's tag.
struct Command {
    uint32_t code;
    const void *in = nullptr;
    uint32_t in_size = 0;
    void *out = nullptr;
    uint32_t out_size = 0;
    uint32_t *bytes_returned = nullptr; // receives the driver's count on success
};

// Frames the command in a request block (tag = the handle's channel) and sends it. Returns the
// transport status; the dummy device sends nothing and returns 0, leaving the answer as the
// caller initialised it (its neutral value).
int send_command(QorDev *dev, const Command &cmd);

// A 32-bit value read with a get command; 0 for the dummy device and when the driver fails
// (*status, when given, receives the transport status).
uint32_t get_u32(QorDev *dev, uint32_t code, int *status = nullptr);

// A 32-bit value sent with a set command; returns the transport status.
int set_u32(QorDev *dev, uint32_t code, uint32_t value);

} // namespace qor
