// Which FPGA files are loaded: the driver keeps, per channel, the interface file's path and
// the mezzanine file names ("<channel 0>|<channel 1>" when the mezzanine's two FPGA channels
// carry different files). The handle mirrors them in bfd, and a small file in the current
// directory remembers the last interface file set on each unit, so that a later run can load
// the same one without asking.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/driver_command.h"

namespace {

using qor::abi::kBitpathSize;

constexpr char kBar = '|';

// The part after the last '/', or when there is none after the last '\'.
std::string base_name(const char *path) {
    std::string p(path ? path : "");
    size_t cut = p.find_last_of('/');
    if (cut == std::string::npos) cut = p.find_last_of('\\');
    return cut == std::string::npos ? p : p.substr(cut + 1);
}

void copy_text(char *buf, int size, const std::string &text) {
    if (buf && size > 0) std::snprintf(buf, static_cast<size_t>(size), "%s", text.c_str());
}

// A driver text slot, empty when the driver fails.
std::string read_slot(QorDev *dev, uint32_t code, int *status) {
    char text[kBitpathSize] = {};
    *status = qor::send_command(dev, {.code = code, .out = text, .out_size = sizeof text});
    if (*status != 0) text[0] = '\0';
    text[kBitpathSize - 1] = '\0';
    return text;
}

int write_slot(QorDev *dev, uint32_t code, const std::string &text) {
    char slot[kBitpathSize] = {};
    std::snprintf(slot, sizeof slot, "%s", text.c_str());
    return qor::send_command(dev, {.code = code, .in = slot, .in_size = sizeof slot});
}

std::string cache_file(const QorDev *dev) {
    return ".interface_bitfile." + std::to_string(dev->unit_no);
}

// The two mezzanine names of a driver text: one name is channel 0's alone.
struct MezzNames {
    std::string first;
    std::string second;
};

MezzNames split_mezz(const std::string &text) {
    size_t bar = text.find(kBar);
    if (bar == std::string::npos) return {text, ""};
    return {text.substr(0, bar), text.substr(bar + 1)};
}

} // namespace

extern "C" {

int qor_get_bitpath(QorDev *dev, char *buf, int size) {
    int status;
    copy_text(buf, size, read_slot(dev, qor::abi::QOR_CMD_GET_BITPATH, &status));
    return status;
}

int qor_get_bitname(QorDev *dev, char *buf, int size) {
    int status;
    std::string path = read_slot(dev, qor::abi::QOR_CMD_GET_BITPATH, &status);
    copy_text(buf, size, base_name(path.c_str()));
    return status;
}

int qor_set_bitpath(QorDev *dev, const char *path) {
    if (!path) return -1;
    int status = write_slot(dev, qor::abi::QOR_CMD_SET_BITPATH, path);
    qor_get_bitname(dev, dev->bfd.bitfile_name, sizeof dev->bfd.bitfile_name);
    qor_set_last_bitpath(dev, path);
    return status;
}

const char *qor_get_last_bitpath(QorDev *dev) {
    static char line[256];
    FILE *f = std::fopen(cache_file(dev).c_str(), "r");
    if (!f) return nullptr;
    // A longer first line is cut at the buffer's end.
    if (!std::fgets(line, sizeof line, f)) line[0] = '\0';
    std::fclose(f);
    line[std::strcspn(line, "\n")] = '\0';
    return line;
}

// Best effort: a directory that cannot take the file simply has no memory of the path. The
// file is never written through a link someone left in its place.
void qor_set_last_bitpath(QorDev *dev, const char *path) {
    if (!path) return;
    int fd = ::open(cache_file(dev).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                    0644);
    if (fd < 0) return;
    FILE *f = ::fdopen(fd, "w");
    if (!f) {
        ::close(fd);
        return;
    }
    std::fputs(path, f);
    std::fclose(f);
}

int qor_get_mezz_bitpath(QorDev *dev, char *buf, int size) {
    int status;
    copy_text(buf, size, read_slot(dev, qor::abi::QOR_CMD_GET_MEZZ_BITPATH, &status));
    return status;
}

int qor_set_mezz_bitpath(QorDev *dev, const char *path) {
    return write_slot(dev, qor::abi::QOR_CMD_SET_MEZZ_BITPATH, base_name(path));
}

int qor_get_mezz_chan_bitpath(QorDev *dev, char *buf, int size, int chan) {
    int status;
    MezzNames names = split_mezz(read_slot(dev, qor::abi::QOR_CMD_GET_MEZZ_BITPATH, &status));
    copy_text(buf, size, chan == 0 ? names.first : names.second);
    return status;
}

int qor_set_mezz_chan_bitpath(QorDev *dev, const char *path, int chan) {
    int status;
    MezzNames names = split_mezz(read_slot(dev, qor::abi::QOR_CMD_GET_MEZZ_BITPATH, &status));
    (chan == 0 ? names.first : names.second) = base_name(path);
    status = write_slot(dev, qor::abi::QOR_CMD_SET_MEZZ_BITPATH, names.first + kBar + names.second);
    qor_get_mezz_chan_bitpath(dev, dev->bfd.mezz_name0, sizeof dev->bfd.mezz_name0, 0);
    qor_get_mezz_chan_bitpath(dev, dev->bfd.mezz_name1, sizeof dev->bfd.mezz_name1, 1);
    return status;
}

} // extern "C"
