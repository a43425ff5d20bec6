// Installation directories by board family, from the family's home variable.

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "libqor.h"

namespace {

struct FamilyHome {
    int devtype;
    const char *prefix;
    const char *variable;
};

constexpr FamilyHome kHomes[] = {
    {QOR_FAMILY_VUNA, "vuna", "VunaHOME"}, {QOR_FAMILY_SORM, "sorm", "SormHOME"},
    {QOR_FAMILY_FEX, "fex", "FEXHOME"},    {QOR_FAMILY_DAX, "dax", "DAXHOME"},
    {QOR_FAMILY_TILK, "tilk", "TilkHOME"},
};

// Shared by all callers of qor_home_dir: a later fallback overwrites the path an earlier one
// returned, so copy it to keep it.
char cwd_buffer[256];

} // namespace

extern "C" {

const char *qor_envvar_from_devtype(int devtype) {
    for (const FamilyHome &h : kHomes)
        if (h.devtype == devtype) return std::getenv(h.variable);
    return nullptr;
}

const char *qor_envvar_from_devstr(const char *family_name) {
    if (!family_name) return nullptr;
    // The match is exact and case-sensitive: "dax" is found, "DAX" and "dax0" are not.
    for (const FamilyHome &h : kHomes)
        if (std::string_view(family_name) == h.prefix) return std::getenv(h.variable);
    return nullptr;
}

// The result belongs to the environment or to cwd_buffer, so the caller must not free it.
const char *qor_home_dir(QorDev *handle) {
    const char *home =
        handle ? qor_envvar_from_devtype(static_cast<int>(handle->devtype)) : nullptr;
    if (home) return home;
    // getcwd fails when the path and its terminator exceed 255 bytes; "." then still names the
    // current directory.
    if (!getcwd(cwd_buffer, sizeof cwd_buffer - 1)) return ".";
    return cwd_buffer;
}

} // extern "C"
