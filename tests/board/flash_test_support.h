// Boards with one PROM of each access method and chip family, for the flash suites.
#pragma once

#include <ostream>
#include <string>

#include "support/virtual_board.h"

struct PromBoard {
    const char *name; // for the test's label
    const char *description;
    int code;          // what detection finds
    const char *board; // the virtual board's name
    const char *family;
    int unit_bytes; // bytes per address unit
};

inline const PromBoard kPromBoards[] = {
    {"parallel_29f010", "board: dax\ndevice_id: 52\nprom: 1\n", 1, "dax0", "dax", 1},
    {"parallel_old_id", "board: dax\ndevice_id: 52\nprom: 2\nprom_chip: 0x01 0x4f\n", 2, "dax0",
     "dax", 1},
    {"boot_29lv040", "board: dax\ndevice_id: 52\nprom: 4\n", 4, "dax0", "dax", 1},
    {"boot2_s29gl064", "board: dax\ndevice_id: 52\nprom: 10\n", 10, "dax0", "dax", 1},
    {"boot2_s29gl256", "board: dax\ndevice_id: 52\nprom: 16\n", 16, "dax0", "dax", 1},
    {"spi_w25p16", "board: dax\ndevice_id: 52\nprom: 9\n", 9, "dax0", "dax", 1},
    {"f16_s29gl256s", "board: fex\ndevice_id: 160\nprom: 17\n", 17, "fex0", "fex", 2},
    {"f16_s29gl01gs", "board: fex\ndevice_id: 161\nprom: 20\n", 20, "fex0", "fex", 2},
};

inline void PrintTo(const PromBoard &b, std::ostream *os) { *os << b.name; }

inline std::string prom_board_name(const ::testing::TestParamInfo<PromBoard> &info) {
    return info.param.name;
}
