// Readout and exposure modes of the camera families that switch them by serial command (DVC,
// Kodak, Atmel), the shutter lock, and binning with the region of interest it implies. A mode
// decides who times the exposure: the camera from its serial setting (groups A and B, B with
// the grabber's control line enabled) or the grabber's exposure timer (group C).

#include <cstdio>
#include <cstring>
#include <string>

#include "abi/register_map.h"
#include "camera/serial_internal.h"

using dax::serial::record;
using namespace qor::regs;

namespace {

constexpr int kAiaSer = 3; // the camera times the exposure from its serial setting
constexpr int kAiaMcl = 1; // the grabber's exposure timer does
constexpr int kKeep = -1;  // a timeout multiplier the mode leaves alone

enum class Group { A, B, C };

struct Mode {
    const char *name;
    Group group;
    int min, max;
    int timeout_multiplier; // or kKeep
};

constexpr Mode kDvcModes[] = {
    {"NOR", Group::A, 1, 2047, 1},     {"ULT", Group::A, 1, 2047, 10},
    {"HNL", Group::A, 1, 1044, kKeep}, {"HDL", Group::A, 1, 1044, kKeep},
    {"NFR", Group::A, 1, 2047, 5},     {"NRR", Group::A, 1, 2047, 1},
    {"HDO", Group::B, 1, 1044, 1},     {"PDX", Group::C, 1, 25500, 1},
};
constexpr Mode kKodakModes[] = {{"CS", Group::A, 1, 512, kKeep},
                                {"TR", Group::B, 1, 255, kKeep},
                                {"CD", Group::C, 1, 25500, kKeep}};
constexpr Mode kAtmelModes[] = {{"T=0", Group::A, 0, 0, kKeep},
                                {"T=1", Group::A, 1, 2000, kKeep},
                                {"T=2", Group::B, 1, 1044, 1},
                                {"T=3", Group::C, 1, 25500, 1}};

template <size_t N> const Mode *find_mode(const Mode (&modes)[N], const char *name) {
    for (const Mode &m : modes)
        if (name && std::strcmp(m.name, name) == 0) return &m;
    return nullptr;
}

// The record and the interface registers for a mode; the camera's serial exposure word for the
// groups in which the camera times the exposure.
void apply_mode(DaxDev *dev, const Mode &m, const char *exposure_word) {
    Dependent &dd = *dev->dd_p;
    dd.shutter_speed_min = m.min;
    dd.shutter_speed_max = m.max;
    if (m.timeout_multiplier != kKeep) dd.timeout_multiplier = m.timeout_multiplier;
    bool camera_times = m.group != Group::C;
    dd.camera_shutter_timing = camera_times ? kAiaSer : kAiaMcl;
    dd.trig_pulse = camera_times ? 1 : 0;
    dd.mode_cntl_norm = m.group == Group::A ? 0 : kModeCntlGrabberExposure;
    qor_reg_write(dev, kModeCntl, static_cast<uint32_t>(dd.mode_cntl_norm));
    uint32_t cfg = qor_reg_read(dev, DAX_CFG) & ~(kDaxCfgTrig | kDaxCfgInvShutter);
    if (m.group == Group::A) cfg |= kDaxCfgTrig | kDaxCfgInvShutter;
    if (m.group == Group::B) cfg |= kDaxCfgTrig;
    qor_reg_write(dev, DAX_CFG, cfg);
    std::snprintf(dd.serial_exposure, sizeof dd.serial_exposure, "%s",
                  camera_times ? exposure_word : "");
}

int send(DaxDev *dev, const std::string &cmd) { return dax_serial_command(dev, cmd.c_str()); }

} // namespace

extern "C" {

int dax_set_mode_dvc(DaxDev *dev, const char *mode) {
    if (!record(dev)) return -1;
    const Mode *m = find_mode(kDvcModes, mode);
    if (!m) {
        qor_msg(QOR_MSG_CAM_WARN, "WARNING: unsupported DVC mode: %s\n", mode ? mode : "");
        return -1;
    }
    apply_mode(dev, *m, "EXP");
    send(dev, std::string("MDE ") + mode);
    return 0;
}

int dax_set_mode_kodak(DaxDev *dev, const char *mode) {
    if (!record(dev)) return -1;
    const Mode *m = find_mode(kKodakModes, mode);
    if (!m) return -1;
    apply_mode(dev, *m, "EXE");
    send(dev, std::string("MDE ") + mode);
    return 0;
}

int dax_set_mode_atmel(DaxDev *dev, const char *mode) {
    if (!record(dev)) return -1;
    const Mode *m = find_mode(kAtmelModes, mode);
    if (!m) {
        qor_msg(QOR_MSG_CAM_WARN, "WARNING: unsupported ATMEL mode: %s\n", mode ? mode : "");
        return -1;
    }
    apply_mode(dev, *m, "I=");
    send(dev, mode);
    return 0;
}

int dax_set_mode_hamamatsu(DaxDev *, ...) { return 0; }

int dax_enable_lock(DaxDev *dev, int lock) {
    Dependent *dd = record(dev);
    if (!dd) return -1;
    switch (dd->lock_shutter) {
    case 1: {
        uint32_t v = qor_reg_read(dev, kModeCntl);
        qor_reg_write(dev, kModeCntl, lock ? v | kModeCntlLock : v & ~kModeCntlLock);
        return 0;
    }
    case 3:
        return send(dev, lock ? "SHE OF" : "SHE ON");
    case 21:
        return send(dev, lock ? "SHE FO" : "SHE ON");
    case 22:
        return send(dev, lock ? "ASH O" : "ASH A");
    default:
        return dd->lock_shutter;
    }
}

} // extern "C"
