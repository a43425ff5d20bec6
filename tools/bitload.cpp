// `dax bitload`: show a bitfile's header, or configure a board's interface FPGA from a bitfile
// (a path, or a name searched for among the installation's files for the board's FPGA parts)
// or from a configuration kept in the board's PROM.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cli.h"

namespace dax_tool {
namespace {

struct Options {
    bool show = false;
    bool verbose = false;
    std::string dir;  // where to search; empty: the installation's default
    std::string prom; // "ADDR.LEN-ADDR.LEN"
    std::string device;
    std::string name;
};

bool parse(int argc, char **argv, Options *o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "-i" || a == "--info") {
            o->show = true;
        } else if (a == "-v" || a == "--verbose") {
            o->verbose = true;
        } else if ((a == "-d" || a == "--dir") && i + 1 < argc) {
            o->dir = argv[++i];
        } else if ((a == "-p" || a == "--prom") && i + 1 < argc) {
            o->prom = argv[++i];
        } else if (a.starts_with("-")) {
            return false;
        } else if (o->show ? o->name.empty() : o->device.empty()) {
            (o->show ? o->name : o->device) = a;
        } else if (!o->show && o->prom.empty() && o->name.empty()) {
            o->name = a;
        } else {
            return false;
        }
    }
    if (o->show) return !o->name.empty() && o->device.empty() && o->prom.empty();
    return !o->device.empty() && (o->prom.empty() != o->name.empty());
}

// The library's reports of what it tried and loaded (and, with -v, how it searched) are this
// command's output; its errors stay on standard error.
int report(void *, int level, const char *text) {
    bool progress = (level & (QOR_MSG_ANY_INFO | QOR_MSG_LIB_DEBUG | QOR_MSG_APP_WARN)) != 0;
    // Both streams in the order things happened, whatever each one's buffering.
    std::fflush(stdout);
    FILE *out = progress ? stdout : stderr;
    int n = std::fputs(text, out);
    std::fflush(out);
    return n;
}

int show(const std::string &file) {
    QorFpgaFileHeader h;
    if (qor_bitfile_read_header(file.c_str(), &h, nullptr) < 0) {
        std::fprintf(stderr, "dax bitload: %s is not a readable bitfile\n", file.c_str());
        return kFailed;
    }
    std::printf("file          %s\n"
                "design        %s\n"
                "part          %s\n"
                "date          %s\n"
                "time          %s\n"
                "preamble      %s\n"
                "data offset   %d\n"
                "data size     %u bytes\n"
                "file size     %d bytes\n",
                file.c_str(), h.design_name, h.part_name, h.date, h.time,
                h.magic_type == 1 ? "vendor" : "alternate", h.data_offset, h.data_size,
                h.file_size);
    return kOk;
}

// The candidates the load will offer, in order, as the loader itself finds them.
void list_candidates(QorDev *dev, const Options &o) {
    char base[256];
    qor_bitload_basedir(dev, o.dir.c_str(), base);
    char name[256];
    ensure_bitfile_name(o.name.c_str(), name);
    char hint[128];
    qor_get_fpga_hint(dev, hint);
    QorFpgaFileList list;
    bf_init(&list);
    qor_get_bitfile_list(base, qor_bitload_devid_to_bitdir(static_cast<int>(dev->devid)), name,
                         board_chips, static_cast<int>(dev->devid), 0, &list, hint);
    std::printf("%d candidate%s for %s under %s%s%s\n", list.count, list.count == 1 ? "" : "s",
                name, base, hint[0] ? ", preferring FPGA part " : "", hint);
    for (int i = 0; i < list.count; ++i)
        std::printf("  %s  (%s)\n", list.entries[i].filename, list.entries[i].id_string);
    bf_destroy(&list);
}

int load_file(QorDev *dev, const Options &o) {
    list_candidates(dev, o);
    int rc = qor_bitload(dev, o.dir.empty() ? nullptr : o.dir.c_str(), o.name.c_str(), 0, 0);
    if (rc != 0) return kFailed;
    char path[128] = {};
    qor_get_bitpath(dev, path, sizeof path);
    std::printf("%s holds %s\n", o.device.c_str(), path);
    return kOk;
}

int load_prom(QorDev *dev, const Options &o) {
    unsigned a = 0, b = 0;
    int l = 0, m = 0;
    char end = 0;
    if (std::sscanf(o.prom.c_str(), "%x.%d-%x.%d%c", &a, &l, &b, &m, &end) != 4) {
        std::fprintf(stderr,
                     "dax bitload: '%s' is no PROM location (ADDR.LEN-ADDR.LEN, the "
                     "addresses hexadecimal)\n",
                     o.prom.c_str());
        return kUsage;
    }
    if (qor_bitload_from_prom(dev, a, l, b, m, 0) != 0) return kFailed;
    std::printf("%s loaded %d bytes from its PROM at 0x%x and %d at 0x%x\n", o.device.c_str(), l, a,
                m, b);
    return kOk;
}

} // namespace

int run_bitload(int argc, char **argv) {
    Options o;
    if (!parse(argc, argv, &o)) return kUsage;
    QorMsgHandle *messages = qor_msg_default_handle();
    qor_msg_set_function(messages, report);
    if (o.verbose) qor_set_verbosity(3);
    if (o.show) {
        // Why a header is refused is told at the information level.
        qor_msg_add_level(messages, QOR_MSG_LIB_INFO);
        return show(o.name);
    }
    Handle dev = open_device(o.device);
    if (!dev) {
        std::fprintf(stderr, "dax bitload: cannot open %s\n", o.device.c_str());
        return kFailed;
    }
    int rc = o.prom.empty() ? load_file(dev.get(), o) : load_prom(dev.get(), o);
    dev.reset();
    // A design may change what the board is; the next open sees it.
    if (Handle after = rc == kOk ? open_device(o.device) : nullptr)
        std::printf("device id %u (0x%x)\n", after->devid, after->devid);
    return rc;
}

} // namespace dax_tool
