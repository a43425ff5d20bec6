// What the record holds of the three controls: the last values set, their limits from the
// configuration file (reported, not enforced), and the exposure method. Plus the aperture and
// mode calls that no camera uses any more, kept so that old programs still link.

#include "camera/serial_internal.h"

using dax::serial::record;

namespace {

constexpr int kNoRecord = -1;

int field(DaxDev *dev, int32_t Dependent::*f) {
    const Dependent *dd = record(dev);
    return dd ? dd->*f : kNoRecord;
}

} // namespace

extern "C" {

int dax_get_exposure(DaxDev *dev) {
    int v = field(dev, &Dependent::shutter_speed);
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_get_exposure() %d\n", v);
    return v;
}

int dax_get_gain(DaxDev *dev) {
    int v = field(dev, &Dependent::gain);
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_get_gain() %d\n", v);
    return v;
}

int dax_get_blacklevel(DaxDev *dev) {
    int v = field(dev, &Dependent::level);
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_get_blacklevel() %d\n", v);
    return v;
}

int dax_get_min_shutter(DaxDev *dev) { return field(dev, &Dependent::shutter_speed_min); }
int dax_get_max_shutter(DaxDev *dev) { return field(dev, &Dependent::shutter_speed_max); }
int dax_get_min_gain(DaxDev *dev) { return field(dev, &Dependent::gain_min); }
int dax_get_max_gain(DaxDev *dev) { return field(dev, &Dependent::gain_max); }
int dax_get_min_offset(DaxDev *dev) { return field(dev, &Dependent::offset_min); }
int dax_get_max_offset(DaxDev *dev) { return field(dev, &Dependent::offset_max); }

int dax_shutter_method(DaxDev *dev) {
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_shutter_method()\n");
    return field(dev, &Dependent::camera_shutter_timing);
}

int dax_get_aperture(DaxDev *) {
    qor_msg(QOR_MSG_CAM_WARN, "dax_get_aperture is OBSOLETE\n");
    return -1;
}

int dax_set_aperture(DaxDev *, int) {
    qor_msg(QOR_MSG_CAM_WARN, "dax_set_aperture is OBSOLETE\n");
    return -1;
}

int dax_set_mode(DaxDev *, ...) { return -1; }

} // extern "C"
