// A camera channel: a board handle with the camera configuration record bound to it. The
// driver keeps one record per channel, so an open reads the record that the last
// initialisation stored, in whichever process that ran; the handle's copy is the working copy
// that the camera layer's setters change and store back.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "camera/camera_internal.h"
#include "libdax.h"

namespace {

// Boards with the Camera Link register set.
constexpr uint32_t kCameraLinkIds[] = {52, 145, 146, 147, 157, 158};
// The Camera Link simulator boards.
constexpr uint32_t kSimulatorIds[] = {74, 155};
// A grabber of id 145 becomes a simulator when its PROM holds a simulator configuration, whose
// file name begins with one of these: the single simulator and the dual one.
constexpr uint32_t kGrabberOrSimulatorId = 145;
constexpr const char *kSimulatorConfigurations[] = {"clsim", "dclsim"};

bool simulator_configuration(DaxDev *dev) {
    char name[256] = {};
    qor_flash_get_fname_auto(dev, name);
    for (const char *prefix : kSimulatorConfigurations)
        if (std::strncmp(name, prefix, std::strlen(prefix)) == 0) return true;
    return false;
}

template <size_t N> bool listed(const uint32_t (&ids)[N], uint32_t id) {
    for (uint32_t i : ids)
        if (i == id) return true;
    return false;
}

// The record as read from the driver; on failure the handle is closed and null returned.
DaxDev *bind_record(DaxDev *dev) {
    dev->dd_p = dax_alloc_dependent();
    if (!dev->dd_p || qor_get_dependent(dev, dev->dd_p) != 0) {
        dax_close(dev);
        return nullptr;
    }
    dev->tmpbufsize = 0;
    // The interface revision the camera layer programs for; the driver's copy keeps its own.
    dev->dd_p->xilinx_rev = 2;
    if (dev->dd_p->swinterlace != 0 || dev->dd_p->interlace_module[0] != '\0')
        dax_setup_postproc(dev, dev->dd_p, nullptr);
    return dev;
}

template <size_t N>
const char *text_field(DaxDev *dev, const char *name, char (Dependent::*field)[N]) {
    qor_msg(QOR_MSG_CAM_DEBUG, "%s()\n", name);
    return dev && dev->dd_p ? dev->dd_p->*field : nullptr;
}

} // namespace

extern "C" {

DaxDev *dax_open_channel(const char *devname, int unit, int channel) {
    dax::read_debug_environment();
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_open_channel('%s', %d, %d)\n", devname ? devname : "NULL", unit,
            channel);
    char name[64];
    std::snprintf(name, sizeof name, "%s", devname ? devname : "dax");
    DaxDev *dev = qor_open_channel(name, unit, channel);
    return dev ? bind_record(dev) : nullptr;
}

DaxDev *dax_open(const char *devname, int unit) { return dax_open_channel(devname, unit, 0); }

int dax_close(DaxDev *dev) {
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_close()\n");
    if (!dev) return -1;
    std::free(dev->dd_p);
    dev->dd_p = nullptr;
    std::free(dev->pInterleaver);
    dev->pInterleaver = nullptr;
    qor_free(dev->tmpbuf);
    dev->tmpbuf = nullptr;
    dev->tmpbufsize = 0;
    if (dev->output_buffers) {
        qor_free(dev->output_buffers);
        if (dev->output_base) qor_free(dev->output_base);
        dev->output_buffers = nullptr;
        dev->output_base = nullptr;
    }
    return qor_close(dev);
}

int dax_channel_initialized(int unit, int channel) {
    DaxDev *dev = dax_open_channel(nullptr, unit, channel);
    if (!dev) return 0;
    int configured = dev->dd_p->width != 0 && dev->dd_p->height != 0;
    dax_close(dev);
    return configured;
}

void *dax_alloc(int size) { return qor_alloc(size); }

void dax_free(void *p) { qor_free(p); }

int dax_access(const char *path, int mode) { return qor_access(const_cast<char *>(path), mode); }

int dax_perror(const char *text) { return qor_perror(text); }

const char *dax_camera_type(DaxDev *dev) {
    return text_field(dev, "dax_camera_type", &Dependent::cameratype);
}

const char *dax_get_cameratype(DaxDev *dev) {
    return text_field(dev, "dax_get_cameratype", &Dependent::cameratype);
}

const char *dax_get_camera_info(DaxDev *dev) {
    return text_field(dev, "dax_get_camera_info", &Dependent::camera_info);
}

const char *dax_get_camera_model(DaxDev *dev) {
    return text_field(dev, "dax_get_camera_model", &Dependent::camera_model);
}

const char *dax_get_camera_class(DaxDev *dev) {
    return text_field(dev, "dax_get_camera_class", &Dependent::camera_class);
}

// A name longer than the field is cut to it, as the field's other writers do.
int dax_set_cameratype(DaxDev *dev, const char *name) {
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_set_cameratype(%s)\n", name ? name : "");
    if (!dev || !dev->dd_p || !name) return -1;
    std::snprintf(dev->dd_p->cameratype, sizeof dev->dd_p->cameratype, "%s", name);
    return qor_set_dependent(dev, dev->dd_p);
}

int dax_is_cameralink(DaxDev *dev) {
    if (!dev) return 0;
    if (listed(kCameraLinkIds, dev->devid)) return 1;
    return dev->dd_p && dev->dd_p->cameralink ? 1 : 0;
}

int dax_is_simulator(DaxDev *dev) {
    if (!dev) return 0;
    if (listed(kSimulatorIds, dev->devid)) return 1;
    return dev->devid == kGrabberOrSimulatorId && simulator_configuration(dev) ? 1 : 0;
}

} // extern "C"
