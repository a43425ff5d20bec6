// The parts file: which FPGA a board part number carries, one "<part number> <FPGA name>" line
// each. A 10-character part number names one board exactly; an 8-character one names a whole
// series and is the fallback when no exact entry exists.

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "libqor.h"

namespace {

constexpr size_t kMaxLine = 127;
constexpr size_t kShortestEntry = 11;
constexpr size_t kExactLength = 10;
constexpr size_t kSeriesLength = 8;
constexpr size_t kFpgaNameSize = 128;

void copy_name(char *fpga_name, const std::string &name) {
    std::snprintf(fpga_name, kFpgaNameSize, "%s", name.c_str());
}

} // namespace

extern "C" {

int qor_find_xpn(const char *part_number, char *fpga_name) {
    std::ifstream in("qor_parts.xpn");
    if (!in) {
        qor_msg(QOR_MSG_LIB_WARN,
                "couldn't open 'qor_parts.xpn', will default to smallest first\n");
        return 0;
    }
    fpga_name[0] = '\0';
    bool found = false;
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() > kMaxLine || line.size() < kShortestEntry ||
            !std::isdigit(static_cast<unsigned char>(line[0])))
            continue;
        std::istringstream fields(line);
        std::string part, name;
        if (!(fields >> part >> name)) continue;
        if (part.size() == kExactLength && strcasecmp(part.c_str(), part_number) == 0) {
            copy_name(fpga_name, name);
            return 1;
        }
        if (part.size() == kSeriesLength &&
            strncasecmp(part.c_str(), part_number, kSeriesLength) == 0) {
            copy_name(fpga_name, name);
            found = true;
        }
    }
    return found ? 1 : 0;
}

} // extern "C"
