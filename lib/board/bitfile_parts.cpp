// Which FPGA parts each board carries. A board's interface design is built once per part it
// was ever fitted with, and the bitfiles for a part sit in a directory named after it, so the
// search walks a board's parts in turn. The first part of a row is the one most boards carry;
// the PROM's information may name the part of this particular board (the hint), which then
// goes first.

#include <strings.h>

#include "libqor.h"

extern "C" {

const QorFpgaChips board_chips[] = {
    {0x10, {"4005", "4010", "4013"}, {}},
    {0x11, {"4005", "4010", "4013"}, {}},
    {0x12, {"4005", "4010", "4013"}, {}},
    {0x13, {"4005", "4010", "4013"}, {}},
    {0x14, {"4005", "4010", "4013"}, {}},
    {0x15, {"4005", "4010", "4013"}, {}},
    {0x16, {"4005", "4010", "4013"}, {}},
    {0x21, {"4036", "4085"}, {}},
    {0x22, {"4036", "4085"}, {}},
    {0x23, {"4036", "4085"}, {}},
    {0x25, {"4036", "4085"}, {}},
    {0x26, {"4036", "4085"}, {}},
    {0x27, {"4036", "4085"}, {}},
    {0x40, {"XCV600E", "XCV1000E", "XCV2000E"}, {}},
    {0x41, {"XCV600E", "XCV1000E", "XCV2000E"}, {}},
    {0x44, {"XC2S100E", "XC2S600E"}, {}},
    {0x45, {"XC2S100E", "XC2S600E"}, {}},
    {0x48, {"xc2s100e", "xc2s600e"}, {}},
    {0x4A, {"xc2s400e"}, {}},
    {0x4C, {"xc2s400e", "xc2vp2"}, {}},
    {0x4E, {"XC2S400E"}, {}},
    {0x50, {"XC2VP50", "XC2VP70"}, {}},
    {0x51, {"XC2VP50", "XC2VP70"}, {}},
    {0x97,
     {"XC5VLX110T", "XC5VLX220T", "XC5VLX330T", "XC5VFX100T", "XC5VFX130T", "XC5VFX200T",
      "XC5VSX240T"},
     {}},
    {0x9C,
     {"XC5VLX110T", "XC5VLX220T", "XC5VLX330T", "XC5VFX100T", "XC5VFX130T", "XC5VFX200T",
      "XC5VSX240T"},
     {}},
    {0x98,
     {"XC5VLX110T", "XC5VLX220T", "XC5VLX330T", "XC5VFX100T", "XC5VFX130T", "XC5VFX200T",
      "XC5VSX240T"},
     {}},
    {0x9A, {"XC6VLX240T", "XC6VLX365T", "XC6VLX550T"}, {}},
    {0, {}, {}},
};

const QorFpgaChips mezz_chips[] = {
    {0x6, {"XC2VP4"}, {"XC3S200"}},
    {0x11, {"XC4VLX40"}, {}},
    {0x4, {"XC2VP2"}, {}},
    {0xA, {"XC3S1500"}, {}},
    {0x14, {"XC4VSX55"}, {}},
    {0x12, {"XC2VP30"}, {}},
    {0x13, {"XC5VLX30T"}, {}},
    {0x15, {"XC5VLX110", "XC5VLX220"}, {"XC3S100E"}},
    {0x17, {"XC5VFX30T"}, {"XC5VLX30T"}},
    {0x18, {"XC4VSX55"}, {}},
    {0x19, {"XC4VSX55"}, {}},
    {0x1A, {"XC4VSX55"}, {}},
    {0x1B, {"XC4VSX55"}, {}},
    {0x1C, {"XC4VSX55"}, {}},
    {0x1D, {"XC6VLX240T"}, {}},
    {0x1E, {"XC6VLX240T"}, {}},
    {0x1F, {"XC6VLX240T", "XC6VLX365T", "XC6VSX475T"}, {}},
    {0x21, {"XC4VLX160"}, {"XC4VLX160"}},
    {0x2, {}, {}},
    {0, {}, {}},
};

const char *const *qor_lookup_fpgas(const QorFpgaChips *table, int id, int list_selector) {
    if (!table) return nullptr;
    for (const QorFpgaChips *row = table; row->id != 0; ++row)
        if (row->id == id) return list_selector == 0 ? row->first : row->second;
    return nullptr;
}

int qor_get_sorted_fpga_names(const QorFpgaChips *table, int id, int list_selector,
                              const char *hint, const char **names) {
    const char *const *list = qor_lookup_fpgas(table, id, list_selector);
    names[0] = nullptr;
    if (!list) return -1;
    int n = 0;
    while (n < QOR_FPGA_NAMES_MAX && list[n]) {
        names[n] = list[n];
        ++n;
    }
    names[n] = nullptr;
    if (!hint || !*hint) return 0;
    for (int i = 0; i < n; ++i) {
        if (strcasecmp(names[i], hint) != 0) continue;
        const char *preferred = names[i];
        for (int j = i; j > 0; --j)
            names[j] = names[j - 1];
        names[0] = preferred;
        break;
    }
    return 0;
}

const char *const *qor_lookup_ui_names(QorDev *dev) {
    return qor_lookup_fpgas(board_chips, static_cast<int>(dev->devid), 0);
}

const char *const *qor_lookup_mezz_names(QorDev *dev, int channel) {
    return qor_lookup_fpgas(mezz_chips, dev->mezz.id, channel == 0 ? 0 : 1);
}

// Boards of one family share a directory of bitfiles below the base; the names are the
// installation's.
const char *qor_bitload_devid_to_bitdir(int devid) {
    switch (devid) {
    case 16:
    case 36:
        return "gen1";
    case 20:
    case 21:
        return "gen2";
    case 22:
        return "gen2x";
    case 56:
    case 57:
        return "clink";
    case 72:
    case 73:
        return "fiber";
    case 74:
        return "clsim";
    case 76:
        return "fibercam";
    default:
        return "";
    }
}

} // extern "C"
