// What boards the virtual board set holds: a preset chosen by name, or a description file in
// the same "keyword: value" form as camera configuration files.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qorsim.h"
#include "sensor_readout.h"

namespace qorsim {

// What sits behind the board-id register: nothing, a plain 4-bit id, or a bit-serial device
// that sends an extended id (id, revision and data words).
struct MezzanineDescription {
    enum class Kind { None, Plain, Extended };
    // How an extended-id device misbehaves: garbles its first read-out after power-up, garbles
    // every one, or answers only once the host has selected it (board-id mode select = 1).
    enum class Fault { None, GarbleFirst, GarbleAll, NeedsSelect };
    Kind kind = Kind::None;
    uint32_t id = 0;
    uint32_t revision = 0;
    std::vector<uint32_t> words;
    Fault fault = Fault::None;
};

// A setting of an ASCII camera: its name and power-up value, the command that sets it (by
// default "<name> <value>"), and what it does to the picture: its role, with the scale that
// turns the setting's unit into the role's (microseconds of exposure, hundredths of gain).
struct AsciiSetting {
    enum class Role { None, ExposureUs, Gain, Binning };
    std::string name;
    std::string initial;
    std::string pattern; // empty: "<name> <value>"; else text with one %d, %x, %X or %t
    Role role = Role::None;
    double scale = 1.0;
};

// The camera on a channel's serial port, as a description file gives it.
struct CameraDescription {
    // An ASCII command camera, a camera that speaks Basler frames, one that speaks Duncan
    // frames, an SMD camera of byte registers.
    // A Spectral Instruments camera, loaded with its program over the line.
    enum class Kind { Ascii, Basler, Duncan, SpecInst, Smd };
    // How it misbehaves: never answers, garbles every answer, answers late, answers NAK to
    // everything, echoes one byte too many, or cuts every answer one byte short.
    enum class Fault { None, Silent, Garble, Late, Nak, Extra, Short };
    Kind kind = Kind::Ascii;
    Fault fault = Fault::None;
    int late_ms = 0;
    // The ASCII camera's command set: fixed commands with their replies, and settings that a
    // command "<name> <value>" (or the setting's pattern) stores and "<name>?" returns.
    std::vector<std::pair<std::string, std::string>> commands;
    std::vector<AsciiSetting> settings;
    // Status queries: each is answered by every setting, "<name> <value>" a line.
    std::vector<std::string> status_commands;
    // Commands framed by STX and ETX instead of ended by CR.
    bool stx_framing = false;
    // An SMD camera's type (its register 3) and the registers' power-up values.
    int smd_type = 0x11;
    std::vector<std::pair<int, int>> registers;
    std::string prefix; // what the camera expects before each command
    std::string error_reply = "ERR";
    std::string ok_reply = "OK";
    bool crlf = false; // replies end in CR LF rather than CR
    // The one rate the camera's UART runs at; at any other, it hears only framing errors and
    // answers nothing. 0: it follows whatever rate the line runs at.
    int baud = 0;
    // The bytes of program a Spectral Instruments camera's loader takes after a break.
    int program_bytes = 1024;
};

// What is plugged into a channel's serial port: an echo plug, a remote unit that answers "D"
// with "D <its channel>" and takes "D <n>" as its new channel, or a camera.
struct SerialPeerDescription {
    enum class Kind { Loopback, RemoteUnit, Camera };
    int channel = 0;
    Kind kind = Kind::Loopback;
    int remote_channel = 0;
    CameraDescription camera;
};

// The image side of the camera on a channel: its sensor, the rate it sends frames at, what
// makes it send one, and the faults of its video path.
struct CameraImageDescription {
    // Free: the camera runs on its own clock and the board takes the latest frame when a
    // transfer begins (frames it had no buffer for are lost). Start: a frame per pulse on the
    // camera's control line, which the board sends at each transfer's start (at the trigger
    // input's edges instead while a trigger source is on) and at each start-exposure, and
    // every frame period while its frame-rate generator runs the camera free. Serial: a frame
    // per trigger text the camera hears on its serial line. External: a frame per trigger on
    // the camera's own trigger input (a test raises it).
    enum class Trigger { Free, Start, Serial, External };
    int channel = 0;
    uint32_t sensor_width = 1024, sensor_height = 1024;
    // Timing: pixel clock, blanking clocks after each line and lines after each frame, and the
    // exposure, which the readout never outruns and against which the camera's own exposure
    // and gain scale its brightness (0: they do not). A pixel clock of 0 means as fast as
    // memory, whatever the exposure.
    uint32_t pixel_clock_mhz = 0;
    uint32_t hblank = 0, vblank = 0;
    uint32_t exposure_us = 0;
    Trigger trigger = Trigger::Start;
    std::string trigger_text; // Trigger::Serial: what the camera listens for
    ImageFaults faults;
    SensorReadout readout; // its taps and packing: raster order unless described
};

// The flash PROM a board carries: its code in the PROM table (which gives the chip family,
// its geometry and the port that reaches it), the strap lines the boot controller reports,
// the chip's own ids, an image file put in at power-on, and whether the chip hangs busy.
struct FlashDescription {
    int code = -1;         // -1: no PROM; the flash port reads as plain storage
    uint32_t straps = 1;   // protected boot jumper off, 3.3 V slot
    int manufacturer = -1; // autoselect ids, or the SPI signature in `device`; -1: the chip's
    int device = -1;
    std::string image;
    bool stuck_busy = false;
};

// The interface FPGA's configuration port: which streams the FPGA takes, and the device id the
// board reports once a design is loaded (a design can make the board another model).
struct FpgaPortDescription {
    enum class Policy { AcceptAll, RefuseAll, RefuseFirst, Signature };
    Policy policy = Policy::AcceptAll;
    uint32_t refuse_first = 0;      // Policy::RefuseFirst: this many requests are refused
    std::vector<uint8_t> signature; // Policy::Signature: bytes an accepted stream contains
    uint32_t personality = 0;       // 0: the id stays the board's own
};

// The timecode units of a board (a general-purpose board's SPI link, a timecode camera
// board's two units): the IRIG source's clock at power-on (none given: the computer's clock,
// running), the firmware's version, and the units' faults by their data register's offset.
struct TimecodeDescription {
    std::optional<IrigTime> clock;
    uint32_t version = 0x15;
    std::vector<std::pair<uint32_t, TimecodeFault>> faults;
};

// A device on the board's two-wire buses, or behind its serial device controller, or both.
struct TwoWireDeviceDescription {
    enum class Kind { Eeprom = 1, Registers, Si570 };
    Kind kind = Kind::Registers;
    int bus = -1;         // hand-driven bus 0 to 3 (0 and 2 are one pair of lines), -1: none
    uint32_t address = 0; // its 7-bit address on that bus
    int controller = -1;  // interface offset of the serial device controller reaching it
    uint32_t select = 0;  // that controller's device select value for it
    // An EEPROM's board-type byte (register 0); an Si570's nominal start-up frequency in Hz
    // (0: 125 MHz on a board whose PROM has part type 14, else 100 MHz).
    uint32_t value = 0;
    bool no_ack = false;  // never acknowledges its address
    uint32_t stretch = 0; // status samples it holds the clock low after each acknowledge
    uint32_t hold = 0;    // drive-high pulses it holds the data line through after a read
};

// The board's peripherals: two-wire devices, faults of the bus lines, and the AV9110 clock
// synthesizer, which the older boards carry by their device id and a description may add.
struct PeripheralDescription {
    std::vector<TwoWireDeviceDescription> devices;
    bool sda_stuck[4] = {false, false, false, false}; // by bus number
    enum class Av9110 { ByDeviceId, Present, Absent };
    Av9110 av9110 = Av9110::ByDeviceId;
    double av9110_xtal_hz = 0; // 0: the crystal the board's device id has
};

// "two_wire: ...", "serial_device: ...", "two_wire_fault: ...", "clock: ...": false with
// *problem set for a bad line; is_peripheral_keyword says which keywords these are.
bool is_peripheral_keyword(std::string_view keyword);
bool peripheral_line(PeripheralDescription &p, std::string_view keyword, std::string_view value,
                     std::string *problem);

// One end of a virtual Camera Link cable from a simulator's channel to a grabber's channel:
// the channel at this end and the cable's name (its simulator end, "dax1_0"), which names the
// frame store both ends share.
struct CableEnd {
    int channel = 0;
    std::string name;
};

struct UnitDescription {
    std::string family; // device-name prefix: "dax", "fex"
    int number = 0;     // unit number within the family, in order of appearance
    uint32_t devid = 0;
    int channels = 0; // DMA channels
    std::vector<Fault> faults;
    MezzanineDescription mezzanine;
    std::vector<SerialPeerDescription> serial_peers;
    std::vector<CameraImageDescription> camera_images;
    bool pci_config_locked = false; // configuration writes are accepted and dropped
    // The design lacks the baud-rate register: writes to it go nowhere and it reads back the
    // floating bus.
    bool baud_register_missing = false;
    // The register-set revision a camera board's interface reports (1 to 32 name one; a design
    // without the register reads another value). It has no bit a command acts on.
    uint32_t interface_revision = 4;
    // The interface design decodes too few address lines: its register window repeats.
    bool register_window_wraps = false;
    size_t serial_transmit_space = 4096; // the driver's transmit buffer per channel
    // The strobe the interface design has: the line-synchronous strobe with its count
    // registers, the one-shot strobe (no count registers; LHS_DONE in the serial status), or
    // none.
    enum class Strobe { Line, OneShot, None };
    Strobe strobe = Strobe::Line;
    FlashDescription flash;
    FpgaPortDescription fpga;
    TimecodeDescription timecode;
    // Cables whose frames leave this simulator's channels, and cables whose frames arrive as
    // the camera of this grabber's channels.
    std::vector<CableEnd> cables_out, cables_in;
    PeripheralDescription periph;

    // The peer plugged into channel's serial port, or null.
    SerialPeerDescription *serial_peer(int channel) {
        for (SerialPeerDescription &p : serial_peers)
            if (p.channel == channel) return &p;
        return nullptr;
    }

    CameraImageDescription *camera_image(int channel) {
        for (CameraImageDescription &c : camera_images)
            if (c.channel == channel) return &c;
        return nullptr;
    }

    const CableEnd *cable_out(int channel) const { return cable_at(cables_out, channel); }
    const CableEnd *cable_in(int channel) const { return cable_at(cables_in, channel); }

    std::string name() const { return family + std::to_string(number); }

  private:
    static const CableEnd *cable_at(const std::vector<CableEnd> &ends, int channel) {
        for (const CableEnd &e : ends)
            if (e.channel == channel) return &e;
        return nullptr;
    }
};

struct Description {
    std::vector<UnitDescription> units;
};

// Applies a "timecode_" or "irig_" line to the unit; false with *problem set when it is wrong.
bool timecode_line(UnitDescription &u, std::string_view keyword, std::string_view value,
                   std::string *problem);

// Parses a description. On a bad line returns nothing and sets *error to
// "<source>:<line>: <problem>".
std::optional<Description> parse_description(std::string_view text, const std::string &source,
                                             std::string *error);

// The description QORSIM selects: a preset's text for "1" or a preset's name, else the text of
// the description file it names; nothing when it names neither.
std::optional<std::string> selected_text(const std::string &selection);

// The text of a preset, or nothing for an unknown name.
std::optional<std::string_view> preset_text(const std::string &name);

} // namespace qorsim
