// Finding a board's bitfile. Installations keep one copy of a design per FPGA part, under
// <base>/<part>/, <base>/<family>/<part>/ and <base>/bitfiles/[<family>/]<part>/, with a
// board-independent copy right in <base>; some ship them compressed. A candidate is kept only
// when it exists (after decompressing) and its header parses, in the order the loader should
// offer them to the board.

#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "board/child_process.h"
#include "libqor.h"

namespace {

// Size each buffer given to copy_out must have; text beyond 255 characters is cut so that the
// terminator fits.
constexpr size_t kNameSize = 256;

std::string forward_slashes(std::string s) {
    for (char &c : s)
        if (c == '\\') c = '/';
    return s;
}

void copy_out(char *out, const std::string &text) {
    std::snprintf(out, kNameSize, "%s", text.c_str());
}

// Letter case is ignored, so "TOP.BIT" already counts as having the extension.
bool ends_with_bit(const std::string &name) {
    return name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".bit") == 0;
}

struct Compressed {
    const char *suffix;
    const char *tool;
};

// Each format's standard tool replaces the compressed file with the plain one, except unzip,
// which extracts beside the archive and leaves it.
constexpr Compressed kCompressed[] = {{".Z", "uncompress"}, {".gz", "gunzip"}, {".zip", "unzip"}};

// Returns the tool's own verdict. The path is the plain file's name; the format's suffix is added
// here.
bool decompress(const std::string &path, const Compressed &c) {
    std::string packed = path + c.suffix;
    if (std::strcmp(c.suffix, ".zip") != 0) {
        qor_msg(QOR_MSG_LIB_INFO, "decompressing %s with %s\n", packed.c_str(), c.tool);
        return qor::board::run_program(c.tool, {packed}, {});
    }
    // unzip writes into its working directory, so it runs in the archive's own directory and gets
    // the bare file name. /opt/a/x.bit.zip splits into /opt/a and x.bit.zip, which puts x.bit
    // beside the archive; a name without a slash runs in ".".
    size_t slash = packed.find_last_of('/');
    std::string dir = slash == std::string::npos ? "." : packed.substr(0, slash);
    std::string file = slash == std::string::npos ? packed : packed.substr(slash + 1);
    qor_msg(QOR_MSG_LIB_INFO, "extracting %s with %s in %s\n", file.c_str(), c.tool, dir.c_str());
    bool ok = qor::board::run_program(c.tool, {file}, {.dir = dir});
    qor_msg(QOR_MSG_LIB_INFO, "removing %s\n", packed.c_str());
    std::remove(packed.c_str());
    return ok;
}

// The access check comes first because it may have to decompress the file; only then is there a
// plain file whose header can be read. A candidate that fails either step is left out and the
// search goes on.
void check_candidate(const std::string &path, QorFpgaFileList *list) {
    qor_msg(QOR_MSG_LIB_DEBUG, "Checking existence of %s\n", path.c_str());
    QorFpgaFileHeader h;
    if (qor_access_bitfile(path.c_str(), R_OK) != 0) return;
    if (qor_bitfile_read_header(path.c_str(), &h, nullptr) < 0) return;
    if (bf_add_entry(list, &h) == 0) qor_msg(QOR_MSG_LIB_DEBUG, "Adding %s\n", path.c_str());
}

// <dir>[/<family>]
std::string with_family(const std::string &dir, const char *family) {
    return family && *family ? dir + "/" + family : dir;
}

} // namespace

extern "C" {

// A null name is treated as empty and gives ".bit". The out buffer needs kNameSize bytes.
void ensure_bitfile_name(const char *name, char *out) {
    std::string n = name ? name : "";
    copy_out(out, ends_with_bit(n) ? n : n + ".bit");
}

int bitload_has_slashes(const char *name) {
    return name && std::strpbrk(name, "/\\") != nullptr ? 1 : 0;
}

// An explicit basedir wins, and the device is then not consulted. With a null buffer the result
// lives in one static array, which the next such call overwrites; a caller's buffer needs
// kNameSize bytes.
const char *qor_bitload_basedir(QorDev *dev, const char *basedir, char *buffer) {
    static char fallback[kNameSize];
    char *out = buffer ? buffer : fallback;
    if (basedir && *basedir) {
        copy_out(out, basedir);
        return out;
    }
    std::string home = qor_home_dir(dev);
    copy_out(out, dev && dev->devtype == QOR_FAMILY_DAX ? home + "/camera_config" : home);
    return out;
}

// Returns 0 when the plain file grants the requested mode, if need be after decompressing it, and
// -1 otherwise. The path is cut to 255 characters before use.
int qor_access_bitfile(const char *path, int mode) {
    if (!path) return -1;
    std::string p = forward_slashes(std::string(path).substr(0, kNameSize - 1));
    if (::access(p.c_str(), mode) == 0) return 0;
    // Compressed copies matter only when the plain file is not accessible. They are tried in table
    // order, and the first readable one decides the result: if x.bit.Z exists, x.bit.gz is not
    // looked at.
    for (const Compressed &c : kCompressed) {
        if (::access((p + c.suffix).c_str(), R_OK) != 0) continue;
        if (!decompress(p, c))
            qor_msg(QOR_MSG_LIB_INFO, "%s could not decompress %s%s\n", c.tool, p.c_str(),
                    c.suffix);
        // The answer rests on whether the plain file can now be accessed, not on the tool's exit
        // status.
        return ::access(p.c_str(), mode) == 0 ? 0 : -1;
    }
    return -1;
}

// Appends to the list without resetting it, so entries already there also make the result 0. A
// name with slashes is taken as a path of its own, and base, family and id are ignored for it.
int qor_get_bitfile_list(const char *base, const char *family, const char *name,
                         const QorFpgaChips *table, int id, int list_selector,
                         QorFpgaFileList *list, const char *hint) {
    if (!name || !list) return -1;
    if (bitload_has_slashes(name)) {
        check_candidate(forward_slashes(name), list);
        return list->count > 0 ? 0 : -1;
    }
    std::string b = forward_slashes(base ? base : ".");
    std::vector<std::string> paths{b + "/" + name};
    // Id 0 leaves only the board-independent copy to check. Otherwise base /b, family dax and
    // parts p1, p2 give /b/x.bit, /b/dax/p1/x.bit, /b/dax/p2/x.bit, then the same two under
    // /b/bitfiles/dax. This order is the order of the entries in the list.
    if (id != 0) {
        const char *parts[QOR_FPGA_NAMES_MAX + 1];
        if (qor_get_sorted_fpga_names(table, id, list_selector, hint, parts) != 0) {
            qor_msg(QOR_MSG_ANY_ERROR, "1: Unable to determine FPGA for id 0x%02x\n", id);
            return -1;
        }
        for (const std::string &dir :
             {with_family(b, family), with_family(b + "/bitfiles", family)})
            for (int i = 0; parts[i]; ++i)
                paths.push_back(dir + "/" + parts[i] + "/" + name);
    }
    for (const std::string &p : paths)
        check_candidate(p, list);
    return list->count > 0 ? 0 : -1;
}

// The hint buffer needs 128 bytes. It is emptied first, so on every -1 return it holds an empty
// string.
int qor_get_fpga_hint(QorDev *dev, char *hint) {
    hint[0] = '\0';
    char esn[128] = {};
    qor_get_esn(dev, esn);
    QorEmbeddedInfo info{};
    if (qor_parse_esn(esn, &info) != 0) {
        qor_msg(QOR_MSG_LIB_DEBUG, "missing or invalid pn/xilinx, can't xref (esn <%s>)\n", esn);
        return -1;
    }
    // With revision 7, a number ending in 2300 becomes one ending in 2307. Two digits and the
    // terminator overwrite the old ending in place, so the length stays the same.
    size_t n = std::strlen(info.pn);
    // A part number ending in 00 stands for every revision of the board: the revision the ESN
    // gives makes it exact. Revisions past 99 do not fit and leave it general.
    if (n >= 2 && std::strcmp(info.pn + n - 2, "00") == 0 && info.rev >= 0 && info.rev <= 99)
        std::snprintf(info.pn + n - 2, 3, "%02d", info.rev);
    // An FPGA named in the ESN itself takes precedence; the lookup by part number is the fallback
    // and uses the number as completed above.
    if (info.fpga[0]) {
        std::snprintf(hint, 128, "%s", info.fpga);
        return 0;
    }
    char fpga[128] = {};
    if (qor_find_xpn(info.pn, fpga) == 1) {
        qor_msg(QOR_MSG_LIB_DEBUG, "matching xilinx found: pn <%s> xilinx <%s>\n", info.pn, fpga);
        std::snprintf(hint, 128, "%s", fpga);
        return 0;
    }
    qor_msg(QOR_MSG_LIB_DEBUG, "no matching xilinx found: for pn <%s>\n", info.pn);
    return -1;
}

// The fiber-optic camera board comes with one or four camera channels; the PROM's file name
// says which, and each variant needs its own build of the design.
int qor_bitload_select_channel_file(QorDev *dev, char *name) {
    char board[128] = {};
    qor_flash_get_fname(dev, board);
    qor_msg(QOR_MSG_LIB_INFO, "Looking at board pci id = %s\n", board);
    const char *digit = std::strcmp(board, "fibercam_1ch") == 0   ? "1"
                        : std::strcmp(board, "fibercam_4ch") == 0 ? "4"
                                                                  : nullptr;
    // An unknown board leaves the name as it was.
    if (!digit) {
        qor_msg(QOR_MSG_ANY_ERROR,
                "qor_bitload_select_channel_file: unknown board file name '%s' (expected "
                "fibercam_1ch or fibercam_4ch)\n",
                board);
        return -1;
    }
    // The digit goes in front of the extension: top.bit becomes top4.bit on a four-channel board,
    // and a name without extension gets it at the end. The name is rewritten in place, so its
    // buffer needs kNameSize bytes.
    std::string n = name;
    size_t dot = ends_with_bit(n) ? n.size() - 4 : n.size();
    std::string expanded = n.substr(0, dot) + digit + n.substr(dot);
    qor_msg(QOR_MSG_LIB_INFO, "Expand bitfile name %s -> ", name);
    copy_out(name, expanded);
    qor_msg(QOR_MSG_LIB_INFO, "%s\n", name);
    return 0;
}

// Boards below revision 2 get the name unchanged. From revision 2 on a "2" is put before the
// extension unless one is there already: top.bit becomes top2.bit, while top2.bit stays.
int qor_rev2_fname_adjust(QorDev *dev, const char *name, char *out) {
    int n_extended = 0;
    int revision = 0;
    qor_get_full_board_id(dev, &n_extended, &revision, nullptr);
    std::string n = name ? name : "";
    if (revision < 2) {
        copy_out(out, n);
        return 0;
    }
    size_t dot = n.size() >= 4 && n.compare(n.size() - 4, 4, ".bit") == 0 ? n.size() - 4 : n.size();
    bool has_two = dot > 0 && n[dot - 1] == '2';
    copy_out(out, has_two ? n : n.substr(0, dot) + "2" + n.substr(dot));
    return 0;
}

} // extern "C"
