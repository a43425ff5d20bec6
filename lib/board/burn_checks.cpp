// The checks and questions around burning a new configuration into the PROM: the confirmation,
// comparing the new file's id with the configuration the PROM holds, the flash environment
// status and the offer to reload the board afterwards.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board/console_answers.h"
#include "libqor.h"

namespace {

// Sector value meaning that there is none to report; the status printout then leaves out its
// sector line.
constexpr int kNoSector = -6167;
// Two-digit years from 90 on belong to the 1900s, those below to the 2000s.
constexpr int kCenturyPivot = 90;
constexpr size_t kIdCompared = 128;
// Longest design name kept; buffers for it are one byte larger.
constexpr size_t kDesignMax = 127;

// Design names of the older general-purpose I/O boards' two variants, and of the PCI Express
// designs: a two-letter prefix, then the lane count, then the camera designs' pattern, whose
// sixth character tells the revised model ('a') from the older one.
constexpr const char *kVariantPrefix[2] = {"gpioa", "gpiob"};
constexpr const char *kExpressPrefix = "pe";
constexpr const char *kExpressCameraPattern = "peXcl";
constexpr char kRevisedModel = 'a';

// Runs of white space count as one separator, so no empty words come out. The text must not be
// null.
std::vector<std::string> words(const char *text) {
    std::vector<std::string> out;
    std::string w;
    for (const char *p = text; *p; ++p) {
        if (std::isspace(static_cast<unsigned char>(*p))) {
            if (!w.empty()) out.push_back(w);
            w.clear();
        } else {
            w += *p;
        }
    }
    if (!w.empty()) out.push_back(w);
    return out;
}

std::string without(std::string s, char c) {
    s.erase(std::remove(s.begin(), s.end(), c), s.end());
    return s;
}

// Only s is folded to lower case, so the prefix must be given in lower case.
bool starts_with_nocase(const std::string &s, const std::string &prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

// 1 or 2 for a design of one of the two variants, 0 for neither.
int variant_of(const std::string &design) {
    // The length tests demand at least one character after the prefix: "gpioa1" gives 1 and
    // "GPIOB-x" gives 2, but a bare "gpioa" gives 0. The spelled forms have a separator after the
    // third letter and so need one character more.
    for (int v = 0; v < 2; ++v) {
        std::string p = kVariantPrefix[v];
        if (design.size() >= 6 && starts_with_nocase(design, p)) return v + 1;
        for (char sep : {'_', '-'}) {
            std::string spelled = p.substr(0, 3) + sep + p.substr(3);
            if (design.size() >= 7 && starts_with_nocase(design, spelled)) return v + 1;
        }
    }
    return 0;
}

// Lane count by device id. 0 means unknown and makes lane_check stay silent, so an id missing here
// gets no lane warning.
int board_lanes(unsigned devid) {
    switch (devid) {
    case 153:
    case 157:
    case 158:
        return 1;
    case 71:
    case 145:
    case 146:
    case 148:
    case 154:
        return 4;
    case 144:
    case 147:
    case 149:
    case 150:
    case 151:
    case 152:
    case 155:
    case 156:
    case 160:
        return 8;
    default:
        return 0;
    }
}

// The lane count is the third character: "pe4cla" gives 4. Anything but a digit from 1 to 8 gives
// 0, which means not known.
int file_lanes(const std::string &design) {
    if (design.compare(0, 2, kExpressPrefix) != 0 || design.size() < 3) return 0;
    char d = design[2];
    return d >= '1' && d <= '8' ? d - '0' : 0;
}

// The design's first six characters with the lane digit masked, when it is a PCI Express
// camera design.
bool camera_design(const std::string &design, std::string *masked) {
    // Six characters are needed because model_check reads the sixth. "pe4cla" becomes "peXcla",
    // whose first five characters match the pattern whatever the lane count.
    if (design.size() < 6) return false;
    std::string m = design.substr(0, 6);
    m[2] = 'X';
    *masked = m;
    return m.compare(0, 5, kExpressCameraPattern) == 0;
}

// Warns only when both counts are known and differ: device id 153 has one lane, so a "pe4" design
// raises the question, while a "pe1" design does not.
void lane_check(const std::string &file, unsigned devid) {
    int have = board_lanes(devid), want = file_lanes(file);
    if (!have || !want || have == want) return;
    std::printf("\nWARNING: You appear to be attempting to reprogram a PCI Express %d lane\n",
                have);
    std::printf("board with with an FPGA configuration file for %d lane boards. Doing so\n", want);
    std::printf("can render your board inoperable.  If you are sure you want to do this,\n"
                "press <enter> now. Otherwise quit by pressing 'q'<enter> -> ");
    qor::wait_for_enter("exiting");
}

// The model is judged from the design in the PROM, not from the device id. Any sixth character
// other than 'a' counts as the older model, so "pe4cla" over "pe4clb" warns, and "pe8clb" over
// "pe4clb" does not.
void model_check(const std::string &file, const std::string &prom) {
    std::string f, p;
    if (!camera_design(file, &f) || !camera_design(prom, &p)) return;
    bool file_revised = f[5] == kRevisedModel, prom_revised = p[5] == kRevisedModel;
    if (file_revised == prom_revised) return;
    if (file_revised)
        std::printf("\nWARNING: This configuration is for the revised model of this board, but\n"
                    "the PROM holds a design for the older model. Programming an older board\n"
                    "with firmware for the revised model will likely make it inoperative. Quit "
                    "with\n'q'<enter>,  then check the FPGA names before trying again -> ");
    else
        std::printf("\nWARNING: This configuration is for the older model of this board, but\n"
                    "the PROM holds a design for the revised model. Programming a revised board\n"
                    "with firmware for the older model will likely make it inoperative. Quit\n"
                    "with 'q'<enter>, then check the FPGA names before trying again -> ");
    qor::wait_for_enter("exiting");
}

// Device ids 64 and 65 are variant 1, 80 and 81 variant 2, the same numbering as variant_of. 0 on
// either side means unknown and skips the question; the numbers start at 1, hence the - 1 in the
// table lookups.
void variant_check(int file_variant, unsigned devid) {
    int board = devid == 64 || devid == 65 ? 1 : devid == 80 || devid == 81 ? 2 : 0;
    if (!board || !file_variant || board == file_variant) return;
    std::printf("\nWARNING: about to re-flash the PROM with a %s bitfile, although the board's\n"
                "hardware id shows a %s board. If you want to do this\n",
                kVariantPrefix[file_variant - 1], kVariantPrefix[board - 1]);
    std::printf("anyway, press <enter> now.  Otherwise, press 'q', then <enter> -> ");
    qor::wait_for_enter("exiting");
}

} // namespace

// Moves a trailing year to the front in place: "03/09/2024" becomes "2024/03/09". The last slash
// must be at index 5, so a date that already starts with its year is left alone. The length does
// not change, so 11 bytes are enough.
extern "C" void check_reversed(char *date) {
    std::string d = date;
    if (d.size() != 10 || d.rfind('/') != 5) return;
    size_t first = d.find('/');
    if (first == std::string::npos || first == 5) return;
    std::string a = d.substr(0, first), b = d.substr(first + 1, 5 - first - 1), c = d.substr(6);
    std::snprintf(date, 11, "%s/%s/%s", c.c_str(), a.c_str(), b.c_str());
}

// Returns 0 when the date ends up with a four-digit year and -1 when its form is not recognised.
// With pivot 90, "98/03/09" becomes "1998/03/09" and "24/03/09" becomes "2024/03/09". The buffer
// needs 17 bytes, since the date grows by two characters.
extern "C" int qor_fix_millennium(char *date, int pivot) {
    if (std::strlen(date) >= 16) {
        date[16] = '\0';
        return -1;
    }
    if (date[0] && date[1] && date[2] == '/') {
        int yy = (date[0] - '0') * 10 + (date[1] - '0');
        std::string fixed = std::string(yy < pivot ? "20" : "19") + date;
        std::snprintf(date, 17, "%s", fixed.c_str());
        return 0;
    }
    if (std::strlen(date) >= 5 && date[4] == '/') return 0;
    return -1;
}

// Uses words 1, 3 and 4 of the id as design, date and time. With fewer than four words the outputs
// are not touched, so the caller must set them beforehand. The design buffer needs kDesignMax + 1
// bytes.
extern "C" void parse_id(const char *id, char *design, int *date, int *time) {
    std::vector<std::string> w = words(id ? id : "");
    if (w.size() < 4) return;
    std::snprintf(design, kDesignMax + 1, "%s", w[0].c_str());
    char d[32];
    std::snprintf(d, sizeof d, "%s", w[2].c_str());
    // The reordering must come first: the millennium fix would take the "03/" of "03/09/2024" for
    // a two-digit year and produce "2003/09/2024".
    check_reversed(d);
    // With the year first and complete, the joined digits compare in time order: "2024/03/09"
    // gives 20240309 and "14:05:30" gives 140530.
    qor_fix_millennium(d, kCenturyPivot);
    *date = std::atoi(without(d, '/').c_str());
    *time = std::atoi(without(w[3], ':').c_str());
}

// Returns only when the user agrees; any other answer ends the whole process with status 0. An
// erase is not asked about here because check_id_stuff has its own question for it.
extern "C" void warnuser(QorDev *dev, const char *fname, int sector) {
    if (std::strcmp(fname, "ERASE") == 0) return;
    std::printf("\npromtool is preparing to re-burn the system interface firmware on\n");
    std::printf("logical sector %d of %s unit %d from the FPGA configuration %s\n'%s'.\n", sector,
                qor_dev_from_id(dev->devid), static_cast<int>(dev->unit_no), "file", fname);
    std::printf("\nTo confirm that you want to update the board's system interface\n"
                "firmware, press <enter> now. Otherwise, press 'q', then <enter> -> ");
    qor::Answer a = qor::read_answer();
    // An overlong line counts as a refusal, even if it begins with 'y'.
    if (!a.too_long && (a.text.empty() || a.text[0] == 'y' || a.text[0] == 'Y')) return;
    std::printf("exiting.\n");
    std::exit(0);
}

// Returns 0 only in mode 3, when the two ids differ within their first 128 characters, and does so
// before any question is put. Mode 2 adds the age comparison.
extern "C" int check_id_stuff(const char *file_id, const char *prom_id, unsigned int devid,
                              int mode, const char *fname) {
    if (mode == 3 && std::strncmp(file_id, prom_id, kIdCompared) != 0) return 0;
    // The preset values stand when parse_id cannot split an id. A PROM id like that has date and
    // time 0, so no file dated normally counts as older than it.
    char file_design[kDesignMax + 1] = "", prom_design[kDesignMax + 1] = "";
    int file_date = 0, file_time = 0, prom_date = 0, prom_time = 0;
    parse_id(file_id, file_design, &file_date, &file_time);
    parse_id(prom_id, prom_design, &prom_date, &prom_time);
    std::string file = file_design, prom = prom_design;
    int file_variant = variant_of(file);
    // An erase has no new design to compare, so its single confirmation replaces the checks below.
    if (std::strcmp(fname, "ERASE") == 0) {
        std::printf("\nPreparing to ERASE all EEprom info including board ID! To confirm,\n");
        std::printf("press <enter> now.  Otherwise, press 'q', then <enter> -> ");
        qor::wait_for_enter("exiting");
        return 1;
    }
    // Short or unparsed names on either side skip the lane and model questions. The variant check
    // stands outside because it needs only the file's design and the device id.
    if (file.size() >= 7 && prom.size() >= 7) {
        lane_check(file, devid);
        model_check(file, prom);
    }
    variant_check(file_variant, devid);
    // The time decides only between equal dates: on the same day 90500 is older than 140530. This
    // alert asks nothing and does not change the result.
    if (mode == 2 && (file_date < prom_date || (file_date == prom_date && file_time < prom_time))) {
        std::printf("\nALERT: Data in file is older than data in PROM. If your intention is to\n"
                    "update to newer FPGA configuration file (as opposed to making a change in\n"
                    "functionality for example), check the firmware timestamps before "
                    "proceeding.\n");
        std::fflush(stdout);
    }
    return 1;
}

extern "C" void qor_print_flashstatus(unsigned int status, int sector, unsigned int flash_data) {
    qor_msg(QOR_MSG_ANY_INFO, "  FLASHROM_DATA %08x\n", flash_data);
    if (sector != kNoSector) qor_msg(QOR_MSG_ANY_INFO, "  Using sector %d\n", sector);
    // The flash id takes status bits 3 to 6, shifted down by two, and the straps are bits 0 and 1.
    // A status of 0x2b prints id 0a and straps 03, which the lines below report as unprotected and
    // 5 volt.
    qor_msg(QOR_MSG_ANY_INFO,
            "  Flash environment status = %02x %02x (flash id %02x straps %02x):\n",
            status >> 8 & 0xFF, status & 0xFF, status >> 2 & 0x1E, status & 3);
    qor_msg(QOR_MSG_ANY_INFO,
            status & 1
                ? "    - Protected boot jumper removed or on pin 2-3; using unprotected sector\n"
                : "    - Protected boot jumper installed on pins 1-2, using PROTECTED sector\n");
    qor_msg(QOR_MSG_ANY_INFO,
            status & 2 ? "    - Installed in 5 volt slot\n" : "    - Installed in 3.3 volt slot\n");
    if (!(status & 1))
        qor_msg(QOR_MSG_ANY_ERROR,
                "  WARNING: Detected boot jumper(s) in PROTECTED position. Protected\n"
                "           sectors may not contain the most recently burned FPGA.\n");
}

// Returns 1 after a successful reboot, 0 when the user declines and -1 when the reboot fails. Help
// and unknown answers ask again, and the PROM is detected anew each time for the board's name.
extern "C" int qor_ask_reboot(QorDev *dev) {
    std::printf("Done. ");
    for (;;) {
        uint32_t status = 0;
        int code = qor_flash_prom_detect(dev, &status);
        std::printf("Attempt to reboot the %s board now? (y/n/h)[y] > ",
                    qor_idstring(dev->devid, code));
        qor::Answer a = qor::read_answer();
        // Plain enter takes the default, yes. An overlong line with no text becomes '?', so it
        // asks again instead of being taken for consent.
        char c =
            a.text.empty() ? (a.too_long ? '?' : 'y') : static_cast<char>(std::tolower(a.text[0]));
        if (c == 'n') return 0;
        if (c == 'h') {
            std::printf(
                "\nAccepting this option will attempt to reboot the board, forcing it to "
                "reload from\nthe newly-updated PROM. This capability is only present in "
                "some xilinx versions; if\nsuccessful it precludes the necessity of cycling "
                "power after a firmware update.\nIf you accept this option and it doesn't "
                "succeed, simply halt the system and cycle\npower (previously the only way "
                "to do it).\n\n");
            continue;
        }
        if (c != 'y') continue;
        if (qor_pci_reboot(dev) == 0) return 1;
        std::printf("Couldn't reboot the xilinx; probably no s/w reboot support in this\n"
                    "particular bitfile.\n");
        return -1;
    }
}
