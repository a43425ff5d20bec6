// Finding the installed boards: every device-name prefix and unit the driver may have, opened
// quietly, kept by device id or by the caller's filter.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "libqor.h"

namespace {

// The order here is the order in which boards are found and listed when no device name is given.
constexpr const char *kPrefixes[] = {"fex", "dax", "vuna", "sorm", "tilk"};
constexpr int kUnits = 32;
// Value that ends a caller's list of device ids.
constexpr int kIdListEnd = 0xFFFF;

struct Probe {
    const char *prefix;
    int unit;
};

// A named device is probed on units 0 to 31; unit narrows the search only when no name is given.
// Without a name, each prefix gets that one unit, or all 32 for -1, which makes 5 * 32 = 160
// probes.
std::vector<Probe> probes(const char *dev_name, int unit) {
    std::vector<Probe> out;
    if (dev_name && *dev_name) {
        for (int u = 0; u < kUnits; ++u)
            out.push_back({dev_name, u});
        return out;
    }
    for (const char *p : kPrefixes) {
        if (unit != -1) {
            out.push_back({p, unit});
            continue;
        }
        for (int u = 0; u < kUnits; ++u)
            out.push_back({p, u});
    }
    return out;
}

// A null list accepts every id. Otherwise the list must hold at least one id before its
// kIdListEnd, because the first entry is compared before the end is looked for.
bool in_list(const int *ids, int id) {
    if (!ids) return true;
    if (ids[0] == id) return true;
    for (const int *p = ids + 1; *p != kIdListEnd; ++p)
        if (*p == id) return true;
    return false;
}

// Opens each probe and keeps the boards `keep` accepts, with their PROM codes; the list ends
// with its terminating entry.
QorBoardInfo *detect(const std::vector<Probe> &where,
                     const std::function<bool(const Probe &, int)> &keep, int *count, int verbose,
                     bool report_codes) {
    std::vector<QorBoardInfo> found;
    for (const Probe &p : where) {
        // A unit that does not open is taken as absent and skipped without a message.
        QorDev *dev = qor_open_quiet(p.prefix, p.unit);
        if (!dev) continue;
        int id = static_cast<int>(dev->devid);
        if (keep(p, id)) {
            QorBoardInfo b{};
            std::snprintf(b.type, sizeof b.type, "%s", p.prefix);
            b.unit = p.unit;
            b.id = id;
            uint32_t status = 0;
            // The PROM is queried only for boards that are kept, and while the device is still
            // open; the close below runs for rejected boards too.
            b.promcode = qor_flash_prom_detect(dev, &status);
            if (verbose) std::printf("  Found a device %s:%d\n", p.prefix, p.unit);
            if (report_codes)
                std::printf("set buf[%d] promcode to %d (%x)\n", static_cast<int>(found.size()),
                            b.promcode, static_cast<unsigned>(b.promcode));
            found.push_back(b);
        }
        qor_close(dev);
    }
    // The extra entry is the terminator, marked by unit -1, so finding no boards still gives a
    // valid one-entry list. Null means the allocation failed, and the count is then 0. The list
    // belongs to the caller and, coming from calloc, is released with free.
    auto *list = static_cast<QorBoardInfo *>(std::calloc(found.size() + 1, sizeof(QorBoardInfo)));
    if (count) *count = list ? static_cast<int>(found.size()) : 0;
    if (!list) return nullptr;
    std::copy(found.begin(), found.end(), list);
    list[found.size()].unit = -1;
    return list;
}

} // namespace

extern "C" QorBoardInfo *qor_detect_boards_ids(const char *dev_name, int unit, int *ids, int *count,
                                               int verbose) {
    return detect(
        probes(dev_name, unit), [ids](const Probe &, int id) { return in_list(ids, id); }, count,
        verbose, false);
}

extern "C" QorBoardInfo *qor_detect_boards_id(const char *dev_name, int unit, int id, int *count,
                                              int verbose) {
    // The list can live on the stack because detection is finished before this function returns.
    int ids[] = {id, kIdListEnd};
    return qor_detect_boards_ids(dev_name, unit, ids, count, verbose);
}

extern "C" QorBoardInfo *qor_detect_boards(const char *dev_name, int unit, int *count,
                                           int verbose) {
    return qor_detect_boards_ids(dev_name, unit, nullptr, count, verbose);
}

extern "C" QorBoardInfo *qor_detect_boards_filter(QorBoardFilter filter, void *arg, int *count,
                                                  int verbose) {
    // A null filter keeps every board that opens.
    auto keep = [filter, arg](const Probe &p, int id) {
        return !filter || filter(p.prefix, p.unit, id, arg) != 0;
    };
    return detect(probes(nullptr, -1), keep, count, verbose, true);
}

// These ids are answered directly; only the others are classified by family. The strings are
// literals and must not be freed.
extern "C" const char *qor_dev_from_id(unsigned int id) {
    switch (id) {
    case 0:
        return "vuna";
    case 1:
        return "sorm";
    case 32:
    case 153:
        return "tilk";
    case 128:
    case 129:
        return "dummy";
    default:
        break;
    }
    switch (qor_devtype_from_id(id)) {
    case QOR_FAMILY_DAX:
        return "dax";
    case QOR_FAMILY_FEX:
        return "fex";
    default:
        return "unknown";
    }
}
