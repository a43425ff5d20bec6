// The Linux kernel driver's character devices: one node per unit and channel, named by the
// device path built at open (/dev/dax0, /dev/dax0_1). The node reaches the unit; the channel
// is opened and closed with the driver's channel ioctls, and every command is one ioctl that
// carries the request block, which the driver updates in place.

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "core/platform.h"

namespace qor::platform {
namespace {

int errno_status() { return errno > 0 ? -errno : abi::kStatusIo; }

class CharDeviceConnection final : public Connection {
  public:
    explicit CharDeviceConnection(int fd) : fd_(fd) {}
    ~CharDeviceConnection() override { ::close(fd_); }
    CharDeviceConnection(const CharDeviceConnection &) = delete;
    CharDeviceConnection &operator=(const CharDeviceConnection &) = delete;

    int open_channel(int channel) override {
        uint64_t ch = static_cast<uint64_t>(channel);
        return ::ioctl(fd_, abi::kIoctlOpenChannel, &ch) < 0 ? errno_status() : 0;
    }

    int close_channel() override {
        // The node itself is closed with the last reference, so that a request another thread
        // is about to send never reaches a descriptor number that has been reused.
        return ::ioctl(fd_, abi::kIoctlCloseChannel) < 0 ? errno_status() : 0;
    }

    int request(abi::RequestBlock &block) override {
        return ::ioctl(fd_, abi::kIoctlRequest, &block) < 0 ? errno_status() : 0;
    }

  private:
    int fd_;
};

std::unique_ptr<Connection> open_node(const char *device_path, int, int *status) {
    int fd = ::open(device_path, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        // A node that is not there is a unit that is not installed.
        bool absent = errno == ENOENT || errno == ENODEV || errno == ENXIO;
        *status = absent ? abi::kStatusNoDevice : errno_status();
        return nullptr;
    }
    return std::make_unique<CharDeviceConnection>(fd);
}

} // namespace

const Platform kLinuxPlatform{"linux", open_node};

} // namespace qor::platform
