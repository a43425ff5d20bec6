// What a command handler of the virtual board works with: the channel the command addresses
// and the request, whose parameter it copies in and out as a driver copies from and to the
// calling process.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "board_set.h"
#include "channel_runtime.h"
#include "driver_abi.h"

namespace qorsim {

struct ChannelContext {
    Unit &unit;
    StateData &state;
    int channel;
    ChannelRuntime &runtime; // what the open channel holds: its DMA engine and events
};

class Request {
  public:
    explicit Request(qor::abi::RequestBlock &block) : block_(block) {}
    uint32_t code() const { return block_.code; }

    // Copies the parameter in; false when the caller sent less than a T.
    template <class T> bool read(T &out) const {
        if (block_.in_size < sizeof(T) || block_.in_ptr == 0) return false;
        std::memcpy(&out, reinterpret_cast<const void *>(block_.in_ptr), sizeof(T));
        return true;
    }

    // The parameter as the caller sent it, for parameters whose length varies.
    std::string_view input() const {
        if (block_.in_ptr == 0) return {};
        return {reinterpret_cast<const char *>(block_.in_ptr), block_.in_size};
    }
    // Room the caller left for the answer.
    uint32_t out_size() const { return block_.out_size; }

    // Copies the answer out; false when the caller left no room for all of it.
    bool write(const void *data, uint32_t size) {
        if (block_.out_size < size || (size && block_.out_ptr == 0)) return false;
        std::memcpy(reinterpret_cast<void *>(block_.out_ptr), data, size);
        block_.bytes_returned = size;
        return true;
    }
    template <class T> bool write(const T &value) { return write(&value, sizeof(T)); }

  private:
    qor::abi::RequestBlock &block_;
};

// A command handler returns the driver status of the command.
using Handler = int (*)(ChannelContext &, Request &);

class CommandTable {
  public:
    // One model answers each command; a second claim is a wiring mistake that would silently
    // take the command from the first, so it stops the board before any command is answered.
    void add(uint32_t code, Handler h) {
        if (handlers_.at(code)) {
            std::fprintf(stderr, "qorsim: command %u is answered by two models\n", code);
            std::abort();
        }
        handlers_[code] = h;
    }
    Handler find(uint32_t code) const {
        return code < handlers_.size() ? handlers_[code] : nullptr;
    }

  private:
    std::array<Handler, qor::abi::kMaxCode + 1> handlers_{};
};

// Each hardware block adds the commands it answers.
void add_dma_commands(CommandTable &table);
void add_event_commands(CommandTable &table);
void add_core_commands(CommandTable &table);
void add_register_commands(CommandTable &table);
void add_pci_config_commands(CommandTable &table);
void add_serial_commands(CommandTable &table);
void add_settings_commands(CommandTable &table);
void add_identity_commands(CommandTable &table);
void add_record_slot_commands(CommandTable &table);
void add_fpga_commands(CommandTable &table);
void add_trace_commands(CommandTable &table);

} // namespace qorsim
