#pragma once

#include <string>

namespace qor {

struct ParsedDevice {
    bool valid = false; // false: over-long text, default name or digit run
    std::string name;   // at most 255 characters
    int unit = -1;
    int channel = -1; // -1: the text carries no channel
};

// Splits a device string into name, unit and channel. A string that begins with '/' or '\'
// is a path and keeps its numbers; the name of a string without a name part is default_name
// ("dax" when null).
ParsedDevice parse_device_string(const char *text, const char *default_name);

} // namespace qor
