// Exposure, gain and black level: one call each, whatever the camera. The record says how:
// the exposure method picks the grabber's own timer or a camera family's protocol, the serial
// format says whether the camera takes text or bytes, and the command words hold the camera's
// text. Each setter keeps the requested value in the record before it talks to the camera, so
// a camera that refuses leaves the record holding what was asked.

#include <cstdarg>
#include <cstdio>
#include <string>

#include "camera/controls_internal.h"
#include "camera/serial_internal.h"

using dax::serial::record;
using dax::serial::store_record;
using namespace dax::controls;

namespace {

constexpr int kAiaMcl = 1;
constexpr int kHamamatsu4880 = 22;
constexpr int kAiaMcl100us = 52;
constexpr uint32_t kGrabberExposureBits = 0xF0; // mode-control bits: the grabber exposes

bool grabber_times(const Dependent &dd) {
    return dd.camera_shutter_timing == kAiaMcl100us ||
           (dd.camera_shutter_timing == kAiaMcl && (dd.mode_cntl_norm & kGrabberExposureBits) &&
            dd.trig_pulse == 0);
}

bool is_text_format(int format) {
    return format == DAX_SERIAL_ASCII || format == DAX_SERIAL_PULNIX_1010 ||
           format == DAX_SERIAL_ASCII_HEX;
}

std::string printed(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string printed(const char *format, ...) {
    char text[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// The exposure as the text formats give it: a time for the Hamamatsu 4880, the word and the
// value joined (format 2) or in hexadecimal (format 3), else the command word's text.
std::optional<std::string> exposure_text(const Dependent &dd, int value) {
    if (dd.camera_shutter_timing == kHamamatsu4880) {
        if (value < 0) return std::nullopt;
        return printed("%s %04d:%02d.%03d", dd.serial_exposure, value / 60000, value % 60000 / 1000,
                       value % 1000);
    }
    if (dd.serial_format == DAX_SERIAL_PULNIX_1010)
        return printed("%s%d", dd.serial_exposure, value);
    if (dd.serial_format == DAX_SERIAL_ASCII_HEX)
        return printed("%s %02x", dd.serial_exposure, static_cast<unsigned>(value));
    return command_text(dd.serial_exposure, value);
}

int text_exposure(DaxDev *dev, int value) {
    const Dependent &dd = *record(dev);
    auto text = exposure_text(dd, value);
    if (!text || text->empty()) return -1;
    int result = dax_serial_command(dev, text->c_str());
    wait_for_reply(dev, dd.serial_timeout, dd.serial_respcnt);
    return result;
}

// Format 1 sends the exposure word's bytes but reports -1: whether the camera took them is
// unknown, as no reply is checked.
int binary_exposure(DaxDev *dev, int value) {
    const Dependent &dd = *record(dev);
    if (dd.serial_exposure[0]) send_binary_word(dev, dd.serial_exposure, value);
    return -1;
}

// Gain and black level as ASCII text: sent even for an empty word (a space and the value).
int text_control(DaxDev *dev, const char *word, int value) {
    auto text = command_text(word, value);
    if (!text) return -1;
    int result = dax_serial_command(dev, text->c_str());
    wait_for_reply(dev, record(dev)->serial_timeout, 64);
    return result;
}

// Keeps the value in the record and the driver's copy; false when the driver refuses it.
bool keep(DaxDev *dev, int32_t Dependent::*field, int value, int *stored) {
    record(dev)->*field = value;
    *stored = store_record(dev);
    return *stored >= 0;
}

} // namespace

extern "C" {

int dax_set_exposure(DaxDev *dev, int value) {
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_set_exposure(%d)\n", value);
    int stored = -1;
    if (!record(dev) || !keep(dev, &Dependent::shutter_speed, value, &stored)) {
        qor_msg(QOR_MSG_CAM_DEBUG, "dax_set_exposure ret %d\n", -1);
        return -1;
    }
    dax_auto_set_timeout(dev);
    const Dependent &dd = *record(dev);
    int result;
    if (grabber_times(dd))
        result = dax_set_exposure_mcl(dev, value);
    else if (is_text_format(dd.serial_format))
        result = text_exposure(dev, value);
    else if (dd.serial_format == DAX_SERIAL_BINARY)
        result = binary_exposure(dev, value);
    else
        result = family_exposure(dev, value);
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_set_exposure returns %d\n", result);
    return result;
}

int dax_set_gain(DaxDev *dev, int value) {
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_set_gain(%d)\n", value);
    const Dependent *dd = record(dev);
    if (!dd) return -1;
    int result = 0;
    keep(dev, &Dependent::gain, value, &result);
    if (dd->serial_gain[0] && dd->serial_format == DAX_SERIAL_BINARY)
        result = send_binary_word(dev, dd->serial_gain, value);
    else if (dd->serial_format == DAX_SERIAL_ASCII)
        result = text_control(dev, dd->serial_gain, value);
    else if (auto r = family_gain(dev, value))
        result = *r;
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_set_gain returning %d\n", result);
    return result;
}

int dax_set_blacklevel(DaxDev *dev, int value) {
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_set_blacklevel(%d)\n", value);
    const Dependent *dd = record(dev);
    if (!dd) return -1;
    int result = 0;
    keep(dev, &Dependent::level, value, &result);
    if (auto r = family_blacklevel(dev, value))
        result = *r;
    else if (dd->serial_offset[0] && dd->serial_format == DAX_SERIAL_BINARY)
        result = send_binary_word(dev, dd->serial_offset, value);
    else if (dd->serial_format == DAX_SERIAL_ASCII && dd->serial_offset[0])
        result = text_control(dev, dd->serial_offset, value);
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_set_blacklevel() %d\n", result);
    return result;
}

void dax_set_defaults(DaxDev *dev) {
    const Dependent *dd = record(dev);
    if (!dd) return;
    // Each setter may rewrite the record; the defaults are read before each call.
    if (dd->default_shutter_speed != DAX_UNSET) dax_set_exposure(dev, dd->default_shutter_speed);
    if (dd->default_gain != DAX_UNSET) dax_set_gain(dev, dd->default_gain);
    if (dd->default_offset != DAX_UNSET) dax_set_blacklevel(dev, dd->default_offset);
}

} // extern "C"
