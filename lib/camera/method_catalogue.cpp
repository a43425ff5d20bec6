// Method lines: "method_<name>: <TOKEN>" selects how the board and the camera are driven. Method
// names and tokens are matched without regard to case; the "method_" prefix itself must be
// lower case for the line to be a method line at all. One token table serves every method: a
// token means the same number whichever method it is given to.

#include <array>
#include <string>

#include "camera/config_internal.h"

namespace {

using namespace dax::config;

constexpr int kHardwareInterleave = 72; // PIRANHA_4CH_HWINTLV: done by the board, not in software
constexpr std::size_t kNoField = static_cast<std::size_t>(-1);

struct MethodToken {
    const char *token;
    int value;
};

// clang-format off
const auto kTokens = std::to_array<MethodToken>({
    {"ASCII", 0}, {"QOR_ACT_NEVER", 0}, {"FRAMESYNC_OFF", 0},
    {"AIA_MCL", 1}, {"KODAK_AIA_MCL", 1}, {"QOR_ACT_ONCE", 1}, {"BINARY", 1}, {"HEADER_BEFORE", 1},
    {"RS232", 1}, {"IRIG1", 1}, {"FRAMESYNC_ON", 1},
    {"IRC_160", 2}, {"QOR_ACT_ALWAYS", 2}, {"PULNIX_1010", 2}, {"HEADER_WITHIN", 2},
    {"HEADER_BEGIN", 2},
    {"FRAMECNT", 2}, {"EMULATE_TIMEOUT", 2},
    {"KODAK_AIA_SER", 3}, {"AIA_SER", 3}, {"QOR_ACT_ONELEFT", 3}, {"ASCII_HEX", 3},
    {"HEADER_MIDDLE", 3},
    {"IRIG2", 3},
    {"KODAK_XHF_INTLC", 4}, {"BYTE_INTLV", 4}, {"QOR_ACT_CYCLE", 4}, {"HEADER_END", 4},
    {"BASLER_FRAMING", 4},
    {"KODAK_XHF_SKIP", 5}, {"BYTE_INTLV_SKIP", 5}, {"QOR_ACT_KBS", 5}, {"HEADER_AFTER", 5},
    {"DUNCAN_FRAMING", 5},
    {"FIELD_INTLC", 6}, {"ASCII_NOSPACE", 6},
    {"HW_ONLY", 7}, {"ES10_WORD_INTLC", 8}, {"WORD_INTLV", 8}, {"BGGR", 9}, {"BGGR_DUAL", 10},
    {"BGGR_WORD", 11}, {"BYTE_TEST1", 12}, {"BYTE_TEST2", 13}, {"BYTE_TEST3", 14},
    {"KODAK_SER_14I", 21}, {"SER_14I", 21}, {"HAMAMATSU_4880_SER", 22}, {"PULNIX_TM1000", 23},
    {"PULNIX_TM9700", 24}, {"FOI_REMOTE_AIA", 26}, {"KODAK_AIA_SER_CTRL", 27}, {"AIA_SER_CTRL", 27},
    {"DALSA_CONTINUOUS", 28}, {"HAMAMATSU_4880_8X", 29},
    {"AIA_MC4", 32}, {"SMD_SERIAL", 33}, {"AIA_SER_ES40", 34}, {"DALSA_4CH_INTLV", 35},
    {"SPECINST_SERIAL", 36}, {"DALSA_2CH_INTLV", 37}, {"INVERT_RIGHT_INTLV", 37},
    {"WORD_INTLV_ODD", 38},
    {"DDCAM", 39}, {"DALSA_LS", 40},
    {"WORD_INTLV_HILO", 44}, {"SPECINST_4PORT_INTLV", 45}, {"QUADRANT_INTLV", 46},
    {"ILLUNIS_INTLV", 47},
    {"ILLUNIS_BGGR", 48}, {"ES10_BGGR_INTLV", 49}, {"ES10_WORD_BGGR_INTLV", 50},
    {"ES10_WORD_ODD_BGGR_INTLV", 51}, {"AIA_MCL_100US", 52}, {"PIRANHA_4CH_INTLV", 53},
    {"FMRATE_ENABLE", 54}, {"FVAL_ADJUST", 55}, {"BASLER_202K", 56}, {"DUNCAN_2131", 57},
    {"DALSA_2M30_INTLV", 58}, {"EVEN_RIGHT_INTLV", 58}, {"INVERT_RIGHT_INTLV_24_12", 59},
    {"INTLV_24_12", 60}, {"INTLV_1_8_MSB7", 61}, {"INTLV_1_8_MSB0", 62}, {"BGR_2_RGB", 63},
    {"SU320_SERIAL", 65}, {"BASLER202K_SERIAL", 66}, {"ADIMEC_SERIAL", 67}, {"TIMC1001_SERIAL", 68},
    {"PTM6710_SERIAL", 69}, {"PTM1020_SERIAL", 70}, {"AIA_TRIG", 71}, {"PIRANHA_4CH_HWINTLV", 72},
    {"INVERT_RIGHT_BGGR_INTLV", 73}, {"LINE_INTLV_P3_8X4", 76}, {"TOSHIBA_SERIAL", 77},
    {"COHU_SERIAL", 78},
    {"WORD_INTLV_TOPBOTTOM", 80}, {"WORD_INTLV_INOUT", 82}, {"BYTE_INTLV_INOUT", 83},
    {"DALSA_LS_4CH_INTLV", 84}, {"WORD_INTLV_HILO_LINE", 85}, {"WORD_INTLV_TOPMID_LINE", 86},
    {"BYTE_INTLV_MIDTOP_LINE", 87}, {"WORD_INTLV_MIDTOP_LINE", 88}, {"INTLV_10BIT_8TAP_PACKED", 89},
    {"INTLV_10BIT_8TAP_TO_8BIT", 90},
});
// clang-format on

// A method sets one field of the record and, for the DMA actions, the same field of the
// companion record. The interleave method is the one exception, handled by name.
struct Method {
    const char *name;
    std::size_t field;
    std::size_t init_field = kNoField;
};

// clang-format off
#define SAME(f) Method{#f, offsetof(Dependent, f)}
#define INTO(name, f) Method{name, offsetof(Dependent, f)}
#define BOTH(f) Method{#f, offsetof(Dependent, f), offsetof(DaxInitInfo, f)}

const auto kMethods = std::to_array<Method>({
    SAME(camera_shutter_speed), INTO("shutter_speed", camera_shutter_timing),
    SAME(camera_shutter_timing), SAME(lock_shutter), SAME(camera_continuous), SAME(camera_binning),
    SAME(camera_data_rate), INTO("pixelclock_speed", camera_data_rate), SAME(camera_download),
    SAME(get_gain), SAME(get_offset), SAME(set_gain), SAME(set_offset), SAME(first_open),
    SAME(last_close), INTO("interlace", swinterlace), SAME(pingpong_varsize), SAME(serial_format),
    SAME(serial_mode), SAME(frame_timing), BOTH(startdma), BOTH(enddma), BOTH(flushdma),
    SAME(header_position), SAME(header_type), INTO("framesync", framesync_mode),
});

#undef SAME
#undef INTO
#undef BOTH
// clang-format on

void apply(const Method &m, Dependent &dd, DaxInitInfo *ei, int value) {
    if (std::strcmp(m.name, "interlace") == 0 && value == kHardwareInterleave) {
        dd.hwinterlace = value;
        return;
    }
    store(dd, m.field, static_cast<int32_t>(value));
    if (ei && m.init_field != kNoField) store(*ei, m.init_field, static_cast<int32_t>(value));
}

int malformed_method(const char *line, std::string_view word, const char *path) {
    std::string w(word);
    qor_msg(QOR_MSG_LIB_DEBUG, "Error in parsing %s.\nExpected:\n\n\t%s: <method>: <parameter>\n",
            path, w.c_str());
    qor_msg(QOR_MSG_LIB_DEBUG, "\nGot:\n\n\t%s\n", line);
    return -1;
}

} // namespace

namespace dax::config {

std::vector<const char *> method_names() {
    std::vector<const char *> names;
    for (const auto &m : kMethods)
        names.push_back(m.name);
    return names;
}

} // namespace dax::config

extern "C" {

int translate_method_arg(const char *token, int *value) {
    if (!token) return 0;
    for (const auto &t : kTokens) {
        if (equal_ignoring_case(token, t.token)) {
            if (value) *value = t.value;
            return 1;
        }
    }
    return 0;
}

int is_method(const char *text, const char *name) {
    if (!text || !name) return 0;
    std::string_view t(text);
    constexpr std::string_view prefix = "method_";
    return t.size() >= prefix.size() && equal_ignoring_case(t.substr(0, prefix.size()), prefix) &&
           equal_ignoring_case(t.substr(prefix.size()), name);
}

int set_method(Dependent *dd, DaxInitInfo *ei, const char *name, int value) {
    if (!dd || !name) return 0;
    for (const auto &m : kMethods) {
        if (is_method(name, m.name)) {
            apply(m, *dd, ei, value);
            return 1;
        }
    }
    return 0;
}

// The blank after the colon is required: blanks before the colon were stripped, so the colon
// ends the first word, and without a blank the name and token would run together.
int check_method_param(const char *line, Dependent *dd, DaxInitInfo *ei, const char *path) {
    if (!line || !dd || std::strncmp(line, "method_", 7) != 0) return 0;
    std::string_view rest;
    std::string_view first = first_word(line, &rest);
    std::string_view second = first_word(rest);
    if (second.empty()) return malformed_method(line, first, path);
    std::string name(first.substr(0, first.size() - 1));
    int value = 0;
    if (!translate_method_arg(std::string(second).c_str(), &value)) return 0;
    if (set_method(dd, ei, name.c_str(), value)) return 1;
    qor_msg(QOR_MSG_CAM_ERROR, "WARNING: unknown method direcive \"%s\" (ignored)\n", name.c_str());
    return 0;
}

} // extern "C"
