// Exposure, gain and offset of the Basler 202k and of Duncan cameras, as writes of their framed
// protocols. A Basler write is answered by ACK; a Duncan write by a frame, read only to drain
// the line (the camera's answer is not checked, but a write the driver refused fails).

#include "camera/serial_internal.h"

using dax::serial::kAck;
using dax::serial::record;

namespace {

constexpr int kWrite = 0;
constexpr int kDuncanGain = 0x02;
constexpr int kDuncanExposure = 0x14;

// One register write, answered by ACK. The status starts as "no answer".
int basler_write(DaxDev *dev, int cmd, int len, int value) {
    if (dax_send_basler_command(dev, cmd, kWrite, len, value) < 0) return -1;
    unsigned char status = 0;
    dax_read_basler_frame(dev, &status, 1);
    return status == kAck ? 0 : -1;
}

bool fits(int value, int bytes) { return value >= 0 && value < 1 << (8 * bytes); }

int duncan_write(DaxDev *dev, int cmd, int value, int channel) {
    if (!fits(value, 2) || !fits(channel, 1)) return -1;
    unsigned char msg[] = {4,
                           0,
                           static_cast<unsigned char>(cmd),
                           static_cast<unsigned char>(channel),
                           static_cast<unsigned char>(value & 0xff),
                           static_cast<unsigned char>(value >> 8 & 0xff)};
    if (dax_send_duncan_frame(dev, msg, sizeof msg) < 0) return -1;
    unsigned char reply[4 + DAX_DUNCAN_BODY_MAX];
    dax_read_duncan_frame(dev, reply);
    return 0;
}

} // namespace

extern "C" {

int dax_set_exposure_basler202k(DaxDev *dev, int value) {
    if (!record(dev) || !fits(value, 3)) return -1;
    return basler_write(dev, 0xA6, 3, value);
}

int dax_set_gain_basler202k(DaxDev *dev, int a, int b) {
    if (!record(dev) || !fits(a, 2) || !fits(b, 2)) return -1;
    if (basler_write(dev, 0x80, 2, a) < 0) return -1;
    return basler_write(dev, 0x82, 2, b);
}

int dax_set_offset_basler202k(DaxDev *dev, int a, int b) {
    if (!record(dev) || !fits(a, 2) || !fits(b, 2)) return -1;
    if (basler_write(dev, 0x81, 2, a) < 0) return -1;
    return basler_write(dev, 0x83, 2, b);
}

int dax_set_exposure_duncan_ch(DaxDev *dev, int value, int channel) {
    if (!record(dev)) return -1;
    return duncan_write(dev, kDuncanExposure, value, channel);
}

int dax_set_gain_duncan_ch(DaxDev *dev, int value, int channel) {
    if (!record(dev)) return -1;
    return duncan_write(dev, kDuncanGain, value, channel);
}

int dax_set_gain_ch(DaxDev *, int value, int channel) {
    char which = channel == 1 ? 'A' : channel == 2 ? 'B' : '?';
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_set_gain_ch(%d, [%c]) ret %d\n", value, which, -1);
    return -1;
}

} // extern "C"
