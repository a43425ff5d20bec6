// Timing the grabber drives itself: a frame period that free-runs the camera or stretches
// frame valid, the trigger sources, an expose pulse, inverted pixel data, and a test whether a
// Camera Link camera is sending a pixel clock at all.

#include <chrono>
#include <thread>

#include "abi/register_map.h"
#include "camera/serial_internal.h"

using dax::serial::record;
using namespace qor::regs;

namespace {

constexpr int kFrameRateEnable = 54; // the period free-runs the camera
constexpr int kFvalAdjust = 55;      // the period stretches frame valid
constexpr uint32_t kPeriodUses = kDaxUtil3FvAdjust | kDaxUtil3FrameRate;
constexpr int kClockSamples = 5;

} // namespace

extern "C" {

int dax_set_frame_period(DaxDev *dev, int period, int method) {
    Dependent *dd = record(dev);
    if (!dd || dd->register_wrap) return -1;
    uint32_t util3 = qor_reg_read(dev, kDaxUtil3);
    auto p = static_cast<uint32_t>(period);
    qor_reg_write(dev, kFramePeriod0, p & 0xff);
    qor_reg_write(dev, kFramePeriod1, p >> 8 & 0xff);
    qor_reg_write(dev, kFramePeriod2, p >> 16 & 0xff);
    if (method == 0) qor_reg_write(dev, kDaxUtil3, util3 & ~kPeriodUses);
    if (method == kFrameRateEnable)
        qor_reg_write(dev, kDaxUtil3, (util3 & ~kPeriodUses) | kDaxUtil3FrameRate);
    if (method == kFvalAdjust)
        qor_reg_write(dev, kDaxUtil3, (util3 & ~kPeriodUses) | kDaxUtil3FvAdjust);
    return 0;
}

int dax_get_frame_period(DaxDev *dev) {
    if (!record(dev)) return 0;
    return static_cast<int>(qor_reg_read(dev, kFramePeriod0) +
                            256 * qor_reg_read(dev, kFramePeriod1) +
                            65536 * (qor_reg_read(dev, kFramePeriod2) & 0xff));
}

int dax_enable_external_trigger(DaxDev *dev, int flags) {
    if (!record(dev)) return -1;
    uint32_t v = qor_reg_read(dev, kUtil2);
    v = flags ? v | static_cast<uint32_t>(flags) : v & ~(kUtil2PhotoTrigger | kUtil2FieldIdTrigger);
    qor_reg_write(dev, kUtil2, v);
    return 0;
}

int dax_start_expose(DaxDev *dev) {
    if (!record(dev)) return -1;
    qor_reg_write(dev, kDaxCmd, kDaxCmdStartExpose);
    return 0;
}

void dax_invert(DaxDev *dev, int on) {
    Dependent *dd = record(dev);
    if (!dd) return;
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_invert()\n");
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_invert(%d)\n", on);
    uint8_t path = on ? dd->datapath_reg | kDataPathInvert : dd->datapath_reg & ~kDataPathInvert;
    qor_reg_write(dev, kDataPath, path);
    dd->datapath_reg = path;
}

int dax_invert_fval_interrupt(DaxDev *dev) {
    if (!record(dev)) return -1;
    qor_reg_write(dev, kDaxUtil3, qor_reg_read(dev, kDaxUtil3) | kDaxUtil3FvIntInvert);
    return 0;
}

// The clocks-per-line counter runs free on the camera's pixel clock: a camera that sends one
// makes it change between reads a millisecond apart. The counter is left free-running.
int dax_cl_camera_connected(DaxDev *dev) {
    Dependent *dd = record(dev);
    if (!dd || !(dax_is_cameralink(dev) || dd->cameralink)) return 0;
    uint32_t byteswap = qor_reg_read(dev, kByteSwap);
    qor_reg_write(dev, kClCfg2, qor_reg_read(dev, kClCfg2) | kClCfg2PixelClockFree);
    uint32_t last = 0;
    int changes = 0;
    for (int i = 0; i < kClockSamples; ++i) {
        uint32_t now = qor_reg_read(dev, kClocksPerLine);
        if (now != last) ++changes;
        last = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    qor_reg_write(dev, kByteSwap, byteswap);
    return changes > 1 ? 1 : 0;
}

} // extern "C"
