// What boards the virtual board set holds: a preset chosen by name, or a description file in
// the same "keyword: value" form as camera configuration files.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qorsim.h"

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

// What is plugged into a channel's serial port: an echo plug, or a remote unit that answers
// "D" with "D <its channel>" and takes "D <n>" as its new channel.
struct SerialPeerDescription {
    enum class Kind { Loopback, RemoteUnit };
    int channel = 0;
    Kind kind = Kind::Loopback;
    int remote_channel = 0;
};

struct UnitDescription {
    std::string family; // device-name prefix: "dax", "fex"
    int number = 0;     // unit number within the family, in order of appearance
    uint32_t devid = 0;
    int channels = 0; // DMA channels
    std::vector<Fault> faults;
    MezzanineDescription mezzanine;
    std::vector<SerialPeerDescription> serial_peers;
    bool pci_config_locked = false; // configuration writes are accepted and dropped

    std::string name() const { return family + std::to_string(number); }
};

struct Description {
    std::vector<UnitDescription> units;
};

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
