/*
 * Opens a channel with a zeroed record of its own in dd_p, and raises the message level for a
 * scope.
 */
#include "support/camera_channel.h"

#include <stdexcept>

CameraChannel::CameraChannel(const char *family, int unit, int channel)
    : dev_(qor_open_channel(family, unit, channel)) {
    if (!dev_)
        throw std::runtime_error("cannot open " + std::string(family) + std::to_string(unit) +
                                 " channel " + std::to_string(channel));
    dev_->dd_p = static_cast<Dependent *>(std::calloc(1, DAX_DEPENDENT_BLOCK_SIZE));
}

CameraChannel::~CameraChannel() {
    // Fetched before the close, so that dev_ is not read afterwards; the record itself is freed
    // only once the channel is closed.
    Dependent *record = dev_->dd_p;
    qor_close(dev_);
    std::free(record);
}

CameraMessagesOn::CameraMessagesOn() : old_(qor_msg_get_level(qor_msg_default_handle())) {
    qor_msg_set_level(qor_msg_default_handle(), old_ | QOR_MSG_CAM_ERROR | QOR_MSG_CAM_WARN |
                                                    QOR_MSG_CAM_INFO | QOR_MSG_CAM_DEBUG);
}

CameraMessagesOn::~CameraMessagesOn() { qor_msg_set_level(qor_msg_default_handle(), old_); }
