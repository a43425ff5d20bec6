// "xregwrite_<offset>: <hex byte>" lines queue writes to the board's 8-bit interface registers,
// carried out at initialisation. The queue is the record's 32 slot pairs; offset 0xff marks a
// free slot, which is why register 255 cannot be written this way.

#include <algorithm>
#include <cstdio>
#include <string>

#include "camera/config_internal.h"

namespace {

using namespace dax::config;

constexpr int kFreeSlot = 0xff;
constexpr int kLastRegister = 254;

// Returns 0, the same answer as for a line that is no register write at all, so a caller cannot
// tell bad syntax from a foreign line by the result; only a number out of range gives -1.
int expected_form(const char *line, const char *path) {
    qor_msg(QOR_MSG_LIB_DEBUG,
            "Error in parsing %s.  Expected:\n\n\txregwrite_<reg>: <hex_parameter>\n", path);
    qor_msg(QOR_MSG_LIB_DEBUG, "\nGot:\n\n\t%s\n", line);
    return 0;
}

// Accepts what read_decimal accepts at the front: blanks, one optional sign, then a digit.
// read_decimal fails alike for no number and for one too large, and this test tells them apart.
bool starts_with_number(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && is_space(text[i]))
        ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    return i < text.size() && text[i] >= '0' && text[i] <= '9';
}

// The register offset as "%d" reads it; a number too large for that is simply out of range.
std::optional<int32_t> register_offset(std::string_view text, std::string_view *rest) {
    if (!starts_with_number(text)) return std::nullopt;
    auto r = read_decimal(text, rest);
    if (r) return r;
    // Only a number beyond 32 bits gets here. The rest is set past its digits so that the colon
    // check still works, and INT32_MAX then fails the range check, even for a number with a minus
    // sign.
    size_t i = 0;
    while (i < text.size() && (is_space(text[i]) || text[i] == '+' || text[i] == '-'))
        ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        ++i;
    *rest = text.substr(i);
    return INT32_MAX;
}

// Takes the first free slot, so writes keep the order of their lines and a repeated register uses
// a slot each time. The slots must hold 0xff beforehand: a zeroed one would count as a write to
// register 0.
void queue_write(Dependent &dd, int reg, int value) {
    for (int i = 0; i < DAX_MAX_XREGWRITES; ++i) {
        if (dd.xilinx_flag[i] == kFreeSlot) {
            dd.xilinx_flag[i] = static_cast<uint8_t>(reg);
            dd.xilinx_value[i] = static_cast<uint8_t>(value);
            return;
        }
    }
    std::printf("Error! Too_many xregwrite_ directives (max %d)\n", DAX_MAX_XREGWRITES);
}

} // namespace

// Returns 1 for an accepted line. "xregwrite_12: 0x1f" gives register 12, the rest ": 0x1f" and
// the value 31.
extern "C" int check_xilinx_param(const char *line, Dependent *dd, const char *path) {
    constexpr std::string_view prefix = "xregwrite_";
    if (!line || !dd || std::strncmp(line, prefix.data(), prefix.size()) != 0) return 0;
    std::string_view rest;
    auto reg = register_offset(std::string_view(line).substr(prefix.size()), &rest);
    if (!reg || rest.empty() || rest[0] != ':') return expected_form(line, path);
    std::string_view token = first_word(rest.substr(1));
    if (token.empty()) return expected_form(line, path);
    if (*reg < 0 || *reg > kLastRegister) {
        qor_msg(QOR_MSG_CAM_ERROR,
                "Error in parsing %s.  Address %d is out of range for xilinx_%d.\n", path, *reg,
                *reg);
        qor_msg(QOR_MSG_CAM_ERROR, "Legal values are 0 through %d\n", kLastRegister);
        return -1;
    }
    auto number = read_hex_token(token);
    if (!number) return expected_form(line, path);
    // read_hex_token saturates at 2^32, which a plain cast would turn into 0 and let through the
    // check below; the clamp keeps it out of range.
    auto value = static_cast<uint32_t>(std::min<uint64_t>(*number, UINT32_MAX));
    if (value > 0xff) {
        qor_msg(QOR_MSG_CAM_ERROR,
                "Error in parsing %s.  Value %x is out of range for xilinx_%d.\n", path, value,
                *reg);
        qor_msg(QOR_MSG_CAM_ERROR, "Legal values are 0 through ff\n");
        return -1;
    }
    queue_write(*dd, *reg, static_cast<int>(value));
    return 1;
}
