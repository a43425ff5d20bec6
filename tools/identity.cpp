// `dax id`: enter a board's identity into the information blocks of its PROM's segment. Each
// value is asked for, with the current one kept by Enter, unless an option gives it; nothing
// is written until the user confirms (or --yes), and the board may then be reloaded.

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

#include "cli.h"

namespace dax_tool {
namespace {

// Runs one pass from command line to PROM: parse and validate the options, open the board, find
// its PROM segment and read the blocks already there. The stored text seeds the identity, which
// options and then questions change field by field. The result is joined into one colon-separated
// text, checked for length, confirmed and programmed. The optionals matter throughout, since an
// unset one means "ask, or keep what the board has", which no default value could express. The
// blocks must be read before anything is merged into them, because the same buffer is later
// written back.
struct Options {
    std::string device;
    int segment = -1;
    bool yes = false;
    bool reload = false;
    std::optional<std::string> sn, pn, opt, macs;
    std::optional<int> clock, rev;
};

// The ESN block holds "ESN:" and the text, within 64 bytes.
constexpr size_t kEsnTextMax = 59;
// The longest list: a 3-character count ("16,") plus 16 addresses of 12 digits and a comma each, 3
// + 16 * 13 = 211, without the terminating null.
constexpr size_t kMacListMax = 211;

// True for an empty string too, so a caller that needs text checks the length itself.
bool alnum(const std::string &s) {
    for (unsigned char c : s)
        if (c > 127 || !std::isalnum(c)) return false;
    return true;
}

// Requiring a digit first refuses the blanks and signs strtol would skip, so "+5" and " 5" fail. A
// number too large for long comes back clamped to its limit and then fails the range check.
// Nothing is stored on failure.
bool number(const char *text, int low, int high, std::optional<int> *out) {
    char *end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (!*text || *end || !std::isdigit(static_cast<unsigned char>(*text)) || v < low || v > high)
        return false;
    *out = static_cast<int>(v);
    return true;
}

// The option values follow the questions' own rules; a value that breaks them is refused
// before anything is read from the board.
bool valid(const Options &o, std::string *why) {
    // Leaves why alone when the values pass; an empty why is what counts as valid at the end, so
    // the caller must pass it in empty.
    if (o.sn && (o.sn->size() < 5 || o.sn->size() > 10 || !alnum(*o.sn)))
        *why = "a serial number is 5 to 10 letters or digits";
    else if (o.pn) {
        std::string digits;
        for (char c : *o.pn)
            if (c != '-') digits += c;
        if (digits.size() != 10 || digits.find_first_not_of("0123456789") != std::string::npos ||
            (o.pn->size() != 10 && o.pn->size() != 12))
            *why = "a part number is 10 digits, with or without dashes (XXX-XXXXX-XX)";
    }
    if (why->empty() && o.opt && (o.opt->size() > 10 || o.opt->find(':') != std::string::npos))
        *why = "options are at most 10 characters without ':'";
    return why->empty();
}

// False with an empty why means a plain usage error, such as an unknown option, a second device or
// an option lacking its value; run_id then prints no reason of its own.
bool parse(int argc, char **argv, Options *o, std::string *why) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Tested by each option that takes a value, so argv[++i] stays inside the array.
        bool more = i + 1 < argc;
        if (a == "-y" || a == "--yes") {
            o->yes = true;
        } else if (a == "--reload") {
            o->reload = true;
        } else if ((a == "-s" || a == "--segment") && more) {
            std::optional<int> s;
            if (!number(argv[++i], 0, 63, &s)) return false;
            o->segment = *s;
        } else if (a == "--sn" && more) {
            o->sn = argv[++i];
        } else if (a == "--pn" && more) {
            o->pn = argv[++i];
        } else if (a == "--opt" && more) {
            o->opt = argv[++i];
        } else if (a == "--macs" && more) {
            o->macs = argv[++i];
        } else if (a == "--clock" && more) {
            if (!number(argv[++i], 10, 120, &o->clock)) {
                *why = "the clock is 10 to 120 (MHz)";
                return false;
            }
        } else if (a == "--rev" && more) {
            if (!number(argv[++i], 0, 999, &o->rev)) {
                *why = "the revision is 0 to 999";
                return false;
            }
        } else if (a.starts_with("-") || !o->device.empty()) {
            return false;
        } else {
            o->device = a;
        }
    }
    return !o->device.empty() && valid(*o, why);
}

// "00:11:22:33:44:55,0a0b0c0d0e0f" as the MAC list text: the count, then each address.
bool mac_list(const std::string &given, char *maclist, int *count) {
    // Built apart from maclist, which therefore keeps its old contents when an address is refused.
    std::string text;
    int n = 0;
    size_t at = 0;
    // The <= lets a trailing comma yield one more, empty address, which the length check refuses.
    // An empty argument skips the loop and gives "00,", a list of none.
    while (at <= given.size() && !given.empty()) {
        size_t comma = given.find(',', at);
        std::string mac = given.substr(at, comma == std::string::npos ? comma : comma - at);
        std::string plain;
        for (char c : mac)
            if (c != ':') plain += c;
        if (plain.size() != 12 ||
            plain.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return false;
        text += plain + ",";
        // Stops at the 17th address, which keeps both the two-digit count and the text within
        // kMacListMax.
        if (++n > 16) return false;
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    char head[4];
    std::snprintf(head, sizeof head, "%02d,", n);
    std::snprintf(maclist, kMacListMax + 1, "%s%s", head, text.c_str());
    *count = n;
    return true;
}

bool confirm(const std::string &what) {
    std::printf("%s? [y/N] ", what.c_str());
    std::fflush(stdout);
    std::string answer;
    // End of input counts as an empty answer, hence as no.
    if (!std::getline(std::cin, answer)) answer.clear();
    if (!answer.empty() && (answer[0] == 'y' || answer[0] == 'Y')) return true;
    std::printf("nothing written\n");
    return false;
}

// With these three given, the remaining questions are skipped and the board's current options,
// revision and MAC list stay unless an option replaces them.
bool scripted(const Options &o) { return o.sn && o.pn && o.clock; }

void ask_identity(const Options &o, QorEmbeddedInfo &info, QorPromData &data) {
    if (o.sn) {
        std::snprintf(info.sn, sizeof info.sn, "%s", o.sn->c_str());
        // Letters are stored in upper case, so "ab123" becomes "AB123".
        for (char *c = info.sn; *c; ++c)
            *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    } else {
        qor_ask_sn("board", info.sn, 0);
    }
    if (o.pn) {
        // Only the digits are stored; valid has already made sure there are 10.
        std::string digits;
        for (char c : *o.pn)
            if (c != '-') digits += c;
        std::snprintf(info.pn, sizeof info.pn, "%s", digits.c_str());
    } else {
        qor_ask_pn(info.pn);
    }
    if (o.clock)
        info.clock = *o.clock;
    else
        qor_ask_clock(&info.clock, "(MHz)");
    if (o.opt)
        std::snprintf(info.opt, sizeof info.opt, "%s", o.opt->c_str());
    else if (!scripted(o))
        qor_ask_options(info.opt);
    if (o.rev)
        info.rev = *o.rev;
    else if (!scripted(o))
        qor_ask_rev(&info.rev);
    // The list begins with its count, and atoi stops at the comma: "02,..." gives 2, the current
    // value offered by the question. An empty list gives 0.
    int n = std::atoi(data.maclist);
    if (!o.macs && !scripted(o)) {
        qor_ask_nmacs(&n, data.maclist);
        qor_ask_maclist(n, data.maclist);
    }
}

} // namespace

int run_id(int argc, char **argv) {
    Options o;
    std::string why;
    if (!parse(argc, argv, &o, &why)) {
        if (!why.empty()) std::fprintf(stderr, "dax id: %s\n", why.c_str());
        return kUsage;
    }
    Handle dev = open_device(o.device);
    if (!dev) {
        std::fprintf(stderr, "dax id: cannot open %s\n", o.device.c_str());
        return kFailed;
    }
    uint32_t status = 0;
    int code = qor_flash_prom_detect(dev.get(), &status);
    EPinfo row = qor_get_prominfo(code);
    int segment = o.segment < 0 ? row.default_segment : o.segment;
    // Segment numbers start at 0, so one equal to row.segments is already past the end.
    if (code == 0 || qor_get_id_addr(code, segment) == 1 || segment >= row.segments) {
        std::fprintf(stderr, "dax id: %s has no PROM segment %d with information blocks\n",
                     o.device.c_str(), segment);
        return kFailed;
    }
    static QorPromData data;
    qor_read_prom_data(dev.get(), code, segment, &data);
    QorEmbeddedInfo info{};
    // Without a stored text, info stays zeroed and the questions start from empty values.
    if (data.esn[0]) qor_parse_esn(data.esn, &info);
    // A field that starts with a blank counts as unset, so the blank is neither offered as the
    // current value nor written back.
    if (info.opt[0] == ' ') info.opt[0] = '\0';
    if (info.pn[0] == ' ') info.pn[0] = '\0';
    if (!data.esn[0] && !scripted(o) && !qor_ask_addinfo()) {
        std::printf("nothing written\n");
        return kOk;
    }
    int macs = 0;
    // Done after the read, which fills the same buffer and would otherwise overwrite the list from
    // the command line.
    if (o.macs && !mac_list(*o.macs, data.maclist, &macs)) {
        std::fprintf(stderr,
                     "dax id: '%s' is not a list of at most 16 MAC addresses "
                     "(XX:XX:XX:XX:XX:XX, separated by commas)\n",
                     o.macs->c_str());
        return kUsage;
    }
    ask_identity(o, info, data);
    // The FPGA name is never asked for: the stored one is kept, and the PROM table's fills in when
    // it is missing or blank.
    const char *fpga = info.fpga[0] && info.fpga[0] != ' ' ? info.fpga : row.fpga;
    char esn[128];
    // With every field at its option limit this takes 10 + 10 + 3 + 10 + 3 characters and 6
    // colons, 42 in all, leaving 17 of the 59 for the FPGA name.
    int n = std::snprintf(esn, sizeof esn, "%s:%s:%d:%s:%d:%s:", info.sn, info.pn, info.clock,
                          info.opt, info.rev, fpga);
    // snprintf returns the full length even when it had to cut the text, so this also catches
    // anything that overran esn.
    if (n < 0 || static_cast<size_t>(n) > kEsnTextMax) {
        std::fprintf(stderr,
                     "dax id: the identity '%s' is longer than the ESN block holds (%zu "
                     "characters); nothing written\n",
                     esn, kEsnTextMax);
        return kFailed;
    }
    // The extra byte copies the terminating null, ending the text before any remains of a longer
    // old one.
    std::memcpy(data.esn, esn, static_cast<size_t>(n) + 1);
    std::snprintf(data.opt, sizeof data.opt, "%s", info.opt);
    std::printf("identity %s\n", esn);
    if (data.maclist[0]) std::printf("MAC list %s\n", data.maclist);
    if (!o.yes &&
        !confirm("write this identity to segment " + std::to_string(segment) + " of " + o.device))
        return kFailed;
    if (qor_flash_program_prominfo(dev.get(), code, segment, &data) != 0) {
        std::fprintf(stderr, "dax id: the identity did not read back as written\n");
        return kFailed;
    }
    std::printf("identity of %s written to segment %d\n", o.device.c_str(), segment);
    // With --yes, this step is reached only when --reload was given as well.
    if (!o.yes || o.reload) return qor_ask_reboot(dev.get()) < 0 ? kFailed : kOk;
    return kOk;
}

} // namespace dax_tool
