// What the Camera Link simulator's files share: its registers and the record the generator is
// programmed from.
#pragma once

#include "abi/register_map.h"
#include "libdax.h"

namespace qor::clsim {

using namespace qor::regs;

// DAX_CFG on a simulator: 8 holds the timing generator, 0 lets it run.
constexpr uint32_t kGeneratorStop = 0x08;
constexpr uint32_t kGeneratorRun = 0x00;

// CLSIM_CFGA: the record's flag bits 0-7 in the opposite order.
constexpr int kLinescan = 0x80, kLvcont = 0x40, kRven = 0x20, kUartloop = 0x10, kSmallok = 0x08,
              kIntlven = 0x04, kFirstfc = 0x02, kDatacnt = 0x01;
// CLSIM_CFGC.
constexpr int kLed = 0x80, kTrigsrc = 0x08, kTrigpol = 0x04, kTrigframe = 0x02, kTrigline = 0x01;

// The counters' ranges: a line of up to 2^16 clocks, a frame of up to 2^24 lines of which up
// to 2^16 are active.
constexpr long kMaxLineClocks = 1L << 16;
constexpr long kMaxActiveLines = 1L << 16;
constexpr long kMaxFrameLines = 1L << 24;

// Taps the interface expects: the data path register's high nibble plus one.
int register_taps(DaxDev *dev);

// The record's image size from its height and the line pitch of its width and depth.
void update_imagesize(DaxDev *dev);

} // namespace qor::clsim
