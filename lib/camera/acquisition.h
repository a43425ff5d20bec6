// What the acquisition files of the camera layer share: the DMA state a new ring or a read
// starts from, the serial trigger of cameras that expose on a serial command, the frame-sync
// rule that turns a bad footer into a timeout.
#pragma once

#include <cstdint>

#include "abi/register_map.h"
#include "libdax.h"

namespace dax {

// The exposure method code of cameras that expose on a one-byte serial trigger and answer it.
constexpr int kSpecinstSerial = 36;

// True when the record asks for that trigger and gives the text to send.
bool serial_exposure_trigger(const Dependent &dd);

// Continuous mode off, continuous set-up to be done again, and every transfer starting with
// ENABLE_GRAB written to the command register. Returns the register action's result.
int stop_dma_state(DaxDev *dev);

// With frame-sync mode 2, a frame whose footer is bad becomes a driver timeout, unless the
// driver already counted one since t0 (the timeout count before the wait).
void frame_sync_timeout(DaxDev *dev, unsigned char *image, uint32_t t0);

// The SPI base of the timecode unit serving the handle's channel.
uint32_t timecode_base(const DaxDev *dev);

} // namespace dax
