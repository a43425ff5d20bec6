// The state of one virtual board that outlives a process: registers, PCI configuration space
// and the per-channel driver slots, in a file under QORSIM_DIR mapped shared into every process
// that opens the unit, so one process can initialise a channel and the next acquire from it.
#pragma once

#include <pthread.h>

#include <cstdint>
#include <memory>
#include <string>

#include "driver_abi.h"
#include "driver_trace.h"
#include "register_map.h"

namespace qorsim {

constexpr uint32_t kStateLayoutVersion = 11;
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

// The IRIG time source of a board: a clock of whole seconds and clocks within the second,
// read at set_at_ns on the monotonic clock shared by every process, and running from there or
// held. The signal can be lost, which the decoders latch as an error.
struct IrigSourceState {
    uint32_t initialised;
    uint32_t running;
    uint32_t rate; // clocks a second
    uint32_t signal_lost;
    uint64_t seconds;
    uint64_t clocks;
    uint64_t set_at_ns;
};

// A timecode microcontroller on one SPI link: the settings its firmware keeps, the FIFO of
// bytes towards the host, the packet it is receiving, and a log of every byte the host sent.
// On the camera boards the unit also latches the IRIG time for the time registers.
constexpr int kTimecodeUnits = 2;
constexpr size_t kSpiFifoBytes = 512;
constexpr size_t kSpiLogBytes = 4096;
struct SpiLinkState {
    uint32_t initialised;
    uint32_t fault; // a TimecodeFault a test set; None: the description's
    uint32_t output_on;
    uint32_t raw;
    uint32_t offset;
    uint32_t year_on;
    uint32_t year;
    uint32_t clock_source;
    uint32_t clock_hz;
    uint8_t fifo[kSpiFifoBytes];
    uint32_t fifo_head;
    uint32_t fifo_count;
    uint8_t packet[64]; // decoded: command, length, data, C1, C2
    uint32_t packet_bytes;
    uint32_t in_packet;
    uint32_t escaped;
    uint32_t sent_any; // a time packet went out since the output was switched on
    uint64_t last_second_sent;
    uint32_t attentions;
    uint32_t acks;
    uint32_t naks;
    uint64_t logged;
    uint8_t log[kSpiLogBytes];
    uint8_t latched[16];
    uint32_t irig_errors;
};

struct TimecodeState {
    IrigSourceState source;
    SpiLinkState units[kTimecodeUnits];
};

// Which PCI firmware the board runs, and the sampler firmware's own state. The firmware is
// the one the PROM held when the PCI configuration was last reloaded; it stays while
// programs come and go.
struct SamplerState {
    uint32_t firmware; // 1: the line sampler; 0: the frame grabber
    uint32_t sampling; // the sampler delivers transition words
    uint32_t starts;   // times sampling was started: each start begins a new stream
};

// The board's two-wire peripherals and clock synthesizers: what the devices hold (an EEPROM's
// contents, an oscillator's registers) stays with the board, like the chips themselves.
constexpr int kTwoWireDevices = 8;
constexpr int kTwoWireLinePairs = 3;
constexpr int kSerialDevControllers = 2;

// One device on a two-wire bus or behind the serial device controller.
struct TwoWireDeviceState {
    uint32_t kind;      // a TwoWireKind; 0: the slot is empty
    int32_t bus;        // the pair of hand-driven lines it hangs on, or -1
    uint32_t address;   // its 7-bit address there
    int32_t controller; // the serial device controller reaching it, or -1
    uint32_t select;    // that controller's device select value for it
    uint8_t regs[256];
    uint32_t pointer;     // the register the next read or write goes to
    uint32_t busy_polls;  // write cycle in progress: address attempts it still refuses
    uint32_t no_ack;      // fault: never acknowledges its address
    uint32_t stretch;     // fault: holds the clock this many samples after each acknowledge
    uint32_t hold;        // fault: holds the data line after a read until pulsed this often
    uint32_t wrote;       // a write since the last start: a stop begins the write cycle
    uint32_t write_cycle; // address attempts an EEPROM's write cycle refuses
};

// One pair of hand-driven lines and the bus state machine all its devices share.
struct TwoWireLineState {
    uint32_t wired;        // some device hangs on these lines
    uint32_t scl, sda;     // the line levels after the last change
    uint32_t host_driven;  // the host drove the data line high (for the hold fault)
    uint32_t phase;        // where the addressed device is in the transfer
    int32_t device;        // the device taking part, or -1
    uint32_t bits;         // bits of the current byte clocked so far
    uint32_t shift;        // the byte being received or sent
    uint32_t reading;      // the device sends
    uint32_t pointer_next; // the next byte written sets the register pointer
    uint32_t acked;        // the host acknowledged the byte just sent
    uint32_t device_sda;   // the device pulls the data line low
    uint32_t stretching;   // status samples the device still holds the clock low
    uint32_t holding;      // drive-high pulses the device still holds the data line through
    uint32_t sda_stuck;    // fault: something pulls the data line low for good
};

struct SerialDevControllerState {
    int32_t base;       // interface offset of its first register, or -1: none
    uint32_t select;    // the device select value written last
    uint32_t busy;      // status reads that still show busy
    uint32_t data;      // what the read register shows
    uint32_t write_reg; // the register the next data write goes to
    uint32_t stuck;     // fault: never finishes a transaction
};

// The Si570: its frequency registers as the DCO runs from them (they move only when the
// oscillator takes a new frequency), the factory setting a reset or recall reloads, and its
// crystal.
struct Si570State {
    uint32_t present;
    int32_t device; // its slot among the two-wire devices
    double fxtal_hz;
    uint8_t factory[6]; // registers 7 to 12 as calibrated
    uint8_t running[6];
    uint32_t reset_reads; // reads of register 135 that still show the reset in progress
};

// The AV9110's serial port and the divider word it latched.
struct Av9110State {
    uint32_t present;
    double xtal_hz;     // the reference crystal
    uint32_t control;   // interface offset of the register carrying its port
    uint32_t out_scale; // and of the FPGA dividers after it
    uint32_t ref_scale;
    uint32_t lines; // clock, data and enable as last written
    uint32_t shift; // bits shifted in since enable rose, least significant first
    uint32_t count;
    uint32_t latched; // the word taken when enable fell
    uint32_t latched_count;
};

struct PeripheralState {
    uint32_t loaded; // the description's devices have been put in
    TwoWireLineState lines[kTwoWireLinePairs];
    TwoWireDeviceState devices[kTwoWireDevices];
    SerialDevControllerState controllers[kSerialDevControllers];
    Si570State si570;
    Av9110State av9110;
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
    TimecodeState timecode;
    SamplerState sampler;
    PllLoaderState pll;
    PeripheralState periph;
    DriverTraceState trace;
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
