// The virtual board as a platform: QORSIM selects it, and its connections go straight to the
// board's driver front in this process.

#include "core/platform.h"
#include "sim/qorsim.h"

namespace qor::platform {
namespace {

class SimConnection final : public Connection {
  public:
    explicit SimConnection(std::unique_ptr<qorsim::Connection> c) : c_(std::move(c)) {}
    int open_channel(int channel) override { return c_->open_channel(channel); }
    int close_channel() override { return c_->close_channel(); }
    int request(abi::RequestBlock &block) override { return c_->request(block); }

  private:
    std::unique_ptr<qorsim::Connection> c_;
};

std::unique_ptr<Connection> open_sim_unit(const char *device_path, int unit, int *status) {
    std::unique_ptr<qorsim::Connection> c = qorsim::connect(device_path, unit, status);
    return c ? std::make_unique<SimConnection>(std::move(c)) : nullptr;
}

} // namespace

const Platform kSimPlatform{"qorsim", open_sim_unit};

} // namespace qor::platform
