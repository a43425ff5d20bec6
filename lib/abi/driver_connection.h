// A connection to one board unit, opened for one channel: the one call path between the
// library's transport and whatever stands in the driver's place (a kernel driver's device node,
// or the virtual board in this process). Every platform hands the transport one of these.
#pragma once

#include "driver_abi.h"

namespace qor::abi {

class Connection {
  public:
    virtual ~Connection() = default;

    // Opens `channel` of the unit on this connection. Called once, right after the connection
    // is made, by the opening thread. Returns a driver status: 0, kStatusNoDevice for a
    // channel the unit does not have, or another negative status.
    virtual int open_channel(int channel) = 0;

    // Closes the channel. Called once, by the closing thread, when no new request can start;
    // requests still blocked in the driver are released by it. Returns a driver status.
    virtual int close_channel() = 0;

    // Carries one request block to the driver and its updates (bytes_returned and the output
    // parameter) back. Called from any number of threads at once; a blocking command (buffer,
    // serial or event wait) blocks only its caller. Returns a driver status: 0, or the negative
    // status of a command that failed or that the driver does not know (kStatusNotSupported).
    virtual int request(RequestBlock &block) = 0;
};

} // namespace qor::abi
