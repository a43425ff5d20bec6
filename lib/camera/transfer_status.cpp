// What the board says about the last transfer and about the camera's frame-valid signal: the
// line width and line count a transfer delivered, whether a frame-valid edge ends a transfer,
// and the count of frames the camera sent.

#include "camera/acquisition.h"
#include "core/driver_command.h"

namespace {

using namespace qor::regs;

constexpr int kKeepTriggerInterrupt = 8;

// The status word of the buffer the last wait returned: width in the high half, lines in the
// low half.
uint32_t last_transfer_status(DaxDev *dev) {
    uint32_t n = dev->ring_buffer_numbufs;
    uint32_t index = n ? (dev->donecount - 1) % n : 0;
    uint32_t status = 0;
    qor::send_command(dev, {.code = qor::abi::QOR_CMD_GET_XFER_SIZE,
                            .in = &index,
                            .in_size = sizeof index,
                            .out = &status,
                            .out_size = sizeof status});
    return status;
}

} // namespace

extern "C" int dax_get_width_xferred(DaxDev *dev) {
    if (!dev) return -1;
    return static_cast<int>(last_transfer_status(dev) >> 16);
}

extern "C" int dax_get_lines_xferred(DaxDev *dev) {
    if (!dev) return -1;
    return static_cast<int>(last_transfer_status(dev) & 0xFFFF);
}

extern "C" int dax_set_fval_done(DaxDev *dev, int mode) {
    if (!dev || !dev->dd_p) return -1;
    uint8_t on = mode ? 1 : 0;
    qor::send_command(dev,
                      {.code = qor::abi::QOR_CMD_SET_FVAL_DONE, .in = &on, .in_size = sizeof on});
    if (mode != kKeepTriggerInterrupt)
        qor_reg_write(dev, kDaxUtil3, qor_reg_read(dev, kDaxUtil3) & ~kDaxUtil3TrigInt);
    dev->dd_p->fval_done = mode;
    return qor_set_dependent(dev, dev->dd_p);
}

extern "C" int dax_get_fval_done(DaxDev *dev) {
    return dev && dev->dd_p ? dev->dd_p->fval_done : 0;
}

extern "C" int dax_cl_get_fv_counter(DaxDev *dev) {
    if (!dev) return -1;
    return static_cast<int>(qor_reg_read(dev, kFvCounter));
}

extern "C" void dax_cl_reset_fv_counter(DaxDev *dev) {
    if (!dev) return;
    qor_reg_write(dev, kFvCounterReset, 1);
    qor_reg_write(dev, kFvCounterReset, 0);
}
