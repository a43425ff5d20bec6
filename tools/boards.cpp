// `dax boards`: every board of every family with its PROM and the identity the PROM holds;
// `dax id`: enter a board's identity (serial and part numbers, clock, options, revision, MAC
// addresses) into its PROM's information blocks, asking first.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "cli.h"

namespace dax_tool {
namespace {

struct ListFree {
    void operator()(QorBoardInfo *p) const { std::free(p); }
};

// The identity the default segment's ESN block holds, or nothing readable.
bool read_identity(QorDev *dev, QorEmbeddedInfo *info) {
    char esn[64] = {}, osn[32] = {};
    qor_get_sns(dev, esn, osn);
    return esn[0] && qor_parse_esn(esn, info) == 0;
}

void print_board(const QorBoardInfo &b) {
    Handle dev(qor_open_quiet(b.type, b.unit));
    std::string name = std::string(b.type) + std::to_string(b.unit);
    EPinfo row = qor_get_prominfo(b.promcode);
    std::printf("%-6s %-10d %-27s %-5d %-22s", name.c_str(), b.id,
                family_name(qor_devtype_from_id(static_cast<uint32_t>(b.id))), b.promcode,
                b.promcode ? row.flash : "none");
    QorEmbeddedInfo info{};
    if (dev && b.promcode && read_identity(dev.get(), &info)) {
        char pn[16];
        std::printf(" %-10s %-13s %d MHz, rev %d%s%s\n", info.sn, qor_fmt_pn(info.pn, pn),
                    info.clock, info.rev, info.opt[0] && info.opt[0] != ' ' ? ", options " : "",
                    info.opt[0] != ' ' ? info.opt : "");
    } else {
        std::printf(" %s\n", b.promcode ? "no identity entered" : "-");
    }
}

} // namespace

int run_boards(int argc, char **argv) {
    const char *prefix = nullptr;
    int unit = -1;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if ((a == "-u" || a == "--unit") && i + 1 < argc) {
            char *end = nullptr;
            long u = std::strtol(argv[++i], &end, 10);
            if (*end || u < 0 || u > 31) return kUsage;
            unit = static_cast<int>(u);
        } else if (!a.starts_with("-") && !prefix && a.size() < 8) {
            prefix = argv[i];
        } else {
            return kUsage;
        }
    }
    int count = 0;
    std::unique_ptr<QorBoardInfo, ListFree> list(qor_detect_boards(prefix, unit, &count, 0));
    if (!list || count == 0) {
        std::printf("no boards found (set QORSIM=1 to use the virtual board)\n");
        return kFailed;
    }
    std::printf("%-6s %-10s %-27s %-5s %-22s %-10s %-13s %s\n", "board", "device id", "family",
                "PROM", "flash", "serial", "part number", "clock, revision");
    for (int i = 0; i < count; ++i)
        print_board(list.get()[i]);
    return kOk;
}

} // namespace dax_tool
