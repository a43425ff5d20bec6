// The transport: opens driver connections, carries request blocks, closes connections. A
// connection is named by a nonzero 32-bit number (the handle's fd). Several threads may send
// requests on one connection at once; a connection that is closed while another thread is
// still inside the driver stays alive until that call returns.
//
// Connection numbers have the top bit set. The dummy device keeps a real file descriptor in
// the same fd field, and the raw command forms send whatever the field holds; since no file
// descriptor has the top bit set, a descriptor can never name a live connection, and a
// command sent for the dummy device fails here instead of reaching a board.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>

#include "abi/driver_abi.h"
#include "core/platform.h"
#include "libqor.h"

namespace qor::platform {

const Platform &current_platform() {
    const char *sim = std::getenv("QORSIM");
    if (sim && *sim && std::string_view(sim) != "0") return kSimPlatform;
    return kLinuxPlatform;
}

} // namespace qor::platform

namespace {

using qor::platform::Connection;

constexpr uint32_t kConnectionBit = 0x80000000u;

class ConnectionTable {
  public:
    uint32_t add(std::shared_ptr<Connection> c) {
        std::lock_guard lock(mutex_);
        // Numbers are not reused soon, so a stale fd cannot reach another handle's channel.
        do {
            last_ = (last_ + 1) | kConnectionBit;
        } while (connections_.count(last_));
        connections_[last_] = std::move(c);
        return last_;
    }
    std::shared_ptr<Connection> find(uint32_t id) {
        std::lock_guard lock(mutex_);
        auto it = connections_.find(id);
        return it == connections_.end() ? nullptr : it->second;
    }
    std::shared_ptr<Connection> remove(uint32_t id) {
        std::lock_guard lock(mutex_);
        auto node = connections_.extract(id);
        return node ? std::move(node.mapped()) : nullptr;
    }

  private:
    std::mutex mutex_;
    std::map<uint32_t, std::shared_ptr<Connection>> connections_;
    uint32_t last_ = kConnectionBit;
};

ConnectionTable &connections() {
    static ConnectionTable table;
    return table;
}

// Failures carry the negated system error number; the library's reports print errno's text.
void set_errno_from(int status) {
    if (status < 0 && status > -4096) errno = -status;
}

} // namespace

extern "C" {

uint32_t qor_mac_open(const char *device_path, int unit, int channel) {
    if (unit < 0 || !device_path) return 0;
    int status = 0;
    std::unique_ptr<Connection> c =
        qor::platform::current_platform().open_unit(device_path, unit, &status);
    if (!c) {
        if (status != qor::abi::kStatusNoDevice) std::printf("IOServiceOpen returned %d\n", status);
        set_errno_from(status);
        return 0;
    }
    status = c->open_channel(channel);
    if (status != 0) {
        std::printf("qor_mac_open failed  returned %d\n\n", status);
        set_errno_from(status);
        return 0;
    }
    std::fflush(stdout);
    return connections().add(std::move(c));
}

int qor_mac_ioctl(uint32_t connection, void *request_block) {
    std::shared_ptr<Connection> c = connections().find(connection);
    int refused = !c ? qor::abi::kStatusNotOpen : !request_block ? qor::abi::kStatusInvalid : 0;
    if (refused) {
        set_errno_from(refused);
        return refused;
    }
    int status = c->request(*static_cast<qor::abi::RequestBlock *>(request_block));
    if (status == 0)
        std::fflush(stdout);
    else
        set_errno_from(status);
    return status;
}

int qor_mac_close(uint32_t connection) {
    std::shared_ptr<Connection> c = connections().remove(connection);
    if (!c) {
        set_errno_from(qor::abi::kStatusNotOpen);
        return qor::abi::kStatusNotOpen;
    }
    int status = c->close_channel();
    if (status == 0)
        std::fflush(stdout);
    else
        set_errno_from(status);
    return status;
}

} // extern "C"
