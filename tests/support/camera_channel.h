// A camera channel that closes itself, for the camera-layer tests.
#pragma once

#include <memory>

#include "libdax.h"

struct ChannelCloser {
    void operator()(DaxDev *d) const { dax_close(d); }
};
using Channel = std::unique_ptr<DaxDev, ChannelCloser>;
