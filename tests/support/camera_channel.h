// A camera channel that closes itself, for the camera-layer tests, and the camera layer's
// messages switched on for a test to read.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "libdax.h"

struct ChannelCloser {
    void operator()(DaxDev *d) const { dax_close(d); }
};
using Channel = std::unique_ptr<DaxDev, ChannelCloser>;

// Channel 0 of a dax unit; throws (failing the test) when it does not open.
inline Channel open_camera(int unit) {
    Channel ch(dax_open_channel("dax", unit, 0));
    if (!ch) throw std::runtime_error("cannot open camera channel dax" + std::to_string(unit));
    return ch;
}

// Switches every level of the camera layer's messages on, for one scope.
class CameraMessagesOn {
  public:
    CameraMessagesOn() : old_(qor_msg_get_level(qor_msg_default_handle())) {
        qor_msg_set_level(qor_msg_default_handle(), old_ | QOR_MSG_CAM_ERROR | QOR_MSG_CAM_WARN |
                                                        QOR_MSG_CAM_INFO | QOR_MSG_CAM_DEBUG);
    }
    ~CameraMessagesOn() { qor_msg_set_level(qor_msg_default_handle(), old_); }
    CameraMessagesOn(const CameraMessagesOn &) = delete;
    CameraMessagesOn &operator=(const CameraMessagesOn &) = delete;

  private:
    uint32_t old_;
};
