// The identity questions: serial and part numbers, clock, options, revision and MAC addresses,
// each validated before it is stored in the caller's buffer.

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "board/console_answers.h"
#include "libqor.h"

namespace qor {

// Asks for a board's identity on the terminal and changes the caller's value only when an answer
// has passed its check. Questions for a single value give ask a prompt and an accept function, and
// ask reads lines through read_answer until one is taken or the tries run out. The yes/no question
// and the MAC list read answers themselves, without a limit on tries. The address count comes
// before the list, because qor_ask_nmacs writes the head that qor_ask_maclist places its entries
// behind. Text buffers belong to the caller and must hold a terminated string on entry.
Answer read_answer() {
    std::fflush(stdout);
    Answer a;
    int c;
    bool any = false;
    // Reads to the end of the line even when the text is full; otherwise the rest of an overlong
    // line would be taken as the answer to the next question.
    while ((c = std::getchar()) != EOF && c != '\n') {
        any = true;
        if (a.text.size() < kAnswerMax)
            a.text += static_cast<char>(c);
        else
            a.too_long = true;
    }
    // Without this exit, a loop that asks until it gets a valid answer would spin forever once
    // input has ended. A last line that lacks its newline still counts as an answer.
    if (c == EOF && !any) {
        std::printf("\nno answer on standard input, giving up\n");
        std::exit(1);
    }
    if (!a.text.empty() && a.text.back() == '\r') a.text.pop_back();
    // An overlong answer comes back with empty text, so callers must look at too_long before they
    // take empty text for a bare Enter.
    if (a.too_long) a.text.clear();
    return a;
}

// Returns only after a bare Enter. Any other line, even an overlong one, prints the farewell and
// ends the process with status 0.
void wait_for_enter(const char *farewell) {
    Answer a = read_answer();
    if (!a.too_long && a.text.empty()) return;
    std::printf("%s\n", farewell);
    std::exit(0);
}

} // namespace qor

namespace {

constexpr int kTries = 3;
constexpr int kMaxMacs = 16;
constexpr size_t kTextMax = 10; // serial number, part number and options
constexpr size_t kMacDigits = 12;
// Twelve digits and a comma. With the head and the terminator, a full list takes 3 + 16 * 13 + 1 =
// 212 characters.
constexpr size_t kMacEntry = kMacDigits + 1;
// Entries start behind the count, which is two digits and a comma, as in "04,".
constexpr size_t kMacListStart = 3;

// True for an empty string, so callers that need at least one character check the length
// themselves. The casts matter where char is signed: the ctype functions do not accept arbitrary
// negative values.
bool all_of(const std::string &s, int (*is)(int)) {
    for (char c : s)
        if (static_cast<unsigned char>(c) > 127 || !is(static_cast<unsigned char>(c))) return false;
    return true;
}

// A number of at most `digits` decimal digits, and no sign: anything else is malformed.
bool small_number(const std::string &s, size_t digits, int *out) {
    if (s.empty() || s.size() > digits || !all_of(s, isdigit)) return false;
    *out = std::atoi(s.c_str());
    return true;
}

// Asks until `accept` takes an answer; `keep` says whether an empty answer keeps the current
// value. The third failure ends the process.
void ask(const std::function<void()> &prompt, bool keep,
         const std::function<bool(const std::string &)> &accept, const char *error) {
    for (int failures = 0;;) {
        prompt();
        qor::Answer a = qor::read_answer();
        // When keep is false, an empty answer goes on to accept, which may take it, as the options
        // and revision questions do.
        if (!a.too_long && a.text.empty() && keep) return;
        if (!a.too_long && accept(a.text)) return;
        if (++failures == kTries) {
            std::printf("3 tries, giving up\n");
            std::exit(1);
        }
        std::printf("%s", error);
    }
}

// The terminator is copied too, so dest needs one byte more than the text: 11 for the longest
// serial number, part number or option string.
void copy_text(char *dest, const std::string &text) {
    std::memcpy(dest, text.c_str(), text.size() + 1);
}

} // namespace

// An empty text gives 1. The text must not be null, because a std::string is built from it.
extern "C" int promtool_isxdigit_str(const char *text) { return all_of(text, isxdigit); }
extern "C" int promtool_isdigit_str(const char *text) { return all_of(text, isdigit); }
extern "C" int isalnum_str(const char *text) { return all_of(text, isalnum); }

extern "C" void strip_newline(char *text) {
    size_t n = std::strlen(text);
    if (n && (text[n - 1] == '\n' || text[n - 1] == '\r')) text[n - 1] = '\0';
}

extern "C" int qor_ask_addinfo(void) {
    std::printf("\nThis board is either being programmed for the first time, or has a\n"
                "corrupted or erased FPROM. Entering the embedded info (clock speed,\n"
                "board part number, serial number, and options) is reccomended at\n"
                "this time. It is not required however, so if you don't have this\n"
                "information, you can skip this step by entering 'n'\n");
    for (;;) {
        std::printf("\nDo you wish to enter the embedded information? [y/n/q] > ");
        qor::Answer a = qor::read_answer();
        // Only the first letter counts, in either case, so "Yes" is taken as y. Empty and overlong
        // answers both become '\0' and lead to the question being asked again.
        char c = a.text.empty() ? '\0' : static_cast<char>(std::tolower(a.text[0]));
        if (c == 'y') return 1;
        if (c == 'n') return 0;
        if (c == 'q') {
            std::printf("exiting\n");
            std::exit(0);
        }
        std::printf("\nInvalid entry\n");
    }
}

// An empty sn means there is no current number: the prompt shows no brackets and Enter is refused
// as too short. Otherwise Enter keeps what is there. The buffer needs 11 bytes.
extern "C" void qor_ask_sn(const char *label, char *sn, int allow_none) {
    bool has = sn[0] != '\0';
    auto prompt = [&] {
        std::printf(allow_none
                        ? "Enter %s serial number (5-10 characters, or 'n' for none) %s%s%s > "
                        : "Enter %s serial number (5-10 characters) %s%s%s > ",
                    label, has ? "[" : "", has ? sn : "", has ? "]" : "");
    };
    auto accept = [&](const std::string &s) {
        // Comes before the length check, which a lone n would fail. No serial number is stored as
        // an empty string.
        if (allow_none && (s == "n" || s == "N")) {
            sn[0] = '\0';
            return true;
        }
        if (s.size() < 5 || s.size() > kTextMax || !all_of(s, isalnum)) return false;
        std::string upper = s;
        for (char &c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        copy_text(sn, upper);
        return true;
    };
    char error[128];
    std::snprintf(error, sizeof error,
                  "\nInvalid %s serial number. Expecting 5-10 alphanumeric characters\n\n", label);
    ask(prompt, has, accept, error);
}

// Ten characters gain two dashes, "0123456789" becoming "012-34567-89", 13 bytes with the
// terminator. A shorter text is copied unchanged and a longer one becomes "0", so 13 bytes is the
// most that out receives.
extern "C" char *qor_fmt_pn(const char *pn, char *out) {
    size_t n = std::strlen(pn);
    if (n == kTextMax)
        std::snprintf(out, 14, "%c%c%c-%c%c%c%c%c-%c%c", pn[0], pn[1], pn[2], pn[3], pn[4], pn[5],
                      pn[6], pn[7], pn[8], pn[9]);
    else if (n > kTextMax)
        std::strcpy(out, "0");
    else
        std::strcpy(out, pn);
    return out;
}

// The caller's buffer holds the bare digits; the dashed form is made for the prompt alone.
extern "C" void qor_ask_pn(char *pn) {
    bool has = pn[0] != '\0';
    char shown[16];
    qor_fmt_pn(pn, shown);
    auto prompt = [&] {
        std::printf("Enter 10-digit part # (with or without dashes) %s%s%s > ", has ? "[" : "",
                    has ? shown : "", has ? "]" : "");
    };
    auto accept = [&](const std::string &s) {
        std::string digits = s;
        // Twelve characters is the length of the dashed form: "012-34567-89" shrinks to
        // "0123456789". An answer of another length keeps its dashes and then fails the digit
        // check.
        if (s.size() == 12) {
            digits.clear();
            for (char c : s)
                if (c != '-') digits += c;
            digits = digits.substr(0, kTextMax);
        }
        if (digits.size() != kTextMax || !all_of(digits, isdigit)) return false;
        copy_text(pn, digits);
        return true;
    };
    ask(prompt, has, accept,
        "\nInvalid part number. Format is XXX-XXXXX-XX, all\nnumeric (dashes optional)\n\n");
}

// A clock of 0 means none is set: the prompt shows no value and Enter is refused like a malformed
// number. The label may be null.
extern "C" void qor_ask_clock(int *clock, const char *label) {
    auto prompt = [&] {
        std::printf("Enter clock speed %s", label ? label : "");
        if (*clock)
            std::printf(" [%d] > ", *clock);
        else
            std::printf(" > ");
    };
    auto accept = [&](const std::string &s) {
        int v = 0;
        // Three digits are enough for 120 and leave room for a leading zero: "090" gives 90, while
        // "0090" is refused.
        if (!small_number(s, 3, &v) || v < 10 || v > 120) return false;
        *clock = v;
        return true;
    };
    ask(prompt, *clock != 0, accept, "\nInvalid entry -- must be in the range 10-120\n");
}

extern "C" void qor_ask_options(char *opt) {
    bool has = opt[0] != '\0';
    auto prompt = [&] {
        std::printf("Enter options, if any (0-10 characters) %s%s%s > ", has ? "[" : "",
                    has ? opt : "", has ? "]" : "");
    };
    // With no current options a bare Enter arrives here and stores an empty string, so having none
    // is a valid answer.
    auto accept = [&](const std::string &s) {
        if (s.size() > kTextMax || s.find(':') != std::string::npos) return false;
        copy_text(opt, s);
        return true;
    };
    ask(prompt, has, accept, "\nInvalid option string -- must be 0-10 alphanumeric characters\n\n");
}

extern "C" void qor_ask_rev(int *rev) {
    auto prompt = [&] {
        std::printf("Enter rev no.");
        if (*rev)
            std::printf(" [%02d] > ", *rev);
        else
            std::printf(" > ");
    };
    auto accept = [&](const std::string &s) {
        int v = 0;
        // With no current revision, Enter skips the number check and leaves v at 0, which the
        // prompt treats as no revision.
        if (!s.empty() && !small_number(s, 3, &v)) return false;
        *rev = v;
        return true;
    };
    ask(prompt, *rev != 0, accept, "\nInvalid entry -- must be in the range 0-999\n");
}

extern "C" int qor_ask_nmacs(int *nmacs, char *maclist) {
    // Tests the range and not for zero, because 0 is a count that Enter may keep. A count outside
    // 0 to 16 has to be replaced.
    bool has = *nmacs >= 0 && *nmacs <= kMaxMacs;
    auto prompt = [&] {
        std::printf("Enter number of mac addresses");
        if (*nmacs)
            std::printf(" [%02d] > ", *nmacs);
        else
            std::printf(" > ");
    };
    auto accept = [&](const std::string &s) {
        int v = 0;
        if (!small_number(s, 2, &v) || v > kMaxMacs) return false;
        // Must be measured before the head is copied: on a shorter list the copy overwrites the
        // terminator, and strlen would run on. An empty list and the answer 4 give "04," with a
        // new terminator, while addresses already present stay behind the new head.
        bool had_entries = std::strlen(maclist) >= kMacListStart;
        char head[4];
        std::snprintf(head, sizeof head, "%02d,", v);
        std::memcpy(maclist, head, kMacListStart);
        if (!had_entries) maclist[kMacListStart] = '\0';
        *nmacs = v;
        return true;
    };
    char error[64];
    std::snprintf(error, sizeof error, "\nInvalid entry -- must be in the range 0-%d\n", kMaxMacs);
    ask(prompt, has, accept, error);
    return *nmacs;
}

extern "C" void qor_ask_maclist(int nmacs, char *maclist) {
    // The list holds 16 addresses; more would run past the caller's 212 characters.
    if (nmacs > kMaxMacs) nmacs = kMaxMacs;
    for (int i = 1; i <= nmacs; ++i) {
        // Entry 1 starts at offset 3, entry 2 at 16 and entry 16 at 198.
        size_t at = kMacListStart + kMacEntry * static_cast<size_t>(i - 1);
        bool present = std::strlen(maclist) > at;
        std::string current;
        if (present) {
            std::string rest(maclist + at);
            // Stops at the comma or after twelve characters, whichever comes first; without a
            // comma, find returns npos and the twelve apply.
            current = rest.substr(0, std::min(rest.find(','), kMacDigits));
        }
        std::printf("Enter mac address %d/%d", i, nmacs);
        if (!current.empty())
            std::printf(" [%s] > ", current.c_str());
        else
            std::printf(" > ");
        qor::Answer a = qor::read_answer();
        if (!a.too_long && a.text.empty() && !current.empty()) continue;
        std::string mac = a.text;
        // Seventeen characters are twelve digits with five colons. An answer of another length
        // keeps its colons and fails the checks below.
        if (mac.size() == 17) {
            std::string plain;
            for (char c : mac)
                if (c != ':') plain += c;
            mac = plain.substr(0, kMacDigits);
        }
        // An entry lands only after the entries before it, so the list stays one text.
        bool reachable = std::strlen(maclist) >= at;
        if (a.too_long || mac.size() != kMacDigits || !all_of(mac, isxdigit) || !reachable) {
            std::printf(
                "\nInvalid entry. Format is XX:XX:XX:XX:XX:XX, all hex (colons optional)\n");
            continue;
        }
        // Decided before the copy, which can overwrite the terminator. For "02," and the first
        // address, strlen gives 3, not above 3 + 13 = 16, so a terminator goes to offset 16. When
        // later entries follow, none is written and they survive.
        bool last = std::strlen(maclist) <= at + kMacEntry;
        std::memcpy(maclist + at, (mac + ",").c_str(), kMacEntry);
        if (last) maclist[at + kMacEntry] = '\0';
    }
}
