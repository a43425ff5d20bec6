// A camera channel for tests of the camera layer: a board channel whose handle carries a
// zero-filled 4096-byte record, as the driver's copy of a channel that was never configured
// reads, and the messages of the camera layer at its debug level caught for the test to read.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include "libdax.h"
#include "support/virtual_board.h"

class CameraChannel {
  public:
    // Throws (failing the test) when the channel does not open.
    CameraChannel(const char *family, int unit, int channel = 0);
    ~CameraChannel();
    CameraChannel(const CameraChannel &) = delete;
    CameraChannel &operator=(const CameraChannel &) = delete;

    DaxDev *dev() const { return dev_; }
    Dependent &record() const { return *dev_->dd_p; }

  private:
    DaxDev *dev_;
};

// Switches the camera layer's messages on, all levels, for one scope.
class CameraMessagesOn {
  public:
    CameraMessagesOn();
    ~CameraMessagesOn();
    CameraMessagesOn(const CameraMessagesOn &) = delete;
    CameraMessagesOn &operator=(const CameraMessagesOn &) = delete;

  private:
    uint32_t old_;
};
