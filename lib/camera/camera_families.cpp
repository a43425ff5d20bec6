// Which family a channel's camera belongs to, from its record: the camera class the
// configuration file names, or the serial commands only that family uses.

#include <strings.h>

#include <cstring>

#include "camera/serial_internal.h"

using dax::serial::record;

namespace {

bool class_is(const Dependent &dd, const char *family) {
    return strncasecmp(dd.camera_class, family, std::strlen(family)) == 0;
}

bool begins(const char *text, const char *prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

} // namespace

extern "C" {

int dax_is_dvc(DaxDev *dev) {
    const Dependent *dd = record(dev);
    return dd && (class_is(*dd, "DVC") || begins(dd->serial_exposure, "EXP")) ? 1 : 0;
}

int dax_is_hamamatsu(DaxDev *dev) {
    const Dependent *dd = record(dev);
    return dd && class_is(*dd, "Hamamatsu") ? 1 : 0;
}

int dax_is_atmel(DaxDev *dev) {
    const Dependent *dd = record(dev);
    return dd && (class_is(*dd, "Atmel") || begins(dd->serial_exposure, "I=")) ? 1 : 0;
}

int dax_is_kodak_i(DaxDev *dev) {
    const Dependent *dd = record(dev);
    if (!dd) return 0;
    return std::strcmp(dd->serial_exposure, "EXE") == 0 ||
                   std::strcmp(dd->serial_gain, "DGN") == 0 ||
                   std::strcmp(dd->serial_offset, "GAE") == 0 ||
                   std::strcmp(dd->serial_offset, "BKE") == 0
               ? 1
               : 0;
}

} // extern "C"
