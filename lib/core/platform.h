// The platform seam: the few things the transport needs from whatever carries commands to a
// board. One implementation per platform (transport_<name>.cpp); nothing above the transport
// knows which one runs.
#pragma once

#include <memory>

#include "abi/driver_connection.h"

namespace qor::platform {

using abi::Connection;

// Opens a connection to the unit-th board of the family named by the device path built at
// open ("/dev/dax0_1": family "dax"). Returns the connection, or null with *status set:
// abi::kStatusNoDevice when there is no such unit (callers stay quiet about that, since
// probing for units is normal), another negative status when the unit exists but cannot be
// reached. Never prints.
using OpenUnit = std::unique_ptr<Connection> (*)(const char *device_path, int unit, int *status);

struct Platform {
    const char *name;
    OpenUnit open_unit;
};

// The virtual board (sim/), chosen when the environment variable QORSIM is set and not "0".
extern const Platform kSimPlatform;
// The kernel driver's character device nodes.
extern const Platform kLinuxPlatform;

// The platform for a new connection, chosen afresh at every open from the environment.
const Platform &current_platform();

} // namespace qor::platform
