// The virtual board: a user-space stand-in for the kernel driver and the boards, selected by
// the environment variable QORSIM (a preset name or a description file). This header is what
// the library's transport and the tests see of it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver_abi.h"
#include "driver_connection.h"
#include "trace_ring.h"

namespace qorsim {

using qor::abi::Connection;

// Connects to unit `unit` of the family the device path names ("/dev/dax0_1", "dax").
// Returns null with *status = kStatusNoDevice when the selected boards have no such unit.
std::unique_ptr<Connection> connect(const char *device_path, int unit, int *status);

// Fault injection: makes a command fail with `status` instead of reaching the board model.
enum class FaultMode { Once, Always, Nth };

struct Fault {
    std::string board; // "dax0"; empty = every board
    int channel = -1;  // -1 = every channel
    uint32_t code = 0; // driver command code
    FaultMode mode = FaultMode::Always;
    uint32_t nth = 1; // FaultMode::Nth: fail the nth matching command only
    int status = qor::abi::kStatusIo;
};

// Faults a test injects hold for every board of the process until cleared. Clearing also
// puts every channel's data source back to full speed.
void inject_fault(const Fault &fault);
void clear_faults();

// The channels' DMA engines and events. Each control reaches every open channel `channel` of
// board `board` ("dax0"); pacing also holds for the channel's later opens until cleared.

// How a channel's data source delivers input frames: slowed to a frame rate, or stalled after
// frame number frame_limit (counted as the channel's buffer numbers) with partial_bytes of the
// next frame delivered, as a camera that stops sending would.
struct SourcePacing {
    uint32_t frame_interval_us = 0; // 0 = as fast as memory allows
    int64_t frame_limit = -1;       // -1 = no limit
    uint32_t partial_bytes = 0;
};
void set_source_pacing(const std::string &board, int channel, const SourcePacing &pacing);

// The board signals event `type` (1 to 19) on the channel.
void raise_event(const std::string &board, int channel, int type);
// The transfer in progress times out now; its waiters return timed out.
void force_timeout(const std::string &board, int channel);
// The channel's FIFO overflows, as when the camera outruns the bus.
void force_overrun(const std::string &board, int channel);
// Callers blocked in the board on the channel right now: in buffer waits and in event waits.
// Tests wait for a caller to be really asleep here before they release it.
struct BlockedWaiters {
    uint32_t buffers = 0;
    uint32_t events = 0;
};
BlockedWaiters blocked_waiters(const std::string &board, int channel);
// The most recent output buffers the channel sent, oldest first.
std::vector<std::vector<uint8_t>> written_buffers(const std::string &board, int channel);

// The timing generator of a Camera Link simulator board ("dax1") as its registers and clock
// drive it now: held or running, its pixel clock (0: none), its line and frame counters, and
// the frame period it emits at, (HCNTMAX + 1) x (VCNTMAX + 1) pixel clocks (0 while held or
// unclocked). Nothing when the board is not a simulator.
struct GeneratorState {
    bool running = false;
    double pixel_clock_hz = 0;
    uint32_t hcntmax = 0, vactv = 0, vcntmax = 0;
    double frame_us = 0;
};
std::optional<GeneratorState> simulator_generator(const std::string &board);

// What a Camera Link simulator channel sent on its cable, one entry a frame (the most recent
// 4096, oldest first): the number of the output buffer it came from (counted since the ring was
// set up, so slot (number - 1) modulo the ring size), its bytes, when it ended (microseconds
// since the channel opened) and fpga_stream_hash of its bytes, so a test can tell which image
// went out.
struct Emission {
    uint32_t number = 0;
    uint32_t bytes = 0;
    int64_t time_us = 0;
    uint64_t hash = 0;
};
std::vector<Emission> emissions(const std::string &board, int channel);

// The virtual camera's image side, on channels whose description gives it one. Its faults, as
// a description's camera_image_fault lines or a test give them; a test's hold for the
// channel's later opens too, until faults are cleared.
struct ImageFaults {
    int64_t stop_after = -1; // the camera sends nothing after this frame; -1 = never stops
    uint32_t drop_every = 0; // every n-th frame never reaches the board; 0 = none
    int64_t bad_footer = -1; // the footer of this frame is garbled
    int64_t overrun_at = -1; // the interface FIFO overflows while this frame arrives
};
void set_image_faults(const std::string &board, int channel, const ImageFaults &faults);
// A pulse on the channel's external trigger input: a camera in external-trigger mode sends one
// frame.
void trigger_camera(const std::string &board, int channel);
// Frames the camera has sent since the channel opened, counting those the board lost.
uint32_t camera_frames(const std::string &board, int channel);

// Triggers the camera has heard of the kind it waits for (its trigger text, its trigger input,
// or pulses on its control line) since the channel opened.
uint32_t camera_triggers(const std::string &board, int channel);

// How the camera made the last frame it sent: the exposure it applied, which the grabber's
// timer gave when the grabber timed it on the control line, and the time from that frame's
// start to the earliest start of the next on the camera's own clock (a camera without a pixel
// clock sends its frames faster than that, as fast as memory takes them).
struct FrameTiming {
    uint32_t exposure_us = 0;
    bool grabber_timed = false;
    uint32_t interval_us = 0;
};
// Nothing before the channel's camera has sent a frame in this process.
std::optional<FrameTiming> last_frame_timing(const std::string &board, int channel);

// Sets a setting the camera on the channel keeps as state its frames show ("state.exposure_us",
// "state.gain", "state.binning"; see camera_state.h), as its serial side would. False when the
// board has no such channel or its store is full.
bool set_camera_state(const std::string &board, int channel, const std::string &key,
                      const std::string &value);

// The board's trigger input on the channel's connector, driven high or low (it starts low).
// With a trigger source on in the interface, each active edge (rising, or falling when the
// interface takes the input as active low) pulses the camera's control line.
void set_trigger_input(const std::string &board, int channel, bool high);

// Unplugs the camera from the channel's connector, or plugs it back: an unplugged camera sends
// no pixel clock and no frames.
void plug_camera(const std::string &board, int channel, bool plugged);

// The camera interface of a board as the host last programmed it. The window is given as the
// registers hold it: skip counts, and kept counts less one, in groups of one pixel per tap on
// Camera Link boards.
struct CameraInterface {
    bool camera_link = false; // the board has the Camera Link register set
    uint32_t hskip = 0, hactv = 0, vskip = 0, vactv = 0;
    bool window_on = false; // the interface crops to the window
    // The Camera Link data path: taps delivering each clock and bits of each pixel.
    uint32_t taps = 0;
    uint32_t bits_per_pixel = 0;
};
// Nothing when the board set has no such board ("dax0").
std::optional<CameraInterface> camera_interface(const std::string &board);

// The serial line of channel `channel` of board `board`, as the board saw it.
struct SerialBlock {
    int64_t board_time_us; // when the block reached the board, on the board's own clock
    std::string bytes;
};
// The blocks the channel's serial port transmitted in this process (the most recent 4096),
// oldest first: what the camera received, and when.
std::vector<SerialBlock> serial_blocks(const std::string &board, int channel);
// The rate the board's serial UART runs at now, from its registers.
int serial_line_baud(const std::string &board);
// Breaks the board has sent on its serial line.
uint32_t serial_breaks(const std::string &board);
// The brightness the board's strobe DAC last latched.
uint16_t strobe_dac(const std::string &board);
// Bytes that arrive on the channel's serial line now, as if the camera had sent them unasked
// (stale output, a chattering camera, or replies a fuzzer makes up).
void serial_arrive(const std::string &board, int channel, const std::string &bytes);
// Callers asleep in the channel's serial wait right now.
uint32_t blocked_serial_waiters(const std::string &board, int channel);
// A setting the channel's serial camera keeps with the board's state (an ASCII camera's
// setting by name, "reg.<hex>" of a register camera, "param.<hex>" of a Spectral Instruments
// camera, or a picture state key such as "state.exposure_us"); nothing when it holds none.
std::optional<std::string> camera_setting(const std::string &board, int channel,
                                          const std::string &name);

// The flash PROM of a board ("dax0"), as a programmer clipped onto the chip would see it.
// The chip's size in bytes; 0 when the board has no PROM.
uint32_t flash_size(const std::string &board);
// `length` bytes of the chip from byte offset `offset`; nothing when the board has no PROM or
// the range passes the chip's end.
std::optional<std::vector<uint8_t>> flash_contents(const std::string &board, uint32_t offset,
                                                   uint32_t length);
// Writes bytes into the chip directly (bits may be set as well as cleared); false when the
// range does not fit.
bool set_flash_contents(const std::string &board, uint32_t offset,
                        const std::vector<uint8_t> &bytes);
// A stuck chip never finishes the programs and erases it starts, until unstuck.
void set_flash_stuck_busy(const std::string &board, bool stuck);

// The interface FPGA's configuration port of a board ("dax0"): what the host has loaded since
// power-on. Nothing when the board set has no such board.
struct FpgaLoadRecord {
    uint32_t load_mode = 0; // the flag set before loading
    uint32_t attempts = 0;  // load requests, accepted or refused
    uint32_t loads = 0;     // streams the FPGA accepted
    // The last accepted stream: its length, where it came from (0 the host, 1 the board's
    // PROM) and its fpga_stream_hash.
    uint32_t length = 0;
    uint32_t mode = 0;
    uint64_t hash = 0;
    uint32_t device_id = 0; // the id the board reports now
};
std::optional<FpgaLoadRecord> fpga_port(const std::string &board);
// The hash the port keeps of a stream, for tests to compare with what they meant to load.
uint64_t fpga_stream_hash(const uint8_t *bytes, size_t count);

// The timecode microcontrollers and the IRIG time source. A board's units are named by the
// offset of their SPI data register: 0x60 on a general-purpose board, 0xB1 (channel 0) and
// 0x71 (the other channels) on a camera board with a timecode unit.

// The IRIG time source of a board, which every unit on it decodes: seconds since the epoch,
// clocks within the second and clocks a second; a running clock advances in real time from
// what was set, a held one stays until set again.
struct IrigTime {
    uint64_t seconds = 0;
    uint32_t clocks = 0;
    uint32_t clock_rate = 1000000;
    bool running = false;
};
// False when the board has no timecode unit.
bool set_irig_time(const std::string &board, const IrigTime &time);
std::optional<IrigTime> irig_time(const std::string &board);
// The IRIG input loses or regains its signal; a loss latches an error in every unit.
void set_irig_signal(const std::string &board, bool present);

// How a microcontroller misbehaves: answers nothing at all, refuses every command and the
// loader, or garbles the packets it sends (a wrong check byte, a bad escape, a raw 0 byte, a
// length of 61); or the board is not the link's master.
enum class TimecodeFault { None, Silent, Nak, BadCheck, BadEscape, RawZero, LongPacket, NotMaster };
void set_timecode_fault(const std::string &board, uint32_t unit, TimecodeFault fault);

// Bytes the microcontroller sends now, as they are: made-up packets, or an older firmware's
// text. What does not fit its FIFO is lost.
void timecode_arrive(const std::string &board, uint32_t unit, const std::vector<uint8_t> &bytes);

// What a microcontroller keeps, and every byte the host sent it (the most recent 4096).
struct TimecodeUnit {
    bool output_on = false;
    bool raw = false;
    uint32_t offset = 0;
    bool year_on = false;
    uint32_t year = 0;
    uint32_t clock_source = 0;
    uint32_t clock_hz = 0;
    uint32_t attentions = 0; // flash-loader attentions answered
    uint32_t acks = 0, naks = 0;
    std::vector<uint8_t> received;
};
// Nothing when the board has no such unit.
std::optional<TimecodeUnit> timecode_unit(const std::string &board, uint32_t unit);
// The driver's trace ring of a board ("dax0"), which the driver fills as it handles commands
// and interrupts and driver command 48 copies out. Each control is false when the board set
// has no such board.
// Appends one item with its tag and operands, as the driver writes them, whether or not the
// driver's own records are paused.
bool inject_trace_item(const std::string &board, uint32_t tag, uint32_t code,
                       const std::vector<uint32_t> &operands);
// Pauses the driver's own records, or lets them run again.
bool pause_driver_trace(const std::string &board, bool paused);
// Overwrites the ring's counters or one record, as a corrupt driver would leave them.
bool set_trace_counters(const std::string &board, uint32_t write_count, uint32_t write_pos);
bool set_trace_record(const std::string &board, uint32_t index, uint32_t tag, uint32_t value);
// The ring as the board holds it now.
std::optional<qor::abi::TraceSnapshot> trace_snapshot(const std::string &board);

} // namespace qorsim
