// A camera channel for the serial link's tests: a channel opened with the record the driver
// keeps for it, whose serial fields are then set as a camera file would set them.
#pragma once

#include <memory>
#include <string>

#include "libdax.h"
#include "support/camera_channel.h"
#include "support/virtual_board.h"

struct SerialChannel {
    Channel dev;
    Dependent *record = nullptr; // the handle's own copy (dd_p)
    DaxDev *get() const { return dev.get(); }
};

// Channel `channel` of unit ("dax", unit) with a record for 9600 baud, prefix and terminator
// as given, a reply timeout of timeout_ms and no wait character; the driver's copy is left as
// it was. dev is null when the open fails.
SerialChannel open_serial_channel(int unit, int channel, const std::string &prefix = "",
                                  const std::string &term = "\r", int timeout_ms = 200);

// Every byte the channel's serial port sent in this process, in order.
std::string bytes_sent(const std::string &board, int channel);

// Reports at the given levels (by default the camera layer's debug and warning levels),
// captured from standard error while in scope.
class CameraDebugCapture {
  public:
    explicit CameraDebugCapture(uint32_t levels = QOR_MSG_CAM_DEBUG | QOR_MSG_CAM_WARN);
    ~CameraDebugCapture();
    CameraDebugCapture(const CameraDebugCapture &) = delete;
    CameraDebugCapture &operator=(const CameraDebugCapture &) = delete;
    std::string finish();

  private:
    uint32_t saved_;
    std::unique_ptr<class CaptureStream> capture_;
};
