// `dax prom`: identify a board's configuration PROM, read a segment or a range of it to a
// file, store a configuration file in a segment and verify it, and show or set the
// information blocks beside a segment.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "cli.h"

namespace dax_tool {
namespace {

// Runs one action on the PROM of an opened board, on a segment or byte range taken from the
// command line. run_prom parses into Options, opens the device, detects the PROM code and settles
// the segment, then hands device, code and options to the action's handler. The writing actions,
// program and set, ask through confirm before they call the flash library. store_firmware is a
// second entry with its own detection: it looks up a bitfile by name and puts it in the default
// segment, sharing confirm and progress_bar with the rest.
struct Options {
    std::string device;
    std::string action;
    std::vector<std::string> args;
    int segment = -1; // -1: the PROM's default segment
    bool range = false;
    uint32_t address = 0;
    uint32_t length = 0;
    bool yes = false;
};

// Base 0 takes decimal, 0x hex, or octal with a leading 0, so 010 is 8. Empty text needs its own
// test: strtoul would return 0 with nothing left over, and it would pass as a number.
bool number(const char *text, uint32_t *out) {
    char *end = nullptr;
    unsigned long v = std::strtoul(text, &end, 0);
    if (!*text || *end || v > 0xFFFFFFFFul) return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

// An option with a missing or malformed value fails its own condition and falls through to the
// test for a leading dash, which rejects the line: "-r 0x1000 xyz" stores the address, then
// returns false. The first two plain words become device and action, later ones the action's
// arguments.
bool parse(int argc, char **argv, Options *o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        uint32_t v = 0;
        if (a == "-y" || a == "--yes") {
            o->yes = true;
        } else if ((a == "-s" || a == "--segment") && i + 1 < argc && number(argv[i + 1], &v)) {
            o->segment = static_cast<int>(v);
            ++i;
        } else if ((a == "-r" || a == "--range") && i + 2 < argc &&
                   number(argv[i + 1], &o->address) && number(argv[i + 2], &o->length)) {
            o->range = true;
            i += 2;
        } else if (a.starts_with("-")) {
            return false;
        } else if (o->device.empty()) {
            o->device = a;
        } else if (o->action.empty()) {
            o->action = a;
        } else {
            o->args.push_back(a);
        }
    }
    return !o->device.empty() && !o->action.empty();
}

void progress_bar(void *, uint32_t done, uint32_t total) {
    constexpr int kWidth = 40;
    // Widened to 64 bits because done * 40 would overflow 32 bits once done passes about 107
    // million. A total of 0 shows a full bar instead of dividing by zero; 25 of 100 gives 10
    // marks.
    int filled = total ? static_cast<int>(static_cast<uint64_t>(done) * kWidth / total) : kWidth;
    // The carriage return redraws the same line. The label changes once done passes half of total,
    // and the blanks after "verifying" wipe out the end of the longer "programming".
    std::fprintf(stderr, "\r[%-*s] %3u%% %s", kWidth,
                 std::string(static_cast<size_t>(filled), '#').c_str(),
                 total ? static_cast<unsigned>(static_cast<uint64_t>(done) * 100 / total) : 100u,
                 done * 2 <= total ? "programming" : "verifying  ");
    if (done >= total) std::fprintf(stderr, "\n");
}

// yes_by_default: a bare line end (or none) goes ahead.
bool confirm(const std::string &what, bool yes, bool yes_by_default = false) {
    if (yes) return true;
    std::printf("%s? %s ", what.c_str(), yes_by_default ? "[Y/n]" : "[y/N]");
    // The prompt has no line end, so a line-buffered stdout could hold it back while getline
    // waits.
    std::fflush(stdout);
    std::string answer;
    // End of input counts as a bare line end and so takes the default: refusal for program and
    // set, consent for store_firmware.
    if (!std::getline(std::cin, answer)) answer.clear();
    if (answer.empty() ? yes_by_default : (answer[0] == 'y' || answer[0] == 'Y')) return true;
    std::printf("nothing written\n");
    return false;
}

int identify(QorDev *dev, int code) {
    EPinfo row = qor_get_prominfo(code);
    std::printf("PROM code          %d\nflash device       %s\naccess method      %s\n"
                "FPGA               %s\nsector size        %d\nsectors/segment    %d\n"
                "segments           %d\ndefault segment    %d\n",
                code, row.flash, qor_flash_type_string(row.flash_type), row.fpga, row.sector_size,
                row.sectors_per_segment, row.segments, row.default_segment);
    char name[128];
    qor_flash_get_fname(dev, name);
    std::printf("configuration      %s\n", name[0] ? name : "(none)");
    return kOk;
}

int read_out(QorDev *dev, int code, const Options &o) {
    if (o.args.size() != 1) return kUsage;
    uint32_t address = o.address, bytes = o.length;
    // A range from -r is used as given and the segment is ignored. Otherwise the library supplies
    // the segment's start and its length in write units, which the flash type's write size turns
    // into bytes: 0x1000 units of 2 bytes would be 0x2000.
    if (!o.range) {
        uint32_t units = 0;
        if (qor_flash_segment_range(code, o.segment, &address, &units) != 0) {
            std::fprintf(stderr, "dax prom: PROM code %d has no segment %d\n", code, o.segment);
            return kFailed;
        }
        bytes =
            units * static_cast<uint32_t>(qor_flash_writesize(qor_get_prominfo(code).flash_type));
    }
    std::vector<uint8_t> data(bytes);
    if (bytes == 0 || qor_flash_read_range(dev, code, address, data.data(), bytes) != 0) {
        std::fprintf(stderr, "dax prom: cannot read 0x%x bytes at 0x%x\n", bytes, address);
        return kFailed;
    }
    // Opened after the flash read has succeeded, so a failed read leaves an existing file of that
    // name untouched.
    FILE *f = std::fopen(o.args[0].c_str(), "wb");
    bool ok = f && std::fwrite(data.data(), 1, data.size(), f) == data.size();
    // Buffered data may not be written out before fclose, so its failure counts as a failed write
    // too.
    if (f && std::fclose(f) != 0) ok = false;
    if (!ok) {
        std::fprintf(stderr, "dax prom: cannot write %s\n", o.args[0].c_str());
        return kFailed;
    }
    std::printf("read 0x%x bytes at 0x%x into %s\n", bytes, address, o.args[0].c_str());
    return kOk;
}

int program(QorDev *dev, int code, const Options &o) {
    if (o.args.size() != 1) return kUsage;
    const char *file = o.args[0].c_str();
    // A refusal returns kFailed, so the caller cannot tell it from a failed write by the result.
    if (!confirm("program " + o.args[0] + " into segment " + std::to_string(o.segment), o.yes))
        return kFailed;
    if (qor_flash_load_file(dev, code, o.segment, file, progress_bar, nullptr) != 0) {
        std::fprintf(stderr, "dax prom: %s was not stored\n", file);
        return kFailed;
    }
    std::printf("%s stored in segment %d and verified\n", file, o.segment);
    return kOk;
}

int show_info(QorDev *dev, int code, const Options &o) {
    QorPromData d;
    qor_read_prom_data(dev, code, o.segment, &d);
    std::printf("segment            %d\nid                 %s\nESN                %s\n"
                "OSN                %s\noptions            %s\nMACs               %s\n"
                "extra bytes        %d\n",
                o.segment, d.id, d.esn, d.osn, d.opt, d.maclist, d.extra_size);
    return kOk;
}

int set_info(QorDev *dev, int code, const Options &o) {
    if (o.args.size() != 2) return kUsage;
    QorPromData d;
    // The write below is handed the whole structure, so the current blocks are read first and one
    // of them is replaced; the others go back as they were read.
    qor_read_prom_data(dev, code, o.segment, &d);
    const std::string &field = o.args[0], &value = o.args[1];
    char *target = nullptr;
    size_t size = 0;
    // size includes the terminating zero. For opt it is 32 - 4 = 28, so a value of 27 characters
    // fits and one of 28 is refused; that check also means the snprintf below cannot truncate.
    if (field == "esn") target = d.esn, size = sizeof d.esn - 4;
    if (field == "osn") target = d.osn, size = sizeof d.osn - 4;
    if (field == "opt") target = d.opt, size = 32 - 4;
    if (field == "mac") target = d.maclist, size = sizeof d.maclist - 4;
    if (!target) {
        std::fprintf(stderr, "dax prom: no block '%s' (esn, osn, opt or mac)\n", field.c_str());
        return kFailed;
    }
    if (value.size() >= size) {
        std::fprintf(stderr, "dax prom: '%s' is longer than the %s block holds (%zu characters)\n",
                     value.c_str(), field.c_str(), size - 1);
        return kFailed;
    }
    std::snprintf(target, size, "%s", value.c_str());
    if (!confirm("set " + field + " of segment " + std::to_string(o.segment) + " to '" + value +
                     "'",
                 o.yes))
        return kFailed;
    if (qor_flash_program_prominfo(dev, code, o.segment, &d) != 0) {
        std::fprintf(stderr, "dax prom: the %s block was not written\n", field.c_str());
        return kFailed;
    }
    std::printf("%s of segment %d set\n", field.c_str(), o.segment);
    return kOk;
}

// The search takes the PROM's FPGA part as the board's only part.
std::string find_firmware(QorDev *dev, const EPinfo &row, const std::string &name) {
    // The one filled entry carries the board's devid, the same id the search is given, and the
    // PROM row's FPGA name; the second entry stays zeroed.
    QorFpgaChips table[2] = {};
    table[0].id = static_cast<int>(dev->devid);
    table[0].first[0] = row.fpga;
    char base[256], bitname[256];
    qor_bitload_basedir(dev, nullptr, base);
    ensure_bitfile_name(name.c_str(), bitname);
    QorFpgaFileList list;
    bf_init(&list);
    std::string found;
    if (qor_get_bitfile_list(base, qor_bitload_devid_to_bitdir(static_cast<int>(dev->devid)),
                             bitname, table, table[0].id, 0, &list, row.fpga) == 0)
        found = list.entries[0].filename;
    // found holds its own copy of the file name, so the list can be released before the name is
    // used.
    bf_destroy(&list);
    if (found.empty())
        std::fprintf(stderr, "promtool: no %s for %s under %s\n", bitname, row.fpga, base);
    return found;
}

} // namespace

int store_firmware(QorDev *dev, const std::string &name, bool verbose) {
    int code = qor_flash_prom_detect(dev, nullptr);
    if (code == 0) {
        std::fprintf(stderr, "promtool: no PROM found on unit %u\n", dev->unit_no);
        return kFailed;
    }
    EPinfo row = qor_get_prominfo(code);
    std::string file = find_firmware(dev, row, name);
    if (file.empty()) return kFailed;
    std::printf("firmware %s: %s\n", name.c_str(), file.c_str());
    std::string what = "program " + file + " into segment " + std::to_string(row.default_segment);
    // The fixed false means the question is put on each call that gets this far, and a bare line
    // end agrees to it.
    if (!confirm(what, false, true)) return kFailed;
    if (qor_flash_load_file(dev, code, row.default_segment, file.c_str(),
                            verbose ? progress_bar : nullptr, nullptr) != 0) {
        std::fprintf(stderr, "promtool: %s was not stored\n", file.c_str());
        return kFailed;
    }
    std::printf("%s stored in segment %d and verified\n", file.c_str(), row.default_segment);
    return kOk;
}

int run_prom(int argc, char **argv) {
    Options o;
    if (!parse(argc, argv, &o)) return kUsage;
    Handle dev = open_device(o.device);
    if (!dev) {
        std::fprintf(stderr, "dax prom: cannot open %s\n", o.device.c_str());
        return kFailed;
    }
    int code = qor_flash_prom_detect(dev.get(), nullptr);
    if (code == 0) {
        std::fprintf(stderr, "dax prom: no PROM found on %s\n", o.device.c_str());
        return kFailed;
    }
    // Has to precede the dispatch: the handlers print o.segment and pass it to the library without
    // treating -1 specially.
    if (o.segment < 0) o.segment = qor_get_prominfo(code).default_segment;
    if (o.action == "identify") return identify(dev.get(), code);
    if (o.action == "read") return read_out(dev.get(), code, o);
    if (o.action == "program") return program(dev.get(), code, o);
    if (o.action == "info") return show_info(dev.get(), code, o);
    if (o.action == "set") return set_info(dev.get(), code, o);
    // An unknown action is noticed here, after the device was opened and its PROM detected, so a
    // board that cannot be opened is reported first.
    return kUsage;
}

} // namespace dax_tool
