// The picture timeout: how long a wait for an image may take before the driver gives up. By
// default it follows the camera (the time to read a frame out at the pixel clock, plus the
// exposure); a caller may set it, and then changes of exposure leave it alone.

#include "camera/acquisition.h"

namespace {

constexpr int kMinPixelClock = 5;
constexpr int kMinExposure = 500;
constexpr int kMinTimeout = 500;

void store_record(DaxDev *dev) { qor_set_dependent(dev, dev->dd_p); }

// The readout of one frame in milliseconds at a pixel clock of pclock MHz, counted as the
// driver's original rule does: 32-bit arithmetic from left to right.
int readout_ms(const Dependent &dd, int mult) {
    int bytes = (dd.depth + 7) / 8;
    return dd.cam_width * mult * dd.cam_height * bytes / 4000 / (dd.pclock_speed / 5);
}

} // namespace

extern "C" int dax_get_timeout(DaxDev *dev) {
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_get_timeout()\n");
    return qor_get_rtimeout(dev);
}

// A timeout of 0 would tell the driver to wait without limit, so a camera that stops would
// hang the caller for good; it is refused and the timeout kept.
extern "C" int dax_set_timeout(DaxDev *dev, int ms) {
    if (!dev || !dev->dd_p) return -1;
    Dependent &dd = *dev->dd_p;
    if (ms < 0) {
        qor_msg(QOR_MSG_CAM_DEBUG, "dax_set_timeout(%d) (< 0, going back to auto)\n", ms);
        dd.user_timeout_set = 0;
        store_record(dev);
        return dax_auto_set_timeout(dev);
    }
    if (ms == 0) {
        qor_msg(QOR_MSG_CAM_ERROR,
                "dax_set_timeout(0): a wait would have no time limit; keeping %d ms (use -1 "
                "for the automatic timeout)\n",
                qor_get_rtimeout(dev));
        return -1;
    }
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_set_timeout(%d) (user set, overriding auto)\n", ms);
    dd.user_timeout_set = 1;
    dd.user_timeout = ms;
    store_record(dev);
    return qor_set_rtimeout(dev, ms);
}

extern "C" int dax_picture_timeout(DaxDev *dev, int ms) { return dax_set_timeout(dev, ms); }

extern "C" int dax_auto_set_timeout(DaxDev *dev) {
    if (!dev || !dev->dd_p) return -1;
    Dependent &dd = *dev->dd_p;
    int mult = dd.timeout_multiplier > 0 ? dd.timeout_multiplier : 1;
    int current = qor_get_rtimeout(dev);
    if (dd.pclock_speed < kMinPixelClock) dd.pclock_speed = kMinPixelClock;
    int exposure = dd.shutter_speed < kMinExposure ? kMinExposure : dd.shutter_speed;
    int next = readout_ms(dd, mult) + exposure;
    qor_msg(QOR_MSG_CAM_DEBUG,
            "dax_auto_set_timeout(): current %d new %d exposure %d pclock %d pdiv %d mult %d "
            "user %d\n",
            current, next, exposure, dd.pclock_speed, dd.pclock_speed / 5, mult, dd.user_timeout);
    if (next < kMinTimeout) next = kMinTimeout;
    if (dd.user_timeout_set) {
        qor_msg(QOR_MSG_CAM_DEBUG, "  user set to %d - overriding auto\n", dd.user_timeout);
        if (dd.user_timeout && dd.user_timeout < next) {
            qor_msg(QOR_MSG_CAM_DEBUG,
                    "  Warning: exposure %d msecs user specified timeout %d msecs\n", exposure,
                    dd.user_timeout);
            qor_msg(QOR_MSG_CAM_DEBUG, "  not automatically increased since user specified\n");
        }
        return 0;
    }
    qor_msg(QOR_MSG_CAM_DEBUG, "  setting picture timeout from %d to %d\n", current, next);
    return qor_set_rtimeout(dev, next);
}

extern "C" int dax_timeouts(DaxDev *dev) {
    int n = static_cast<int>(qor_timeouts(dev));
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_timeouts(%d)\n", n);
    return n;
}
