// Reading a camera's settings back into the record: its status query answers lines of a key,
// a space or '=', and a value, in each family's own words and number bases.

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "camera/serial_internal.h"

using dax::serial::record;

namespace {

// dax_query_serial is handed only the array of line pointers, neither of these sizes, so they must
// stay at least as large as what it fills in.
constexpr int kLines = 64;
constexpr int kLineSize = 64;

// The line pointers point into this object's own text, so a copy would still refer to the
// original's buffer; pass a Reply by reference, as the functions here do.
struct Reply {
    char text[kLines][kLineSize] = {};
    char *lines[kLines];
    int count = 0;
    Reply() {
        for (int i = 0; i < kLines; ++i)
            lines[i] = text[i];
    }
};

int query(DaxDev *dev, const char *cmd, Reply &r) {
    r.count = dax_query_serial(dev, cmd, r.lines);
    return r.count;
}

// The value after "<key> " or "<key>=", or null when the line is about another key.
const char *value_of(const char *line, const char *key, bool equals_too = true) {
    // The separator has to follow the key at once, so key "G" takes "G 12" but not "GAE 12".
    // Reading line[n] stays within the string, because a match of n characters leaves at least the
    // terminator there.
    size_t n = std::strlen(key);
    if (std::strncmp(line, key, n) != 0) return nullptr;
    if (line[n] == ' ' || (equals_too && line[n] == '=')) return line + n + 1;
    return nullptr;
}

bool all_of(const char *s, bool (*is)(int)) {
    // An empty value fails the test, so a line with a key and nothing after it leaves the field as
    // it was.
    if (!*s) return false;
    for (; *s; ++s)
        if (!is(static_cast<unsigned char>(*s))) return false;
    return true;
}

// A decimal value (optional '-'); for "EXE", a value with one '.' counts 63 us units.
void integer_field(const Reply &r, const char *key, int32_t *field) {
    // The scan goes on after a match, so the last well-formed line for a key wins; with none, the
    // field keeps its value. "EXE 10.0" gives 10.0 / 0.063 = 158.7, stored as 158.
    for (int i = 0; i < r.count; ++i) {
        const char *v = value_of(r.lines[i], key);
        if (!v) continue;
        const char *digits = *v == '-' ? v + 1 : v;
        if (all_of(digits, [](int c) { return std::isdigit(c) != 0; })) {
            *field = std::atoi(v);
        } else if (std::strcmp(key, "EXE") == 0 && std::strchr(v, '.') &&
                   std::strchr(v, '.') == std::strrchr(v, '.') &&
                   all_of(v, [](int c) { return std::isdigit(c) || c == '.'; })) {
            *field = static_cast<int32_t>(std::atof(v) / 0.063);
        }
    }
}

// Only a space separates key and value here. "OFS 1F" stores 31, while "OFS 0x1F" is passed over
// because 'x' is not a hexadecimal digit.
void hex_field(const Reply &r, const char *key, int32_t *field) {
    for (int i = 0; i < r.count; ++i) {
        const char *v = value_of(r.lines[i], key, false);
        if (v && all_of(v, [](int c) { return std::isxdigit(c) != 0; }))
            *field = static_cast<int32_t>(std::strtol(v, nullptr, 16));
    }
}

// "<key> xy": x and y binning, one decimal digit each.
void binning_field(const Reply &r, const char *key, Dependent &dd) {
    for (int i = 0; i < r.count; ++i) {
        const char *v = value_of(r.lines[i], key, false);
        // "BIN 12" sets binx 1 and biny 2; a value of another length changes neither.
        if (v && std::strlen(v) == 2 && all_of(v, [](int c) { return std::isdigit(c) != 0; })) {
            dd.binx = v[0] - '0';
            dd.biny = v[1] - '0';
        }
    }
}

int update_kodak(DaxDev *dev, Dependent &dd) {
    Reply r;
    if (!query(dev, "STS?", r)) return -1;
    integer_field(r, "BKE", &dd.level);
    integer_field(r, "GAE", &dd.gain);
    // GAE and DGN share the gain field, so DGN, read second, prevails when the reply holds both.
    integer_field(r, "DGN", &dd.gain);
    integer_field(r, "EXE", &dd.shutter_speed);
    binning_field(r, "BNS", dd);
    return 0;
}

int update_atmel(DaxDev *dev, Dependent &dd) {
    Reply r;
    if (!query(dev, "!=3", r)) return -1;
    integer_field(r, "G", &dd.gain);
    integer_field(r, "I", &dd.shutter_speed);
    // The local starts as DAX_UNSET so that a reply without a B line leaves the binning alone. The
    // camera counts from zero: "B 1" becomes 2 in both directions.
    int32_t b = DAX_UNSET;
    integer_field(r, "B", &b);
    if (b != DAX_UNSET) dd.binx = dd.biny = b + 1;
    return 0;
}

int update_hamamatsu(DaxDev *dev, Dependent &dd) {
    Reply gain, level, shutter;
    // The sum runs all three queries even when one goes unanswered. Whatever did arrive is stored,
    // so a return of -1 can still mean a partly updated record.
    int answered = (query(dev, "?CEG", gain) > 0) + (query(dev, "?CEO", level) > 0) +
                   (query(dev, "?SHT", shutter) > 0);
    integer_field(gain, "CEG", &dd.gain);
    integer_field(level, "CEO", &dd.level);
    integer_field(shutter, "SHT", &dd.shutter_speed);
    return answered == 3 ? 0 : -1;
}

// The DVC status: the record's fields, and the reply for the caller that wants more of it.
int update_dvc(DaxDev *dev, Dependent &dd, Reply &r) {
    if (!query(dev, "STA", r)) return -1;
    hex_field(r, "OFS", &dd.level);
    hex_field(r, "GAI", &dd.gain);
    hex_field(r, "EXP", &dd.shutter_speed);
    binning_field(r, "BIN", dd);
    return 0;
}

} // namespace

extern "C" {

int dax_update_values_from_camera(DaxDev *dev) {
    Dependent *dd = record(dev);
    if (!dd) return -1;
    // The order matters because the tests can overlap: the Kodak test looks only at serial
    // commands, so a record with "DGN" as its gain command goes there whatever its camera class
    // says.
    if (dax_is_kodak_i(dev)) return update_kodak(dev, *dd);
    if (dax_is_dvc(dev)) return dax_update_from_dvc(dev);
    if (dax_is_atmel(dev)) return update_atmel(dev, *dd);
    if (dax_is_hamamatsu(dev)) return update_hamamatsu(dev, *dd);
    return -1;
}

int dax_update_from_dvc(DaxDev *dev) {
    Dependent *dd = record(dev);
    if (!dd) return -1;
    Reply r;
    return update_dvc(dev, *dd, r);
}

int dax_get_dvc_state(DaxDev *dev, DaxDvcState *state) {
    Dependent *dd = record(dev);
    if (!dd || !state) return -1;
    Reply r;
    // The result is kept until the end: when the camera gives no reply, the state is still filled
    // from the record's earlier values and -1 is returned.
    int rc = update_dvc(dev, *dd, r);
    state->binx = dd->binx;
    state->biny = dd->biny;
    state->exposure = dd->shutter_speed;
    state->blacklevel = dd->level;
    state->gain = dd->gain;
    for (int i = 0; i < r.count; ++i) {
        const char *v = value_of(r.lines[i], "MDE");
        // Three characters are copied without a terminator, and mode is untouched when no MDE line
        // arrives, so the caller should prepare it beforehand.
        if (v && std::strlen(v) >= 3) std::memcpy(state->mode, v, 3);
    }
    return rc;
}

} // extern "C"
