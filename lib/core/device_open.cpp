// Opening and closing a unit and channel: the open sequence binds a handle to the driver (or
// to the dummy device's backing file) and learns which board it reached.

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/driver_command.h"
#include "libqor.h"

namespace {

// The debug variables are read at open until the process has once found them set. Opens may
// run on several threads at once.
std::atomic<bool> debug_env_found{false};
std::atomic<bool> debug_file_env_found{false};

void read_debug_environment() {
    if (debug_env_found) return;
    const char *debug = std::getenv("QORDEBUG");
    if (!debug) return;
    debug_env_found = true;
    if (debug[0] == '0') return;
    int v = std::atoi(debug);
    if (v > 0) qor_msg_add_level(qor_msg_default_handle(), QOR_MSG_LIB_INFO | QOR_MSG_LIB_DEBUG);
    if (!debug_file_env_found) {
        const char *file = std::getenv("QORDEBUGFILE");
        if (file) {
            debug_file_env_found = true;
            if (file[0] != '0') qor_msg_set_name(qor_msg_default_handle(), file);
        }
    }
    qor_msg(QOR_MSG_LIB_DEBUG, "environment DEBUG set to %d: enabling debug in qorlib\n", v);
}

bool starts_with(const char *s, const char *prefix) {
    return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

bool is_dummy_name(const char *name) {
    return starts_with(name, "dmy") || starts_with(name, "DMY");
}

// The device path: a path is taken as given, the dummy device is a file in the current
// directory, a board is its device node. Empty when it does not fit the 64-character field.
std::string device_path(const char *name, int unit, int channel, bool dummy) {
    char path[64];
    int n;
    if (name[0] == '/' || name[0] == '\\') {
        n = std::snprintf(path, sizeof path, "%s", name);
    } else if (dummy) {
        n = std::snprintf(path, sizeof path, "./%s%d", name, unit);
    } else {
        std::string lower(name);
        for (char &c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        n = channel > 0
                ? std::snprintf(path, sizeof path, "/dev/%s%d_%d", lower.c_str(), unit, channel)
                : std::snprintf(path, sizeof path, "/dev/%s%d", lower.c_str(), unit);
    }
    return n >= 0 && n < static_cast<int>(sizeof path) ? std::string(path) : std::string();
}

// A camera-family board must be opened as "dax", a general-purpose board as "fex"; the name
// is compared as the caller gave it.
const char *family_mismatch(const char *name, uint32_t devid) {
    uint32_t family = qor_devtype_from_id(devid);
    if (family == QOR_FAMILY_DAX && !starts_with(name, "dax")) return "dax";
    if (family == QOR_FAMILY_FEX && !starts_with(name, "fex")) return "fex";
    return nullptr;
}

// Reads the device id; a driver that cannot say which board it is has not opened.
bool read_device_id(QorDev *dev, bool verbose) {
    int status = 0;
    dev->devid = qor::get_u32(dev, qor::abi::QOR_CMD_GET_DEVICE_ID, &status);
    if (status != 0 && verbose)
        qor_msg_perror(QOR_MSG_LIB_ERROR, "qor_ioctl(QOR_CMD_GET_DEVICE_ID)");
    return status == 0;
}

bool reset_counts(QorDev *dev, bool verbose) {
    int status = qor::set_u32(dev, qor::abi::QOR_CMD_RESET_COUNTS, 0);
    if (status != 0 && verbose)
        qor_msg_perror(QOR_MSG_LIB_ERROR, "qor_ioctl(QOR_CMD_RESET_COUNTS)");
    return status == 0;
}

// A failed open leaves nothing open.
void disconnect(QorDev *dev) {
    qor_mac_close(dev->fd);
    dev->fd = 0;
}

// Reaches the driver and checks that the board belongs to the family the name asks for.
bool connect_board(QorDev *dev, const char *name, int unit, int channel, bool verbose) {
    dev->fd = qor_mac_open(dev->qor_devname, unit, channel);
    if (dev->fd == 0) {
        if (verbose)
            qor_msg(QOR_MSG_LIB_WARN,
                    "QOR %s open failed.\nCheck board installation and unit number, and try "
                    "restarting the computer\n",
                    dev->qor_devname);
        return false;
    }
    const char *wanted = nullptr;
    bool ok = read_device_id(dev, verbose) && !(wanted = family_mismatch(name, dev->devid));
    if (wanted && verbose) std::printf("%s not match for %s\n", dev->qor_devname, wanted);
    if (!ok) disconnect(dev);
    return ok;
}

bool open_dummy_file(QorDev *dev) {
    if (dev->fd != 0) return true;
    int fd = ::open(dev->qor_devname, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        qor_msg_printf_perror(QOR_MSG_LIB_ERROR, "qor_open_device: cannot open %s",
                              dev->qor_devname);
        return false;
    }
    dev->fd = static_cast<uint32_t>(fd);
    return true;
}

void set_open_state(QorDev *dev) {
    dev->devtype = qor_devtype_from_id(dev->devid);
    dev->donecount = 0;
    dev->tmpbuf = nullptr;
    dev->dd_p = nullptr;
    dev->b_count = 0;
    dev->buffer_granularity = 4096;
    dev->mezz.id = 0xffff;
    dev->reg_fifo_io = nullptr;
    dev->reg_fifo_cnt = nullptr;
    dev->reg_fifo_ctl = nullptr;
    dev->reg_intfc_off = nullptr;
    dev->reg_intfc_dat = nullptr;
}

QorDev *allocate_and_open(const char *name, int unit, int channel, int verbose) {
    auto *dev = static_cast<QorDev *>(std::calloc(1, sizeof(QorDev)));
    if (!dev) {
        char text[64];
        std::snprintf(text, sizeof text, "qorlib: malloc (%zx) in qor_open failed\n",
                      sizeof(QorDev));
        qor_msg_perror(QOR_MSG_LIB_WARN, text);
        return nullptr;
    }
    if (!qor_open_device_struct(dev, name, unit, channel, verbose)) {
        std::free(dev);
        return nullptr;
    }
    return dev;
}

} // namespace

extern "C" {

QorDev *qor_open_device_struct(QorDev *dev, const char *name, int unit, int channel, int verbose) {
    read_debug_environment();
    if (!dev) return nullptr;
    if (verbose)
        qor_msg(QOR_MSG_LIB_DEBUG, "qor_open_device(%s, %d)\n", name ? name : "(null)", unit);
    bool dummy = name && is_dummy_name(name);
    std::string path = name ? device_path(name, unit, channel, dummy) : std::string();
    if (path.empty()) {
        qor_msg(QOR_MSG_LIB_ERROR, "Illegal QOR device name (qor_open_device):  %.255s\n",
                name ? name : "(null)");
        return nullptr;
    }
    if (dummy) dev->devid = DMY_ID;
    std::memcpy(dev->qor_devname, path.c_str(), path.size() + 1);
    qor_msg(QOR_MSG_LIB_DEBUG, "parse open to %s\n", dev->qor_devname);
    dev->unit_no = static_cast<uint32_t>(unit);
    dev->channel_no = static_cast<uint32_t>(channel);
    if (verbose)
        qor_msg(QOR_MSG_LIB_WARN, "qor_devname %s unit %d channel %d\n", dev->qor_devname, unit,
                channel);
    if (dummy ? !open_dummy_file(dev) : !connect_board(dev, name, unit, channel, verbose))
        return nullptr;
    qor_msg(QOR_MSG_LIB_DEBUG, "qor_open for %s unit %d succeeded\n", name, unit);
    if (!qor::is_dummy(dev)) {
        bool ok =
            read_device_id(dev, verbose) && (qor::is_dummy(dev) || reset_counts(dev, verbose));
        if (!ok) {
            disconnect(dev);
            return nullptr;
        }
        dev->DMA_channels = static_cast<unsigned char>(qordev_channels_from_type(dev));
    }
    set_open_state(dev);
    return dev;
}

QorDev *qor_open(const char *device_name, int unit) {
    return allocate_and_open(device_name, unit, 0, 1);
}

QorDev *qor_open_quiet(const char *device_name, int unit) {
    return allocate_and_open(device_name, unit, 0, 0);
}

QorDev *qor_open_channel(const char *device_name, int unit, int channel) {
    return allocate_and_open(device_name, unit, channel, 1);
}

QorDev *qor_open_device(const char *device_name, int unit, int channel, int verbose) {
    return allocate_and_open(device_name, unit, channel, verbose);
}

int qor_close_device(QorDev *handle) {
    qor_msg(QOR_MSG_LIB_DEBUG, "qor_close()\n");
    if (!handle) return 0;
    // Event threads use the connection and the record, and the driver writes into the ring:
    // both stop before the connection closes and the memory goes.
    for (int type = 0; type < QOR_MAX_EVENT_TYPES; ++type)
        qor_remove_event_func(handle, type);
    if (handle->ring_buffers_configured) qor_disable_ring_buffers(handle);
    if (handle->fd != 0) {
        if (qor::is_dummy(handle))
            ::close(static_cast<int>(handle->fd));
        else
            qor_mac_close(handle->fd);
        handle->fd = 0;
    }
    return 0;
}

int qor_close(QorDev *handle) {
    qor_close_device(handle);
    std::free(handle);
    return 0;
}

} // extern "C"
