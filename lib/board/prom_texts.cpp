// The texts of the information blocks: the serial-number text and what it says, the tagged
// parameter blocks of the extra area, and the configuration file name an id gives.

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "libqor.h"

namespace {

constexpr size_t kMaxEsn = 640;
// Each parameter block starts with a four-byte tag and a four-byte length; the length counts the
// data after this header.
constexpr int kHeader = 8;
// Leaves room for the new block's own header, so qor_add_parmblock need compare just the old size
// plus the data length.
constexpr int kMaxExtraUse = QOR_PROM_EXTRA_MAX - kHeader;
// Marks a damaged extra area, as opposed to null for a tag not found. Callers of
// qor_get_parms_block must rule out both before using the pointer.
void *const kInconsistent = reinterpret_cast<void *>(-1);

// Gives at most six fields and drops what follows a sixth colon. "A::5:B:2" becomes "A", " ", "5",
// "B", "2".
std::vector<std::string> split_fields(const char *text) {
    // An empty field between two colons reads as a single space.
    std::string spaced;
    for (const char *p = text; *p; ++p) {
        spaced += *p;
        if (*p == ':' && p[1] == ':') spaced += ' ';
    }
    std::vector<std::string> fields;
    size_t start = 0;
    while (fields.size() < 6) {
        size_t colon = spaced.find(':', start);
        if (colon == std::string::npos) {
            // An empty field at the very end is not added, so "A:B:25:C:" gives four fields, not
            // five.
            if (start < spaced.size()) fields.push_back(spaced.substr(start));
            break;
        }
        fields.push_back(spaced.substr(start, colon - start));
        start = colon + 1;
    }
    return fields;
}

bool digits_only(const std::string &s) {
    if (s.empty()) return false;
    for (char ch : s)
        if (!std::isdigit(static_cast<unsigned char>(ch))) return false;
    return true;
}

void copy_field(char *to, size_t size, const std::string &from) {
    std::snprintf(to, size, "%s", from.c_str());
}

// Copied with memcpy because a block can start at any offset and need not be aligned for an
// int32_t.
int32_t block_length(const uint8_t *header) {
    int32_t n;
    std::memcpy(&n, header + 4, sizeof n);
    return n;
}

// The size is checked before the header is read, and the length is looked at just for the first
// block.
bool inconsistent(const QorPromData *d) {
    return d->extra_size < 0 || d->extra_size > QOR_PROM_EXTRA_MAX ||
           (d->extra_size >= kHeader && block_length(d->extra) > d->extra_size);
}

// Cuts name at the last occurrence of ch.
void cut_at_last(std::string &name, char ch) {
    size_t at = name.rfind(ch);
    if (at != std::string::npos) name.erase(at);
}

} // namespace

extern "C" {

int qor_parse_devinfo(const char *text, QorEmbeddedInfo *info) {
    if (!text || !info) return -1;
    size_t length = std::strlen(text);
    if (length == 0 || length >= kMaxEsn) return -1;
    size_t colons = 0;
    for (const char *p = text; *p; ++p)
        colons += *p == ':';
    if (colons < 4) return -1;
    std::vector<std::string> f = split_fields(text);
    if (f.size() < 4) return -1;
    // An overlong serial number is cut to ten characters, while an overlong second or fourth field
    // makes the whole text fail.
    if (f[0].size() > 10) f[0].resize(10);
    if (f[1].size() > 10 || f[3].size() > 10 || !digits_only(f[2])) return -1;
    // Fills up missing trailing fields with empty strings, so that f[4] and f[5] below exist; an
    // empty f[4] reads as 0.
    f.resize(6);
    *info = QorEmbeddedInfo{};
    copy_field(info->sn, sizeof info->sn, f[0]);
    copy_field(info->pn, sizeof info->pn, f[1]);
    copy_field(info->opt, sizeof info->opt, f[3]);
    copy_field(info->fpga, sizeof info->fpga, f[5]);
    info->clock = static_cast<int>(std::strtol(f[2].c_str(), nullptr, 0));
    info->rev = static_cast<int>(std::strtol(f[4].c_str(), nullptr, 0));
    return 0;
}

int qor_parse_esn(const char *text, QorEmbeddedInfo *info) { return qor_parse_devinfo(text, info); }

void *qor_get_parms_block(QorPromData *d, const char *tag) {
    if (!d || !tag) return nullptr;
    if (inconsistent(d)) return kInconsistent;
    for (int at = 0; at + kHeader <= d->extra_size;) {
        uint8_t *block = d->extra + at;
        int32_t n = block_length(block);
        // A length of zero or less ends the walk before the tag is compared, since it cannot lead
        // to a next block.
        if (n <= 0) break;
        if (std::strncmp(reinterpret_cast<char *>(block), tag, 4) == 0) return block;
        // Keeps a wild length from overflowing the offset in the step below.
        if (n > QOR_PROM_EXTRA_MAX) break;
        at += kHeader + n;
    }
    return nullptr;
}

// Appends a zeroed block and returns its header, with the data 8 bytes further on. A tag already
// present, or a damaged area, is refused. With n = 16 an empty area grows to 24 bytes.
void *qor_add_parmblock(QorPromData *d, const char *tag, int n) {
    if (!d || !tag || n < 0 || std::strlen(tag) < 4) return nullptr;
    void *found = qor_get_parms_block(d, tag);
    if (found == kInconsistent || found) return nullptr;
    if (d->extra_size + n > kMaxExtraUse) return nullptr;
    uint8_t *block = d->extra + d->extra_size;
    std::memcpy(block, tag, 4);
    int32_t length = n;
    std::memcpy(block + 4, &length, sizeof length);
    std::memset(block + kHeader, 0, static_cast<size_t>(n));
    d->extra_size += n + kHeader;
    return block;
}

void qor_zero(void *buffer, int count) {
    if (buffer && count > 0) std::memset(buffer, 0, static_cast<size_t>(count));
}

int has_slashes(const char *text) {
    return text && (std::strchr(text, '/') || std::strchr(text, '\\')) ? 1 : 0;
}

// The mode decides where a voltage suffix may stand. "abc_3v-02.bit" first loses ".bit"; with
// automatic set, "_3v" is not at the end, so just "-02" goes and "abc_3v" remains. Otherwise
// everything from "_3v" on is cut, leaving "abc". out must hold 128 bytes.
void qor_fname_from_id(const char *id, char *out, int automatic) {
    if (!out) return;
    // Reads at most 127 characters, so an id without a terminator in a 128-byte field is not
    // overrun.
    std::string name = id ? std::string(id, strnlen(id, 127)) : std::string();
    cut_at_last(name, '.');
    if (automatic) {
        if (name.size() > 3 && (name.ends_with("_3v") || name.ends_with("_5v")))
            name.resize(name.size() - 3);
    } else {
        size_t under = name.rfind('_');
        if (under != std::string::npos && under + 2 < name.size() &&
            (name[under + 1] == '3' || name[under + 1] == '5') && name[under + 2] == 'v')
            name.erase(under);
    }
    cut_at_last(name, '-');
    std::snprintf(out, 128, "%s", name.c_str());
}

} // extern "C"
