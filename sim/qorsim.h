// The virtual board: a user-space stand-in for the kernel driver and the boards, selected by
// the environment variable QORSIM (a preset name or a description file). This header is what
// the library's transport and the tests see of it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/driver_abi.h"

namespace qorsim {

// One driver connection to a unit, opened for one channel. request() may be called from
// several threads at once.
class Connection {
public:
    virtual ~Connection() = default;
    virtual int open_channel(int channel) = 0;
    virtual int close_channel() = 0;
    virtual int request(qor::abi::RequestBlock &block) = 0;
};

// Connects to unit `unit` of the family the device path names ("/dev/dax0_1", "dax").
// Returns null with *status = kStatusNoDevice when the selected boards have no such unit.
std::unique_ptr<Connection> connect(const char *device_path, int unit, int *status);

// Fault injection: makes a command fail with `status` instead of reaching the board model.
enum class FaultMode { Once, Always, Nth };

struct Fault {
    std::string board;   // "dax0"; empty = every board
    int channel = -1;    // -1 = every channel
    uint32_t code = 0;   // driver command code
    FaultMode mode = FaultMode::Always;
    uint32_t nth = 1;    // FaultMode::Nth: fail the nth matching command only
    int status = qor::abi::kStatusIo;
};

// Faults a test injects hold for every board of the process until cleared.
void inject_fault(const Fault &fault);
void clear_faults();

} // namespace qorsim
