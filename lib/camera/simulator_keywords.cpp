// The cls_ keywords: settings of the Camera Link simulator's timing generator, kept in the
// record's simulator block. Flag keywords store only the bits their field has in the
// generator's configuration word; the rest are plain fields of the block.

#include <array>

#include "camera/config_internal.h"

namespace {

using namespace dax::config;

// Parses the simulator settings of a configuration file from one table, in which each row names a
// keyword, the handler that parses its value and where the result goes: a member's offset or a bit
// range of cls.flags.all. check_cls_param finds the row for a line and calls its handler, which
// writes to the block only when the parser returns 1 and otherwise passes the parser's result
// back. simulator_keywords lists the names from the same table, so a new row serves both.
struct SimKeyword;
using SimHandler = int (*)(const char *line, const SimKeyword &kw, ClSimControl &cls,
                           const char *path);

struct SimKeyword {
    const char *name;
    SimHandler handle;
    std::size_t offset = 0; // of the field in the simulator block
    unsigned shift = 0;     // of a flag field in the configuration word
    unsigned width = 0;     // bits of a flag field
};

// Replaces one bit range and keeps the rest of the word. For cls_dvmode (shift 12, width 4) the
// mask is 0xF000, so 5 is stored as 0x5000; 18 does not fit and leaves only its low four bits, 2.
int flag_bits(const char *line, const SimKeyword &kw, ClSimControl &cls, const char *path) {
    int32_t value = 0;
    int r = check_int_method(line, kw.name, &value, path);
    if (r != 1) return r;
    // The width must stay below 32, since shifting 1u by 32 is undefined.
    uint32_t mask = ((1u << kw.width) - 1u) << kw.shift;
    cls.flags.all = (cls.flags.all & ~mask) | ((static_cast<uint32_t>(value) << kw.shift) & mask);
    return 1;
}

// Values beyond a byte are cut, not refused: 300 is stored as 44.
int low_byte_of_int(const char *line, const SimKeyword &kw, ClSimControl &cls, const char *path) {
    int32_t value = 0;
    int r = check_int_method(line, kw.name, &value, path);
    if (r == 1) store(cls, kw.offset, static_cast<uint8_t>(value));
    return r;
}

int low_byte_of_hex(const char *line, const SimKeyword &kw, ClSimControl &cls, const char *path) {
    uint32_t value = 0;
    int r = check_hex_method(line, kw.name, &value, path);
    if (r == 1) store(cls, kw.offset, static_cast<uint8_t>(value));
    return r;
}

// T is used for both load and store, so it must match the type of the member at kw.offset.
template <class T, int (*Check)(const char *, const char *, T *, const char *)>
int field(const char *line, const SimKeyword &kw, ClSimControl &cls, const char *path) {
    // The parser is handed the field's current value, not zero.
    T value = load<T>(cls, kw.offset);
    int r = Check(line, kw.name, &value, path);
    if (r == 1) store(cls, kw.offset, value);
    return r;
}

constexpr auto u16_field = field<uint16_t, check_ushort_method>;
constexpr auto u32_field = field<uint32_t, check_ulong_method>;
constexpr auto float_field = field<float, check_float_method>;

// clang-format off
#define FLAG(name, shift, width) SimKeyword{name, flag_bits, 0, shift, width}
#define FIELD(name, handler, member) SimKeyword{name, handler, offsetof(ClSimControl, member)}

// The flag ranges must not overlap; they now fill bits 0 to 20.
const auto kSimulatorKeywords = std::to_array<SimKeyword>({
    FLAG("cls_linescan", 0, 1),   FLAG("cls_lvcont", 1, 1),   FLAG("cls_rven", 2, 1),
    FLAG("cls_uartloop", 3, 1),   FLAG("cls_smallok", 4, 1),  FLAG("cls_intlven", 5, 1),
    FLAG("cls_firstfc", 6, 1),    FLAG("cls_datacnt", 7, 1),  FLAG("cls_dvskip", 8, 4),
    FLAG("cls_dvmode", 12, 4),    FLAG("cls_led", 16, 1),     FLAG("cls_trigsrc", 17, 1),
    FLAG("cls_trigpol", 18, 1),   FIELD("cls_taps", low_byte_of_int, taps),
    FLAG("cls_trigframe", 19, 1), FLAG("cls_trigline", 20, 1),
    FIELD("cls_filla", low_byte_of_hex, FillA),
    FIELD("cls_fillb", low_byte_of_hex, FillB),
    FIELD("cls_hgap", u16_field, hblank),
    FIELD("cls_hcntmax", u16_field, Hcntmax),
    FIELD("cls_vgap", u32_field, vblank),
    FIELD("cls_vcntmax", u32_field, Vcntmax),
    FIELD("cls_hfvstart", u16_field, Hfvstart),
    FIELD("cls_hfvend", u16_field, Hfvend),
    FIELD("cls_hlvstart", u16_field, Hlvstart),
    FIELD("cls_hlvend", u16_field, Hlvend),
    FIELD("cls_hrvstart", u16_field, Hrvstart),
    FIELD("cls_hrvend", u16_field, Hrvend),
    FIELD("cls_pixel_clock", float_field, pixel_clock),
});

#undef FLAG
#undef FIELD
// clang-format on

} // namespace

namespace dax::config {

// The pointers refer to string literals, so they outlive the vector.
std::vector<const char *> simulator_keywords() {
    std::vector<const char *> names;
    for (const auto &kw : kSimulatorKeywords)
        names.push_back(kw.name);
    return names;
}

} // namespace dax::config

extern "C" int check_cls_param(const char *line, Dependent *dd, const char *path) {
    if (!line || !dd) return 0;
    // The first matching label decides: its handler's result is returned even when parsing failed,
    // and 0 also means that no keyword matched.
    for (const auto &kw : kSimulatorKeywords)
        if (check_label(line, kw.name)) return kw.handle(line, kw, dd->cls, path);
    return 0;
}
