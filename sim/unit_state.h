// The state of one virtual board that outlives a process: registers, PCI configuration space
// and the per-channel driver slots, in a file under QORSIM_DIR mapped shared into every process
// that opens the unit, so one process can initialise a channel and the next acquire from it.
#pragma once

#include <pthread.h>

#include <cstdint>
#include <memory>
#include <string>

#include "driver_abi.h"
#include "register_map.h"

namespace qorsim {

constexpr uint32_t kStateLayoutVersion = 7;
constexpr int kMaxChannels = 34;
constexpr size_t kSpaceSize = qor::regs::kSpaceSize;

struct StateHeader {
    char magic[8];           // "QORSIMST" once the file is complete
    uint32_t layout_version; // kStateLayoutVersion of the build that made the file
    uint32_t header_size;
    uint64_t file_size;
    uint32_t devid; // the board the file belongs to
    uint32_t channels;
    pthread_mutex_t lock; // process-shared and robust: a process that dies holding it
                          // does not stop the others
};

// A register write or action the driver performs at the start or end of each transfer
// (commands 187 to 194).
struct DmaAction {
    uint32_t word;       // companion word: two 16-bit halves
    uint32_t descriptor; // register the action works on
    uint32_t action;     // action code
    uint32_t bytes;      // four action bytes, the first in the low byte
};

enum DmaMoment { kReadStart, kReadEnd, kWriteStart, kWriteEnd, kDmaMomentCount };

// Remote units a channel can reach over its serial path (commands 129, 130).
constexpr uint32_t kRemoteUnits = 16;

// The single-value settings the driver keeps per channel.
struct ChannelSettings {
    uint32_t debug_level;
    uint32_t eodma_int;
    uint32_t autodir;
    uint32_t firstflush;
    uint32_t burst_enable;
    uint32_t abortintr;
    uint32_t drivertype;
    uint32_t ignore_signals;
    uint32_t trace_regs;
    uint32_t direction_bit;
    uint32_t sync_interval;
    uint32_t intr_mask;
    int32_t merge[4];
    uint32_t statsig_a;
    int64_t statsig_b;
    int32_t sync_for_device[3];
    int32_t sync_for_cpu[3];
    uint32_t pio_bytes; // bytes of the last programmed-I/O write
    uint32_t remote_channel[kRemoteUnits];
    DmaAction actions[kDmaMomentCount];
    uint32_t fval_done; // a frame-valid edge ends the transfer in progress (152, 153)
};

struct ChannelSlots {
    uint8_t config[qor::abi::kConfigSlotSize]; // camera configuration record (31, 32)
    char bitpath[qor::abi::kBitpathSize];
    char mezz_bitpath[qor::abi::kBitpathSize];
    ChannelSettings settings;
};

// The extended board id port's own state, behind the board-id register.
struct ExtendedIdState {
    uint32_t last_written; // the lines as the host last drove them
    uint32_t line;         // the data line as the device drives it: 0 or 1
    uint32_t sending;      // nonzero between a start and a stop condition
    uint32_t next_bit;     // the next bit of the stream to shift out
    uint32_t parks;        // times the host parked the port after a read-out
};

// Register spaces by what a descriptor addresses.
enum Space { kBase, kInterface, kDma, kSecondRegion, kIndirect, kSpaceCount };

// The settings of a channel's camera as "<name> <value>" lines. The camera stays powered while
// programs come and go, so what one process set the next one reads back.
constexpr size_t kCameraSettingsSize = 1024;
struct CameraSettings {
    char lines[kCameraSettingsSize];
};

// The flash PROM chip's own state: its command state machine, the program or erase it is
// busy with, and the SPI transaction in progress.
struct FlashChipState {
    uint32_t cycle;         // step of the unlock sequence, or the armed command
    uint32_t mode;          // what reads show when the chip is idle: array, ids, abort status
    uint32_t operation;     // the program or erase in progress; 0 = none
    uint32_t polled_data;   // the data being programmed, for data polling
    uint32_t toggle;        // the status bit that toggles on each read while busy
    uint64_t busy_until_ns; // on the monotonic clock, shared by every process
    uint32_t stuck;         // an injected fault: a started operation never ends
    uint32_t write_enable;  // SPI write-enable latch
    // The S29GL write buffer being loaded.
    uint32_t buffer_sector;
    uint32_t buffer_page;
    uint32_t buffer_expected;
    uint32_t buffer_loaded;
    uint16_t buffer[256];
    // An SPI transaction: its command bytes so far and where a read or program is.
    uint32_t spi_count;
    uint8_t spi_bytes[8];
    uint32_t spi_address;
    uint32_t spi_page_bytes;
    uint8_t spi_page[256];
};

// The flash port's latches on the board side.
struct FlashPortState {
    uint32_t address; // boot controller: the loaded address; F16: the loaded word address
    uint32_t command; // boot controller: the last command; F16: what reads show
    uint32_t data;    // parallel port: the byte a read strobe latched
    uint32_t spi_in;  // bits clocked in towards the next byte
    uint32_t spi_bits;
    uint32_t spi_out; // the byte the flash shifts out
    uint32_t selected;
    uint32_t reset_held; // F16: the flash is held in reset
};

// The largest PROM a board carries: 1 Gbit. The contents are kept inverted, so that a new
// (sparse, zero-filled) state file is an erased chip and costs no disk until programmed.
constexpr size_t kFlashBytes = size_t{128} << 20;
struct FlashState {
    uint32_t loaded; // the description's image has been put in
    FlashChipState chip;
    FlashPortState port;
    uint8_t inverted[kFlashBytes];
};

// The FPGA configuration port: what the host loaded into the interface FPGA. The FPGA keeps
// its configuration while programs come and go, until the board loses power.
struct FpgaPortState {
    uint32_t load_mode; // the flag the host set before loading (command 21)
    uint32_t attempts;  // load requests, accepted or not
    uint32_t loads;     // streams the FPGA accepted
    // The last accepted stream.
    uint32_t length;
    uint32_t mode; // 0 from the host, 1 from the board's PROM
    uint64_t hash;
    uint32_t device_id; // the board's id since that load; 0 = the id it powered up with
};

// The PCI simulator's clock synthesizer behind the PLL control register: the bits clocked in
// since power-on and the word the last load latched (0: never loaded, no clock).
struct PllLoaderState {
    uint32_t lines; // the register's lines as last driven
    uint32_t shift;
    uint32_t word;
};

struct StateData {
    StateHeader header;
    uint8_t registers[kSpaceCount][kSpaceSize];
    uint32_t pci_config[16];
    ChannelSlots channels[kMaxChannels];
    uint32_t mezz_known; // nonzero once a channel has given the driver the mezzanine identity
    qor::abi::MezzDescriptor mezz;
    ExtendedIdState extended_id;
    CameraSettings cameras[kMaxChannels];
    FpgaPortState fpga;
    PllLoaderState pll;
    FlashState flash; // last: the rest of the state stays in the first pages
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
