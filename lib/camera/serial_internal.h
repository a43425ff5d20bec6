// What the serial link's files share: the handle's record, switching the receiver on, the
// driver's serial wait, the pace of the line and storing the record in the driver.
#pragma once

#include <string>

#include "libdax.h"

namespace dax::serial {

// Start and end of a framed message, and the camera's acknowledgements.
constexpr unsigned char kStx = 0x02;
constexpr unsigned char kEtx = 0x03;
constexpr unsigned char kAck = 0x06;
constexpr unsigned char kNak = 0x15;

// The fiber-optic board: its serial path runs through a remote unit, whose replies come as
// messages rather than bytes a wait can count.
constexpr uint32_t kFiberOpticId = 48;

// The record the handle carries, or null for a null handle or a handle opened without one.
inline Dependent *record(QorDev *dev) { return dev ? dev->dd_p : nullptr; }

// Switches the receiver and transmitter and their interrupts on unless the handle did so.
void ensure_enabled(QorDev *dev);

// The rate the record last set; "not set" is the power-up 9600.
int baud_of(const Dependent *dd);
// Milliseconds the line needs for one block at the record's rate: the pause between blocks
// of a long write and the wait per block of a blocking read.
int block_time_ms(const Dependent *dd);

// Driver command 58 (want count bytes, wait up to timeout_ms), logged as the camera layer's
// serial wait. Returns the bytes waiting; *status, when given, receives the transport status.
int wait_logged(QorDev *dev, int timeout_ms, int count, int *status = nullptr);

// Sends the record to the driver, so that later opens of the channel see it.
int store_record(QorDev *dev);

// Up to 16 bytes as "%02x" separated by ", ", for the byte-by-byte debug log.
std::string hex_bytes(const char *buf, int n);

} // namespace dax::serial
