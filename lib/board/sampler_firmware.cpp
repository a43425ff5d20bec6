// Switching a grabber between its frame-grabber firmware and the sampler firmware. The PCI
// firmware lives in the board's flash PROM; the maker's flash utility "promtool" stores a
// named firmware there, and the board runs it once its PCI configuration is reloaded. The
// utility is run directly, not through a shell, so a firmware name reaches it as one
// argument whatever characters it holds.

#include <cctype>
#include <cstdio>
#include <string>

#include "board/child_process.h"
#include "board/line_sampler_internal.h"

namespace qor::sampler {
namespace {

constexpr const char *kTool = "promtool";
constexpr const char *kAnswers = "promtool.y";
constexpr const char *kOutput = "promtool.out";
constexpr const char *kBanner = "*********************************";

// The utility asks before it writes the PROM; a bare line end takes its default, which is to
// go ahead.
bool write_answers() {
    FILE *f = std::fopen(kAnswers, "w");
    if (!f) return false;
    bool ok = std::fputs("\n", f) >= 0;
    return std::fclose(f) == 0 && ok;
}

// Runs the utility with its input from the answers and its output to kOutput; true when it
// ran and exited with status 0.
bool run_tool(uint32_t unit, const std::string &name) {
    return qor::board::run_program(kTool, {"-u", std::to_string(unit), "-q", name},
                                   {.input = kAnswers, .output = kOutput});
}

} // namespace

std::string current_firmware(QorDev *dev) {
    qor_flash_prom_detect(dev, nullptr);
    char name[128] = {};
    qor_flash_get_fname(dev, name);
    // An erased PROM holds no name: its bytes read 0xFF.
    std::string s;
    for (const char *c = name; *c && std::isprint(static_cast<unsigned char>(*c)); ++c)
        s += *c;
    return s.substr(0, s.find('-'));
}

bool load_firmware(QorDev *dev, const std::string &name, int verbose, bool quiet, bool checked) {
    if (!write_answers()) {
        qor_msg_perror(QOR_MSG_LIB_ERROR, "Couldn't open file promtool.y for writing");
        return false;
    }
    if (!quiet)
        std::printf("\n%s\nLoading PCI firmware %s - this takes about 20 sec\n", kBanner,
                    name.c_str());
    if (!run_tool(dev->unit_no, name) && checked) {
        qor_msg(QOR_MSG_LIB_ERROR, "ERROR: 'promtool %s' failed. Run it with -v for more info.\n",
                name.c_str());
        return false;
    }
    // Two reloads in a row, as the firmware change procedure asks.
    qor_reboot_pci(dev, verbose);
    qor_reboot_pci(dev, verbose);
    if (!quiet) std::printf("%s\n", kBanner);
    return true;
}

} // namespace qor::sampler
