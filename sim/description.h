// What boards the virtual board set holds: a preset chosen by name, or a description file in
// the same "keyword: value" form as camera configuration files.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/qorsim.h"

namespace qorsim {

struct UnitSpec {
    std::string family;  // device-name prefix: "dax", "fex"
    int number = 0;      // unit number within the family, in order of appearance
    uint32_t devid = 0;
    int channels = 0;    // DMA channels
    std::vector<Fault> faults;

    std::string name() const { return family + std::to_string(number); }
};

struct Description {
    std::vector<UnitSpec> units;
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
