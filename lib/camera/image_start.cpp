// Starting image transfers on a camera channel: the ring and the continuous set-up made on
// demand, the one-at-a-time rule of cameras that cannot queue, and the serial trigger sent once
// per start.

#include <cstring>

#include "camera/acquisition.h"

namespace {

void send_trigger(DaxDev *dev) {
    const Dependent &dd = *dev->dd_p;
    if (dd.serial_trigger[0] == '\0') return;
    if (dax::serial_exposure_trigger(dd)) {
        qor_msg(QOR_MSG_CAM_DEBUG, "dax_trigger_specinst('%c')\n", dd.serial_trigger[0]);
        dax_serial_binary_command(dev, dd.serial_trigger, 1);
    } else {
        dax_serial_command(dev, dd.serial_trigger);
    }
}

} // namespace

bool dax::serial_exposure_trigger(const Dependent &dd) {
    bool specinst =
        dd.camera_shutter_timing == kSpecinstSerial || dd.camera_shutter_speed == kSpecinstSerial;
    return specinst && dd.serial_trigger[0] != '\0';
}

extern "C" void dax_start_images(DaxDev *dev, int count) {
    if (!dev || !dev->dd_p) return;
    Dependent &dd = *dev->dd_p;
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_start_images(%d) %d\n", count, dd.started_continuous);
    // The driver counts transfers unsigned: a negative count would start billions.
    if (count < 0) {
        qor_msg(QOR_MSG_CAM_ERROR, "dax_start_images(%d): cannot start a negative count\n", count);
        return;
    }
    if (dd.start_delay) qor_msleep(dd.start_delay);
    if (dev->ring_buffer_numbufs == 0 && dax_multibuf(dev, 1) != 0) return;
    if (dd.started_continuous == 0) dax_setup_continuous(dev);
    if (dd.force_single && count > 1) {
        qor_msg(QOR_MSG_CAM_WARN, "dax_start_images(): %d buffers requested; should only\n", count);
        qor_msg(QOR_MSG_CAM_WARN,
                "start one at a time when 'force_single' is set in config file\n");
        count = 1;
    }
    qor_start_buffers(dev, static_cast<uint32_t>(count));
    send_trigger(dev);
}

extern "C" void dax_start_image(DaxDev *dev) {
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_start_image()\n");
    dax_start_images(dev, 1);
}
