// The state of one virtual board that outlives a process: registers, PCI configuration space
// and the per-channel driver slots, in a file under QORSIM_DIR mapped shared into every process
// that opens the unit, so one process can initialise a channel and the next acquire from it.
#pragma once

#include <pthread.h>

#include <cstdint>
#include <memory>
#include <string>

#include "core/driver_abi.h"

namespace qorsim {

constexpr uint32_t kStateLayoutVersion = 1;
constexpr int kMaxChannels = 34;
constexpr size_t kSpaceSize = 0x10000;

struct StateHeader {
    char magic[8];             // "QORSIMST" once the file is complete
    uint32_t layout_version;   // kStateLayoutVersion of the build that made the file
    uint32_t header_size;
    uint64_t file_size;
    uint32_t devid;            // the board the file belongs to
    uint32_t channels;
    pthread_mutex_t lock;      // process-shared and robust: a process that dies holding it
                               // does not stop the others
};

struct ChannelSlots {
    uint8_t config[qor::abi::kConfigSlotSize]; // camera configuration record (31, 32)
    char bitpath[qor::abi::kBitpathSize];
    char mezz_bitpath[qor::abi::kBitpathSize];
};

// Register spaces by what a descriptor addresses.
enum Space { kBase, kInterface, kDma, kSecondRegion, kIndirect, kSpaceCount };

struct StateData {
    StateHeader header;
    uint8_t registers[kSpaceCount][kSpaceSize];
    uint32_t pci_config[16];
    ChannelSlots channels[kMaxChannels];
};

class UnitState {
public:
    // Maps the unit's file in dir, creating it when missing and recreating it (with a warning
    // on standard error) when it is stale, truncated, corrupt or belongs to another board.
    // Null with *error set when the directory or file cannot be used at all.
    static std::unique_ptr<UnitState> open(const std::string &dir, const std::string &name,
                                           uint32_t devid, int channels, std::string *error);
    ~UnitState();
    UnitState(const UnitState &) = delete;
    UnitState &operator=(const UnitState &) = delete;

    StateData &data() { return *data_; }

    // Holds the unit's lock across processes for a read-modify-write of the state.
    class Lock {
    public:
        explicit Lock(pthread_mutex_t *m);
        ~Lock();
        Lock(const Lock &) = delete;
        Lock &operator=(const Lock &) = delete;

    private:
        pthread_mutex_t *m_;
    };
    Lock lock() { return Lock(&data_->header.lock); }

private:
    explicit UnitState(StateData *data) : data_(data) {}
    StateData *data_;
};

// QORSIM_DIR, else $XDG_RUNTIME_DIR/qorsim, else /tmp/qorsim-<uid>.
std::string state_directory();

} // namespace qorsim
