// Exposure, gain and black level of the camera families with protocols of their own. The
// exposure method names the family; for gain and black level the camera class and model do,
// or the method fields. Out-of-range values are refused before anything is sent: a camera
// given a value it cannot take would otherwise receive a truncated or malformed command.

#include <strings.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "abi/register_map.h"
#include "camera/controls_internal.h"
#include "camera/serial_internal.h"

using dax::serial::kEtx;
using dax::serial::kStx;
using dax::serial::record;
using namespace qor::regs;

namespace dax::controls {
namespace {

constexpr int kAiaSer = 3;
constexpr int kHamamatsu4880 = 22;
constexpr int kSmdSerial = 33;
constexpr int kAiaSerEs40 = 34;
constexpr int kSpecInst = 36;
constexpr int kSu320 = 65;
constexpr int kBasler202k = 66;
constexpr int kAdimec = 67;
constexpr int kTimc1001 = 68;
constexpr int kPtm6710 = 69;
constexpr int kPtm1020 = 70;
constexpr int kAiaTrig = 71;
constexpr int kToshiba = 77;
constexpr int kCohu = 78;
constexpr int kAia32Gain = 32; // gain written through the mode-control register

constexpr int kSu320ReplyBytes = 20;
constexpr int kFamilyReplyMs = 200;
constexpr uint32_t kUtil2GainLatch = 0x40;

bool in_range(int value, int most) { return value >= 0 && value <= most; }

bool begins(const char *text, const char *prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool class_begins(const Dependent &dd, const char *family) {
    return std::strncmp(dd.camera_class, family, std::strlen(family)) == 0;
}

int command(DaxDev *dev, const char *format, ...) __attribute__((format(printf, 2, 3)));
int command(DaxDev *dev, const char *format, ...) {
    char text[64];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return dax_serial_command(dev, text);
}

int send(DaxDev *dev, const std::string &bytes) {
    return dax_serial_binary_command(dev, bytes.data(), static_cast<int>(bytes.size()));
}

// Cohu: STX, 0x01, the text, 0x81, ETX, answered in 7 bytes; then the frame "cT0" that makes
// the camera take the new value.
int cohu(DaxDev *dev, const std::string &text) {
    std::string frame = std::string{char(kStx), 0x01} + text + char(0x81) + char(kEtx);
    int result = send(dev, frame);
    wait_and_drain(dev, kFamilyReplyMs, 7);
    if (result >= 0) result = send(dev, std::string("\x02\x01\x63\x54\x30\x81\x03", 7));
    wait_and_drain(dev, kFamilyReplyMs, 7);
    return result < 0 ? -1 : 0;
}

// Toshiba: STX, a register and its value as four hexadecimal characters, ETX, answered in 3
// bytes; then "6E01", which makes the camera take it.
int toshiba(DaxDev *dev, int reg, int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X%02X", reg, value);
    int result = send(dev, char(kStx) + std::string(text) + char(kEtx));
    wait_and_drain(dev, kFamilyReplyMs, 3);
    if (result >= 0) result = send(dev, char(kStx) + std::string("6E01") + char(kEtx));
    wait_and_drain(dev, kFamilyReplyMs, 3);
    return result < 0 ? -1 : 0;
}

int specinst(DaxDev *dev, int param, int value, const char *name) {
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_set_%s_specinst(%d)\n", name, value);
    if (dax_specinst_setparam(dev, param, value) == 0) return 0;
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_set_%s_specinst() apparently FAILED\n", name);
    return -1;
}

int su320_exposure(DaxDev *dev, int value) {
    command(dev, "INT%d", value);
    int avail = dax_serial_wait(dev, 100, kSu320ReplyBytes);
    char reply[kSu320ReplyBytes + 1];
    int n = avail > 0 ? dax_serial_read(dev, reply, kSu320ReplyBytes) : 0;
    return n == kSu320ReplyBytes ? 0 : -1;
}

// The TIMC1001 takes its shutter index on the mode-control lines, bits 1 to 3.
int timc_exposure(DaxDev *dev, int value) {
    if (!in_range(value, 7)) return -1;
    record(dev)->shutter_speed = value;
    uint32_t mode = qor_reg_read(dev, kModeCntl);
    qor_reg_write(dev, kModeCntl, (mode & 0xF1) | static_cast<uint32_t>(value * 2));
    return 0;
}

// The grabber's gain latch: the value goes out on the mode-control lines while the latch bit
// of the second utility register is low, and is taken when it rises.
void latch_gain(DaxDev *dev) {
    uint32_t util2 = qor_reg_read(dev, kUtil2);
    uint32_t mode = qor_reg_read(dev, kModeCntl);
    qor_reg_write(dev, kUtil2, util2 & ~kUtil2GainLatch);
    qor_reg_write(dev, kModeCntl, static_cast<uint32_t>(record(dev)->gain));
    qor_reg_write(dev, kUtil2, util2 | kUtil2GainLatch);
    qor_reg_write(dev, kModeCntl, mode);
}

bool is_c8484(const Dependent &dd) {
    return strncasecmp(dd.camera_class, "Hamamatsu", 9) == 0 &&
           (begins(dd.camera_model, "C8484") || begins(dd.camera_model, "8484"));
}

bool is_pulnix_tm(const Dependent &dd) {
    return class_begins(dd, "PULNiX") &&
           (begins(dd.camera_model, "TM-6710") || begins(dd.camera_model, "TM-1020"));
}

} // namespace

int family_exposure(DaxDev *dev, int value) {
    const Dependent &dd = *record(dev);
    int m = dd.camera_shutter_timing;
    if (m == kSpecInst || dd.camera_shutter_speed == kSpecInst)
        return specinst(dev, 8, value, "exposure");
    switch (m) {
    case kAiaSer:
    case kHamamatsu4880:
    case kAiaSerEs40:
        return -1;
    case kSmdSerial:
        return smd_set_exposure(dev, value);
    case kSu320:
        return su320_exposure(dev, value);
    case kBasler202k:
        return dax_set_exposure_basler202k(dev, value);
    case kAdimec:
        return command(dev, "@IT%d", value) >= 0 ? 0 : -1;
    case kTimc1001:
        return timc_exposure(dev, value);
    case kPtm6710:
    case kPtm1020:
        return in_range(value, 9) && command(dev, ":SM%d", value) >= 0 ? 0 : -1;
    case kAiaTrig:
        return dax_set_exposure_mcl(dev, value);
    case kToshiba:
        return in_range(value, 255) ? toshiba(dev, 0x68, value) : -1;
    case kCohu:
        return in_range(value, 10) ? cohu(dev, "cE2," + std::to_string(value)) : -1;
    default:
        return dd.trig_pulse ? -1 : dax_set_exposure_mcl(dev, value);
    }
}

std::optional<int> family_gain(DaxDev *dev, int value) {
    const Dependent &dd = *record(dev);
    if (is_c8484(dd)) {
        if (value != 0 && value != 1) return -1;
        return command(dev, "CEG %c", value ? 'H' : 'L') >= 0 ? 0 : -1;
    }
    if (dd.camera_shutter_timing == kSpecInst || dd.camera_shutter_speed == kSpecInst)
        return specinst(dev, 0x0B, value, "gain");
    if (dd.camera_shutter_timing == kCohu)
        return in_range(value, 320) ? cohu(dev, "cB1," + std::to_string(value)) : -1;
    if (dd.camera_shutter_timing == kToshiba)
        return in_range(value, 255) ? toshiba(dev, 0x64, value) : -1;
    if (dd.set_gain == kSmdSerial) return smd_set_gain(dev, value);
    if (class_begins(dd, "Adimec")) return command(dev, "@GA%d", value) >= 0 ? 0 : -1;
    if (is_pulnix_tm(dd))
        return in_range(value, 255) && command(dev, ":GM%02X", value) >= 0 ? 0 : -1;
    if (dd.set_gain == kAia32Gain && dd.xilinx_rev >= 1 && dd.xilinx_rev <= 32) latch_gain(dev);
    return std::nullopt;
}

std::optional<int> family_blacklevel(DaxDev *dev, int value) {
    const Dependent &dd = *record(dev);
    if (dd.set_offset == kSmdSerial) return smd_set_blacklevel(dev, value);
    if (dd.camera_shutter_timing == kCohu)
        return in_range(value, 1023) ? cohu(dev, "cB0," + std::to_string(value)) : -1;
    if (class_begins(dd, "Adimec")) return command(dev, "@BL%d;%d", value, value) >= 0 ? 0 : -1;
    return std::nullopt;
}

} // namespace dax::controls
