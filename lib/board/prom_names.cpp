// What the rest of the library and applications ask of the information blocks: the serial
// numbers and the stored configuration's name.

#include <cstdio>
#include <cstring>

#include "board/flash_internal.h"

namespace {

// A null destination is skipped, which lets qor_get_esn and qor_get_osn ask for one serial number
// without supplying a buffer for the other.
void copy_out(char *to, size_t size, const char *from) {
    if (to) std::snprintf(to, size, "%s", from);
}

// Returns 0 in every case, so an empty name is the sign that nothing was found. The caller's
// buffer must hold 128 bytes, the size qor_fname_from_id writes up to.
int fname(QorDev *dev, char *name, int automatic) {
    if (!name) return 0;
    name[0] = '\0';
    if (!dev) return 0;
    int code = qor_flash_prom_detect(dev, nullptr);
    EPinfo row = qor_get_prominfo(code);
    QorPromData d;
    qor_read_prom_data(dev, code, row.default_segment, &d);
    qor_fname_from_id(d.id, name, automatic);
    return 0;
}

} // namespace

extern "C" {

int qor_readinfo(QorDev *dev, int code, int segment, char *id, char *esn, char *osn) {
    if (code < 0 || code > 24) return -1;
    if (segment < 0) segment = qor_get_prominfo(code).default_segment;
    QorPromData d;
    qor_read_prom_data(dev, code, segment, &d);
    // These sizes are a contract with the caller: a buffer that is passed must hold 128, 64 or 32
    // bytes respectively.
    copy_out(id, 128, d.id);
    copy_out(esn, 64, d.esn);
    copy_out(osn, 32, d.osn);
    return 0;
}

int qor_get_sns_sector(QorDev *dev, char *esn, char *osn, int segment) {
    // Emptied before detection, so the early return below leaves empty strings and not old
    // contents.
    copy_out(esn, 64, "");
    copy_out(osn, 32, "");
    int code = qor_flash_prom_detect(dev, nullptr);
    if (code < 1 || code > qor::prom::kMaxSearchedCode) return code;
    QorPromData d;
    qor_read_prom_data(dev, code, segment, &d);
    copy_out(esn, 64, d.esn);
    copy_out(osn, 32, d.osn);
    return code;
}

int qor_get_sns(QorDev *dev, char *esn, char *osn) {
    // Detection runs here just to choose the default segment; qor_get_sns_sector detects again for
    // itself.
    int code = dev ? qor_flash_prom_detect(dev, nullptr) : 0;
    return qor_get_sns_sector(dev, esn, osn, qor_get_prominfo(code).default_segment);
}

int qor_get_esn(QorDev *dev, char *esn) { return qor_get_sns(dev, esn, nullptr); }
int qor_get_osn(QorDev *dev, char *osn) { return qor_get_sns(dev, nullptr, osn); }

int qor_flash_get_fname(QorDev *dev, char *name) { return fname(dev, name, 0); }
int qor_flash_get_fname_auto(QorDev *dev, char *name) { return fname(dev, name, 1); }

} // extern "C"
