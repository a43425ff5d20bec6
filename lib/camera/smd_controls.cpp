// SMD cameras: byte registers over the serial line. A byte 0xC0 | r asks for register r, which
// the camera answers in one byte; 0x80 | r followed by a byte writes it. Which registers mean
// what depends on the camera type in register 3, read once per process (as is the type 0x38
// camera's rate in register 0x0A): the caches hold a value only once the camera has answered,
// so a camera switched on late is still recognised. No locks: one thread per process uses them.

#include <algorithm>
#include <string>

#include "camera/controls_internal.h"
#include "camera/serial_internal.h"

using dax::serial::record;

namespace dax::controls {
namespace {

constexpr int kUnread = DAX_UNSET;
int smd_type = kUnread;
int smd_rate = kUnread;

constexpr int kWriteWaitMs = 100;
constexpr int kFvalAdjust = 55;

int write_reply(DaxDev *dev) { return wait_and_drain(dev, kWriteWaitMs, 64, 127); }

int send(DaxDev *dev, std::initializer_list<int> bytes) {
    std::string b;
    for (int x : bytes)
        b += static_cast<char>(x & 0xff);
    return dax_serial_binary_command(dev, b.data(), static_cast<int>(b.size()));
}

// A register's value, or -1 when the camera did not answer. Stale bytes are dropped first so
// that the answer read is the register's.
int read_reg(DaxDev *dev, int reg) {
    int stale = dax_serial_get_numbytes(dev);
    char junk[65];
    if (stale > 0) dax_serial_read(dev, junk, std::min(stale, 64));
    send(dev, {reg});
    const Dependent &dd = *record(dev);
    int avail = dax_serial_wait(dev, dd.serial_timeout, dd.serial_respcnt);
    if (avail <= 0) return -1;
    char reply[65];
    int n = dax_serial_read(dev, reply, std::min(avail, 64));
    return n > 0 ? static_cast<unsigned char>(reply[0]) : -1;
}

int camera_type(DaxDev *dev) {
    if (smd_type != kUnread) return smd_type;
    int type = read_reg(dev, 0xC3);
    if ((type & 0xFFF) == 0xFFF) type = read_reg(dev, 0xC3);
    if (type >= 0) smd_type = type;
    return type;
}

int camera_rate(DaxDev *dev) {
    if (smd_rate != kUnread) return smd_rate;
    int rate = read_reg(dev, 0xCA);
    if (rate < 0)
        qor_msg(QOR_MSG_CAM_WARN, "libdax: no response from SMD camera rate reg read\n");
    else
        smd_rate = rate;
    return rate;
}

int unknown_type(int type) {
    qor_msg(QOR_MSG_CAM_WARN, "libdax: unknown SMD camera type %02x\n", type);
    return -1;
}

int r1(DaxDev *dev) {
    int v = read_reg(dev, 0xC2);
    if (v < 0) qor_msg(QOR_MSG_CAM_WARN, "libdax: no response from SMD R1 reg read\n");
    return v;
}

struct Dalstar {
    int code_bits, keep_mask, period;
};

// The exposure code of type 0x11 (bits 0 to 2 of R1) and the frame period it needs.
std::optional<Dalstar> dalstar_code(int value) {
    if (value == 0) return Dalstar{0, 0xFC, 65000};
    if (value == 1) return Dalstar{0x07, 0xFF, 65000};
    if (value == 2 || value == 3) return Dalstar{6, 0xF8, 64000};
    if (value >= 4 && value <= 6) return Dalstar{5, 0xF8, 62000};
    if (value == 8) return Dalstar{4, 0xF8, 58000};
    return std::nullopt;
}

int dalstar_exposure(DaxDev *dev, int value) {
    auto code = dalstar_code(value);
    if (!code) return -1;
    int reg1 = r1(dev);
    if (reg1 < 0) return -1;
    if (reg1 & 0x08) {
        int reg3 = read_reg(dev, 0xC8);
        int half = reg3 >= 0 && (reg3 & 0x40) ? 1 : 0;
        dax_set_frame_period(dev, code->period >> half, kFvalAdjust);
    }
    record(dev)->shutter_speed = value;
    return send(dev, {0x82, (reg1 & code->keep_mask) | code->code_bits});
}

int type14_code(int value) {
    if (value == 0) return 0x7D;
    if (value == 1) return 0x7B;
    if (value == 2) return 0x77;
    if (value <= 4) return 0x6F;
    if (value <= 8) return 0x5F;
    if (value <= 16) return 0x3F;
    return 0x00;
}

// Types 0x33 and 0x41 take microseconds; the picture timeout counts milliseconds.
int microsecond_exposure(DaxDev *dev, int value) {
    if (!(value >= 0 && value <= 0xFFFFFF)) return -1;
    Dependent &dd = *record(dev);
    dd.shutter_speed = value / 1000;
    dax_auto_set_timeout(dev);
    dd.shutter_speed = value;
    int r = send(dev, {0x8A, value});
    if (r >= 0) r = send(dev, {0x8B, value >> 8});
    if (r >= 0) r = send(dev, {0x8C, value >> 16});
    return r;
}

// The type 0x38 camera runs at a rate the picture timeout must allow for.
int rated_exposure(DaxDev *dev, int value) {
    if (!(value >= 0 && value <= 0xFF)) return -1;
    Dependent &dd = *record(dev);
    int rate = camera_rate(dev);
    if (rate >= 0 && dd.timeout_multiplier < rate) {
        dd.timeout_multiplier = rate;
        dax_auto_set_timeout(dev);
    }
    int r = send(dev, {0x82, value});
    write_reply(dev);
    return r;
}

} // namespace

void forget_smd_camera() {
    smd_type = kUnread;
    smd_rate = kUnread;
}

int smd_set_exposure(DaxDev *dev, int value) {
    int type = camera_type(dev);
    int r;
    switch (type) {
    case 0x11:
        r = dalstar_exposure(dev, value);
        break;
    case 0x14:
        r = value < 0 ? -1 : send(dev, {0x82, type14_code(value)});
        break;
    case 0x33:
    case 0x41:
        r = microsecond_exposure(dev, value);
        break;
    case 0x38:
        r = rated_exposure(dev, value);
        break;
    default:
        return unknown_type(type);
    }
    if (r < 0) return -1;
    write_reply(dev);
    return 0;
}

int smd_set_gain(DaxDev *dev, int value) {
    int type = camera_type(dev);
    if (type == 0x11 || type == 0x33) {
        if (value != 0 && value != 1) return -1;
        int reg1 = r1(dev);
        if (reg1 < 0) return -1;
        int r = send(dev, {0x82, value ? reg1 | 0x40 : reg1 & ~0x40});
        record(dev)->gain = value;
        write_reply(dev);
        return r < 0 ? -1 : 0;
    }
    if (type == 0x14) {
        send(dev, {0xC1});
        const Dependent &dd = *record(dev);
        int avail = dax_serial_wait(dev, dd.serial_timeout, dd.serial_respcnt);
        char reply[65];
        int n = avail > 0 ? dax_serial_read(dev, reply, std::min(avail, 64)) : 0;
        if (n != 1) return -1;
        int b = static_cast<unsigned char>(reply[0]);
        int r = send(dev, {0x81, value ? b | 0x10 : b & ~0x10});
        write_reply(dev);
        return r < 0 ? -1 : 0;
    }
    if (type == 0x41) {
        if (!(value >= 0 && value <= 0xFFFF)) return -1;
        int r = send(dev, {0x05, value});
        if (r >= 0) r = send(dev, {0x06, value >> 8});
        write_reply(dev);
        return r < 0 ? -1 : 0;
    }
    return 0;
}

int smd_set_blacklevel(DaxDev *dev, int value) {
    int type = camera_type(dev);
    if (type == 0x14 || type == 0x38) return 0;
    if (type == 0x11) {
        if (!(value >= 0 && value <= 0xFFF)) return -1;
        int reg3 = read_reg(dev, 0xC8);
        int result = 0;
        if (reg3 < 0) {
            qor_msg(QOR_MSG_CAM_WARN, "libdax: no response from Dalstar R3 reg read\n");
            result = -1;
        }
        int r = send(dev, {0x88, (reg3 & 0xF0) + (value & 0x0F)});
        if (r >= 0) r = send(dev, {0x84, value >> 4});
        write_reply(dev);
        return r < 0 ? -1 : result;
    }
    if (type == 0x41) {
        if (!(value >= 0 && value <= 0xFFFF)) return -1;
        int r = send(dev, {0x02, value});
        if (r >= 0) r = send(dev, {0x03, value >> 8});
        write_reply(dev);
        return r < 0 ? -1 : 0;
    }
    return -1;
}

} // namespace dax::controls
