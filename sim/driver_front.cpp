// The driver front of the virtual board: connections to units, channel open and close, and
// the dispatch of every request to the model that answers it, past the fault hooks and the
// trace.

#include <atomic>
#include <string>

#include "driver_trace.h"
#include "request.h"

namespace qorsim {
namespace {

const CommandTable &commands() {
    static const CommandTable table = [] {
        CommandTable t;
        add_dma_commands(t);
        add_event_commands(t);
        add_core_commands(t);
        add_register_commands(t);
        add_pci_config_commands(t);
        add_serial_commands(t);
        add_settings_commands(t);
        add_identity_commands(t);
        add_record_slot_commands(t);
        add_fpga_commands(t);
        add_trace_commands(t);
        return t;
    }();
    return table;
}

// "/dev/dax0_1" -> "dax": the letters that begin the last path component.
std::string family_of(const char *device_path) {
    std::string_view p(device_path);
    size_t slash = p.find_last_of("/\\");
    if (slash != std::string_view::npos) p.remove_prefix(slash + 1);
    size_t n = 0;
    while (n < p.size() && p[n] >= 'a' && p[n] <= 'z')
        ++n;
    return std::string(p.substr(0, n));
}

class DriverConnection final : public Connection {
  public:
    DriverConnection(std::shared_ptr<Unit> unit, std::shared_ptr<TraceSink> trace)
        : unit_(std::move(unit)), trace_(std::move(trace)) {}

    int open_channel(int channel) override {
        where_ = unit_->name() + "_" + std::to_string(channel);
        int status = open_status(channel);
        if (status == 0) {
            channel_ = channel;
            open_ = true;
        }
        if (trace_) trace_->event(where_, "open", status);
        return status;
    }

    ~DriverConnection() override {
        if (runtime_) runtime_->shutdown();
    }

    // The channel's transfers stop and its blocked callers return before this does, so the
    // library may free the ring's memory once the channel is closed.
    int close_channel() override {
        bool was_open = open_.exchange(false);
        if (was_open) runtime_->shutdown();
        int status = was_open ? 0 : qor::abi::kStatusNoDevice;
        if (trace_) trace_->event(where_, "close", status);
        return status;
    }

    int request(qor::abi::RequestBlock &block) override {
        block.bytes_returned = 0;
        int status = dispatch(block);
        if (trace_) trace_->command(where_, block, status);
        return status;
    }

  private:
    // A channel the board does not have fails as it would with no driver behind it.
    int open_status(int channel) {
        if (channel < 0 || channel >= unit_->description().channels)
            return qor::abi::kStatusNoDevice;
        std::string error;
        state_ = unit_->state(&error);
        if (!state_) {
            std::fprintf(stderr, "qorsim: %s: %s\n", unit_->name().c_str(), error.c_str());
            return qor::abi::kStatusIo;
        }
        runtime_ = open_channel_runtime(*unit_, state_->data(), channel);
        return 0;
    }

    int dispatch(qor::abi::RequestBlock &block) {
        if (!open_) return qor::abi::kStatusNoDevice;
        if (auto st = injected_faults().check(unit_->name(), channel_, block.code)) return *st;
        if (auto st = unit_->faults().check(unit_->name(), channel_, block.code)) return *st;
        Handler h = commands().find(block.code);
        if (!h) return qor::abi::kStatusNotSupported;
        ChannelContext ctx{*unit_, state_->data(), channel_, *runtime_};
        Request req(block);
        trace_command_start(ctx, block);
        int status = h(ctx, req);
        trace_command_end(ctx, block, status);
        return status;
    }

    std::shared_ptr<Unit> unit_;
    std::shared_ptr<TraceSink> trace_;
    UnitState *state_ = nullptr;
    std::shared_ptr<ChannelRuntime> runtime_;
    std::string where_;
    int channel_ = -1;
    std::atomic<bool> open_{false};
};

} // namespace

std::unique_ptr<Connection> connect(const char *device_path, int unit, int *status) {
    std::shared_ptr<BoardSet> boards = current_boards();
    std::shared_ptr<Unit> u = boards->find(family_of(device_path), unit);
    if (!u) {
        *status = qor::abi::kStatusNoDevice;
        return nullptr;
    }
    *status = 0;
    return std::make_unique<DriverConnection>(std::move(u), boards->trace());
}

} // namespace qorsim
