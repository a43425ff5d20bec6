// Reading a camera configuration file into a record. Each line is offered to the keyword
// groups in a fixed order (method lines, register writes, general keywords, simulator
// keywords); the first that takes it wins, a malformed value for a known keyword stops the
// parse, and anything unknown is reported and skipped. The parser keeps no state between
// calls beyond the calling thread's embedded text, so threads may parse side by side.

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>

#include "camera/config_internal.h"

namespace {

using namespace dax::config;

// The text dax_readcfg_emb parses: a configuration compiled into the application and handed
// over by it, per thread so that parsing keeps no shared state.
thread_local std::optional<std::string> embedded_text;

constexpr int kModuleTapsShift = 4;
// Messages are cut at 511 characters; text quoted from the file is shown no longer than this,
// so that the line number after it always survives.
constexpr int kQuotedTextMax = 256;

// Where the lines come from: an open file, closed when done, or the embedded text.
class LineSource {
  public:
    explicit LineSource(FILE *fp) : fp_(fp) {}
    explicit LineSource(const char *text) : text_(text), embedded_(true) {}
    LineSource(const LineSource &) = delete;
    LineSource &operator=(const LineSource &) = delete;
    ~LineSource() {
        if (fp_) std::fclose(fp_);
    }
    char *next(char *buf) { return get_next_string(&text_, fp_, embedded_ ? 1 : 0, buf); }
    bool read_failed() const { return fp_ && std::ferror(fp_); }

  private:
    FILE *fp_ = nullptr;
    const char *text_ = nullptr;
    bool embedded_ = false;
};

// Opens the file for reading; a directory opens but cannot be read, so it is refused here,
// before the record is touched, like any other file that cannot be read.
FILE *open_file(const char *path) {
    FILE *fp = std::fopen(path, "r");
    struct stat st {};
    if (fp && fstat(fileno(fp), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(fp);
        fp = nullptr;
        errno = EISDIR;
    }
    if (!fp) qor_msg_perror(QOR_MSG_ANY_ERROR, path);
    return fp;
}

void reset_init_info(DaxInitInfo &ei) {
    std::memset(&ei, 0, sizeof ei);
    ei.startdma = ei.enddma = ei.flushdma = DAX_UNSET;
    ei.serial_init_delay = ei.mgtspeed = DAX_UNSET;
    ei.serial_binit = nullptr;
}

void reset_record(Dependent &dd, const char *path) {
    dax_dep_set_default(&dd);
    dd.startdma = dd.enddma = dd.flushdma = DAX_UNSET;
    std::snprintf(dd.cfgname, sizeof dd.cfgname, "%s", path);
}

bool is_skipped(const char *line) {
    return line[0] == '\0' || line[0] == '#' || line[0] == '\n' || line[0] == '\r';
}

// Drops the line end, so that a file with carriage-return line ends parses as one without.
void drop_line_end(char *line) {
    size_t n = std::strlen(line);
    if (n > 0 && line[n - 1] == '\n') line[n - 1] = '\0';
    strip_ctrlm(line);
}

int offer_to_groups(const char *line, Dependent &dd, DaxInitInfo &ei, const char *path) {
    int r = check_method_param(line, &dd, &ei, path);
    if (r == 0) r = check_xilinx_param(line, &dd, path);
    if (r == 0) r = check_other_param(line, &dd, &ei, path);
    if (r == 0) r = check_cls_param(line, &dd, path);
    return r;
}

// Returns -1 when the line stops the parse, else 0.
int parse_line(char *line, int lineno, Dependent &dd, DaxInitInfo &ei, const char *path) {
    size_t n = std::strlen(line);
    qor_msg(QOR_MSG_LIB_DEBUG, "%s%s", line, n > 0 && line[n - 1] == '\n' ? "" : "\n");
    if (is_skipped(line)) return 0;
    drop_line_end(line);
    strip_extra_whitespace(line);
    if (is_skipped(line)) return 0;
    int r = offer_to_groups(line, dd, ei, path);
    if (r < 0) {
        qor_msg(QOR_MSG_CAM_ERROR, "Error in parsing %.*s, line %d: parse stopped\n",
                kQuotedTextMax, path, lineno);
        return -1;
    }
    if (r == 0) {
        std::string word(first_word(line));
        qor_msg(QOR_MSG_CAM_ERROR, "WARNING: unrecognized argument \"%.*s\" line %d (ignored)\n",
                kQuotedTextMax, word.c_str(), lineno);
    }
    return 0;
}

// A bitfile named without an extension, or with the old ".rbt" one, is loaded as ".bit". Only
// the file name is looked at, so a dot in a directory name is not taken for an extension.
void complete_bitfile_name(Dependent &dd, const char *path) {
    if (dd.rbtfile[0] == '\0') return;
    std::string name = dd.rbtfile;
    size_t base = name.rfind('/');
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && base != std::string::npos && dot < base)
        dot = std::string::npos;
    if (dot != std::string::npos && name.compare(dot, std::string::npos, ".rbt") != 0) return;
    name = name.substr(0, dot) + ".bit";
    if (name.size() >= sizeof dd.rbtfile) {
        qor_msg(QOR_MSG_CAM_ERROR,
                "WARNING parsing %s: no room to add \".bit\" to rbtfile (left as it is)\n", path);
        return;
    }
    std::memcpy(dd.rbtfile, name.c_str(), name.size() + 1);
}

void complete_record(Dependent &dd, const char *path) {
    resolve_cameratype(&dd);
    if (dd.cl_data_path != 0 && dd.cls.taps == 0)
        dd.cls.taps = static_cast<uint8_t>(((dd.cl_data_path >> kModuleTapsShift) & 0xF) + 1);
    complete_bitfile_name(dd, path);
}

int parse_lines(LineSource &source, Dependent &dd, DaxInitInfo &ei, const char *path) {
    char buf[kLineSize];
    int lineno = 0;
    while (source.next(buf))
        if (parse_line(buf, ++lineno, dd, ei, path) < 0) return -1;
    if (source.read_failed()) {
        qor_msg_perror(QOR_MSG_ANY_ERROR, path);
        return -1;
    }
    return 0;
}

} // namespace

extern "C" {

int readcfg(const char *path, Dependent *dd, DaxInitInfo *ei, int embedded) {
    if (!path || !dd) return -1;
    qor_msg(QOR_MSG_LIB_DEBUG, "Reading/processing config file %s:\n\n", path);
    std::optional<LineSource> source;
    if (embedded) {
        if (!embedded_text) {
            qor_msg(QOR_MSG_CAM_ERROR, "No embedded configuration text set for %s\n", path);
            return -1;
        }
        source.emplace(embedded_text->c_str());
    } else {
        FILE *fp = open_file(path);
        if (!fp) return -1;
        source.emplace(fp);
    }
    DaxInitInfo scratch;
    DaxInitInfo &info = ei ? *ei : scratch;
    reset_init_info(info);
    reset_record(*dd, path);
    if (parse_lines(*source, *dd, info, path) < 0) return -1;
    source.reset();
    complete_record(*dd, path);
    return 0;
}

int dax_readcfg(const char *cfgfile, Dependent *dd, DaxInitInfo *ei) {
    return readcfg(cfgfile, dd, ei, 0);
}

int dax_readcfg_emb(const char *cfgname, Dependent *dd, DaxInitInfo *ei) {
    return readcfg(cfgname, dd, ei, 1);
}

int dax_set_embedded_cfg(const char *text) {
    if (text)
        embedded_text = text;
    else
        embedded_text.reset();
    return 0;
}

} // extern "C"
