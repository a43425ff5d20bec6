// Loading the interface FPGA. The board takes a configuration stream in one load request and
// says whether the FPGA accepted it (a stream built for another part, or a damaged one, is
// refused and leaves the FPGA unconfigured), so the loader offers the candidates of the
// search in turn until one is taken. A configuration can also come from the board's flash
// PROM, where it is stored bit-reversed relative to the order the FPGA takes it in.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/driver_command.h"
#include "libqor.h"

namespace {

// The largest PROM any board carries (1 Gbit): no stored configuration is longer.
constexpr int64_t kLargestProm = int64_t{128} << 20;

int set_load_mode(QorDev *dev, int flags) {
    return qor::set_u32(dev, qor::abi::QOR_CMD_SET_LOAD_MODE,
                        (flags & QOR_BITLOAD_LOAD_MODE) ? 1 : 0);
}

int no_file_system(QorDev *dev, const char *hint) {
    const char *parts[QOR_FPGA_NAMES_MAX + 1];
    if (qor_get_sorted_fpga_names(board_chips, static_cast<int>(dev->devid), 0, hint, parts) != 0) {
        qor_msg(QOR_MSG_ANY_ERROR, "2: Unable to determine FPGA for id 0x%02x\n", dev->devid);
        return -1;
    }
    // Each part's built-in stream would be "<part>_<name without .bit>"; this library
    // carries none.
    qor_msg(QOR_MSG_ANY_ERROR, "No matching bitfiles found\n");
    return -1;
}

// Offers each candidate to the board; the index of the one it took, or -1 with *status the
// last refusal (-1 when none could even be read).
int offer(QorDev *dev, QorFpgaFileList *list, int flags, int *status) {
    QorFpgaFile buffer;
    qor_bitfile_init(&buffer);
    bf_allocate_max_buffer(list, &buffer);
    int taken = -1;
    *status = -1;
    for (int i = 0; i < list->count && taken < 0; ++i) {
        const char *path = list->entries[i].filename;
        if (qor_bitfile_load_file(&buffer, path) != 0) continue;
        *status = qor_program_flash(dev, buffer.config_data, buffer.config_size,
                                    (flags & QOR_BITLOAD_MODE) ? 1 : 0);
        qor_msg(QOR_MSG_LIB_INFO, "Tried %s result = %s\n", path,
                *status == 0 ? "success" : "failure");
        if (*status == 0) taken = i;
    }
    qor_bitfile_destroy(&buffer);
    return taken;
}

void report_failure(const char *name) {
    qor_msg(QOR_MSG_APP_ERROR, "bitload(name=%s ) failed\n", name);
    qor_msg(QOR_MSG_APP_ERROR, "%s",
            qor_get_verbosity() > 1 ? "\n"
                                    : " (run with -v to look for the cause of the failure)\n");
}

// The bytes of one PROM range, bit-reversed, appended to out; false (reported) when the range
// does not lie within the PROM.
bool read_reversed(QorDev *dev, int code, uint32_t address, int length,
                   std::vector<unsigned char> *out) {
    qor_msg(QOR_MSG_LIB_INFO, "\naddr_p %06x\n", address);
    size_t at = out->size();
    out->resize(at + static_cast<size_t>(length));
    if (length == 0) return true;
    if (qor_flash_read_range(dev, code, address, out->data() + at, static_cast<uint32_t>(length)) !=
        0)
        return false;
    for (size_t i = at; i < out->size(); ++i)
        (*out)[i] = static_cast<unsigned char>(qor_flipbits((*out)[i]));
    return true;
}

} // namespace

extern "C" {

int qor_program_flash(QorDev *dev, const unsigned char *data, int count, int mode) {
    if (!dev || count < 0 || (!data && count > 0)) return -1;
    if (qor::is_dummy(dev)) return 0;
    qor::abi::FpgaLoadParam p{};
    p.address = reinterpret_cast<uintptr_t>(data);
    p.mode_status = static_cast<uint32_t>(mode);
    p.count = static_cast<uint32_t>(count);
    int status = qor::send_command(dev, {.code = qor::abi::QOR_CMD_LOAD_FPGA,
                                         .in = &p,
                                         .in_size = sizeof p,
                                         .out = &p,
                                         .out_size = sizeof p});
    return status != 0 ? status : static_cast<int>(p.mode_status);
}

int qor_bitload(QorDev *dev, const char *basedir, const char *name, int flags, int skip) {
    if (!dev || !name) return -1;
    set_load_mode(dev, flags);
    char base[256];
    qor_bitload_basedir(dev, basedir, base);
    char bitname[256];
    ensure_bitfile_name(name, bitname);
    if (dev->devid == 0x4C &&
        (std::strcmp(bitname, "aiag.bit") == 0 || std::strcmp(bitname, "aiagcl.bit") == 0)) {
        if (qor_bitload_select_channel_file(dev, bitname) != 0) return -1;
    }
    char hint[128];
    qor_get_fpga_hint(dev, hint);
    bool nofs = (flags & QOR_BITLOAD_NOFS) != 0;
    if (nofs) return no_file_system(dev, hint);
    qor_msg(QOR_MSG_LIB_DEBUG, "qor_bitload(basedir=%s bitpath=%s nofs=%d flags=0x%x skip=%d)\n",
            base, bitname, nofs ? 1 : 0, static_cast<unsigned>(flags), skip);
    const char *family = qor_bitload_devid_to_bitdir(static_cast<int>(dev->devid));
    qor_set_bitpath(dev, "");

    QorFpgaFileList list;
    bf_init(&list);
    int status = qor_get_bitfile_list(base, family, bitname, board_chips,
                                      static_cast<int>(dev->devid), 0, &list, hint);
    int taken = status == 0 ? offer(dev, &list, flags, &status) : -1;
    if (taken >= 0) {
        qor_set_bitpath(dev, bitname);
        qor_set_mezz_bitpath(dev, "");
        qor_correct_slashes(bitname);
        qor_msg(QOR_MSG_APP_WARN, "Loaded: %s %s\n", bitname, list.entries[taken].id_string);
        status = 0;
    } else {
        report_failure(bitname);
        if (status == 0) status = -1;
    }
    bf_destroy(&list);
    return status;
}

int qor_bitload_from_prom(QorDev *dev, uint32_t addr1, int len1, uint32_t addr2, int len2,
                          int flags) {
    if (!dev) return -1;
    set_load_mode(dev, flags);
    if (len1 < 0 || len2 < 0 || int64_t{len1} + len2 == 0 || int64_t{len1} + len2 > kLargestProm) {
        qor_msg(QOR_MSG_ANY_ERROR, "qor_bitload_from_prom: bad lengths %d and %d\n", len1, len2);
        return -1;
    }
    int code = qor_flash_prom_detect(dev, nullptr);
    if (code == 0) {
        qor_msg(QOR_MSG_ANY_ERROR, "qor_bitload_from_prom: no PROM found\n");
        return -1;
    }
    std::vector<unsigned char> stream;
    stream.reserve(static_cast<size_t>(len1) + static_cast<size_t>(len2));
    if (!read_reversed(dev, code, addr1, len1, &stream) ||
        !read_reversed(dev, code, addr2, len2, &stream))
        return -1;
    int status = qor_program_flash(dev, stream.data(), static_cast<int>(stream.size()), 1);
    if (status != 0)
        qor_msg(QOR_MSG_ANY_ERROR,
                "qor_bitload_from_prom: the board refused the configuration (status %d)\n", status);
    return status;
}

} // extern "C"
