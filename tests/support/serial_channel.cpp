/*
 * Sets up a channel's serial record for a test, joins the bytes its port sent, and captures the
 * camera layer's reports.
 */
#include "support/serial_channel.h"

#include <cstdio>
#include <cstdlib>

#include "sim/qorsim.h"
#include "support/capture.h"

SerialChannel open_serial_channel(int unit, int channel, const std::string &prefix,
                                  const std::string &term, int timeout_ms) {
    SerialChannel c;
    c.dev.reset(dax_open_channel("dax", unit, channel));
    if (!c.dev) return c;
    // The record belongs to the open handle, so it must not be used once dev is gone.
    Dependent *dd = c.record = c.dev->dd_p;
    dd->serial_baud = DAX_UNSET;
    dd->serial_timeout = timeout_ms;
    // 0x100 lies just above the largest byte value, so no received byte can equal it.
    dd->serial_waitc = 0x100;
    dd->xilinx_rev = 4;
    // A prefix or terminator too long for its field is cut short but still ends in a NUL.
    std::snprintf(dd->serial_prefix, sizeof dd->serial_prefix, "%s", prefix.c_str());
    std::snprintf(dd->serial_term, sizeof dd->serial_term, "%s", term.c_str());
    return c;
}

std::string bytes_sent(const std::string &board, int channel) {
    std::string all;
    for (const qorsim::SerialBlock &b : qorsim::serial_blocks(board, channel))
        all += b.bytes;
    return all;
}

CameraDebugCapture::CameraDebugCapture(uint32_t levels)
    : saved_(qor_msg_get_level(qor_msg_default_handle())),
      capture_(std::make_unique<CaptureStream>(stderr)) {
    qor_msg_add_level(qor_msg_default_handle(), levels);
}

CameraDebugCapture::~CameraDebugCapture() { qor_msg_set_level(qor_msg_default_handle(), saved_); }

std::string CameraDebugCapture::finish() {
    std::string text = capture_->finish();
    // The destructor sets the same level again, which is harmless after an early finish.
    qor_msg_set_level(qor_msg_default_handle(), saved_);
    return text;
}
