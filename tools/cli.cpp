/*
 * Turns device strings into owning handles and gives printable text for board families and driver
 * versions. Both open functions parse the string first and return an empty handle when the unit is
 * negative; a failed open is repeated with reports on to tell the user why.
 */
#include "cli.h"

namespace dax_tool {

Handle open_device(const std::string &text) {
    char name[256];
    int channel = 0;
    int unit = qor_parse_unit_channel(text.c_str(), name, "dax", &channel);
    if (unit < 0) return nullptr;
    // Quiet when it works; when it does not, open again with the library's reports on, so
    // the user sees why.
    if (QorDev *dev = qor_open_device(name, unit, channel, 0)) return Handle(dev);
    return Handle(qor_open_device(name, unit, channel, 1));
}

Channel open_channel(const std::string &text, bool quiet) {
    char name[256];
    int channel = 0;
    int unit = qor_parse_unit_channel(text.c_str(), name, "dax", &channel);
    if (unit < 0) return nullptr;
    if (!quiet) return Channel(dax_open_channel(name, unit, channel));
    QorMsgHandle *messages = qor_msg_default_handle();
    uint32_t level = qor_msg_get_level(messages);
    qor_msg_set_level(messages, level & ~QOR_MSG_LIB_WARN);
    Channel dev(dax_open_channel(name, unit, channel));
    // Restored before the retry below, so its reports are not held back.
    qor_msg_set_level(messages, level);
    // Opened only for its reports: the temporary closes at once, and the caller still gets the
    // empty dev.
    if (!dev) Handle(qor_open_device(name, unit, channel, 1));
    return dev;
}

const char *family_name(uint32_t devtype) {
    switch (devtype) {
    case QOR_FAMILY_DAX:
        return "camera frame grabber";
    case QOR_FAMILY_FEX:
        return "general-purpose I/O board";
    case QOR_FAMILY_DUMMY:
        return "dummy device";
    case QOR_FAMILY_VUNA:
    case QOR_FAMILY_SORM:
    case QOR_FAMILY_TILK:
        return "legacy board";
    default:
        return "unknown board";
    }
}

std::string driver_version(QorDev *dev) {
    char text[128] = {};
    // An empty text counts as not reported, even when the call succeeds.
    if (qor_get_driver_version(dev, text, sizeof text) != 0 || text[0] == '\0')
        return "not reported";
    return text;
}

} // namespace dax_tool
