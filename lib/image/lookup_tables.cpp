// The display lookup table: one process-wide table of 2^bits entries (bytes up to 8 bits,
// 16-bit values above) with its histogram, made by histogram equalisation or read from a text
// file, and applied to images by dvu_lookup until the next equalisation or load replaces it.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "libdax.h"

namespace {

// Keeps a lookup table and its histogram in vectors shared by the calls below, and maps samples
// through the table. Samples of up to 8 bits use blookup and wider ones slookup, so a table of
// either kind can be held at the same time. dvu_histeq and dvu_exp_histeq count the input, rewrite
// the table and finish in dvu_lookup, which also applies what dvu_load_lookup has read. No set-up
// call is needed, because dvu_lookup builds the identity when the table it wants is too small.
std::vector<int> hist;
std::vector<unsigned char> blookup;
std::vector<unsigned short> slookup;

bool debugging() { return dax_debug_level() != 0; }
bool wide(int bits) { return bits > 8; }
// The exported calls check this before they shift by bits or choose a table; 16 is the widest
// index an unsigned short sample can supply.
bool bits_usable(int bits, const char *who) {
    if (bits >= 1 && bits <= 16) return true;
    qor_msg(QOR_MSG_CAM_ERROR, "%s: a lookup table of %d bits is outside 1 to 16\n", who, bits);
    return false;
}

// Entries past the table take its last one: a sample of more bits than the table never reads
// outside it.
size_t index_of(unsigned v, size_t entries) { return v < entries ? v : entries - 1; }
// The width decides how the buffer is read, so a caller with 10-bit data must pass 16-bit samples.
unsigned sample(const void *in, int i, int bits) {
    return wide(bits) ? static_cast<const unsigned short *>(in)[i]
                      : static_cast<const unsigned char *>(in)[i];
}

// Counters zeroed and the table of the width bits asks for made the identity, 2^bits entries.
int init_lookup(int bits) {
    if (debugging()) std::printf("init_lookup %d bit %d entries\n", bits, 1 << bits);
    size_t n = size_t{1} << bits;
    try {
        // assign clears old counts as well as resizing, so counts never add up across images.
        hist.assign(n, 0);
    } catch (const std::exception &) {
        std::printf("can't alloc mem for %d element histogram\n", 1 << bits);
        return -1;
    }
    try {
        // Only the table of the requested width is touched; the other keeps its contents.
        if (wide(bits))
            slookup.resize(n);
        else
            blookup.resize(n);
    } catch (const std::exception &) {
        std::printf("can't alloc mem for %d element lookup\n", 1 << bits);
        return -1;
    }
    for (size_t i = 0; i < n; ++i) {
        if (wide(bits))
            slookup[i] = static_cast<unsigned short>(i);
        else
            blookup[i] = static_cast<unsigned char>(i);
    }
    return 0;
}

// The cast keeps the low 8 or 16 bits, so a value of 256 becomes 0 in the byte table.
void set_entry(int bits, size_t i, unsigned long long value) {
    if (wide(bits))
        slookup[i] = static_cast<unsigned short>(value);
    else
        blookup[i] = static_cast<unsigned char>(value);
}

// A place the table does not hold reads as its own index, which lets dvu_save_lookup write a full
// file even when the table is shorter than 2^bits or not there yet.
unsigned entry(int bits, size_t i) {
    if (wide(bits)) return i < slookup.size() ? slookup[i] : static_cast<unsigned>(i);
    return i < blookup.size() ? blookup[i] : static_cast<unsigned>(i);
}

// The table prepared and the input counted; false when the table cannot be made.
bool count_histogram(const void *in, int count, int bits) {
    if (init_lookup(bits) != 0) return false;
    for (int i = 0; i < count; ++i)
        ++hist[index_of(sample(in, i, bits), hist.size())];
    return true;
}

// Equalisation divides by count, so zero and negative counts are turned away before the table is
// touched.
bool samples_usable(int count, const char *who) {
    if (count > 0) return true;
    qor_msg(QOR_MSG_CAM_ERROR, "%s: no samples to equalise (%d)\n", who, count);
    return false;
}

// One table entry from a line of a table file: optional blanks, a decimal number in range,
// optional blanks. Blank lines hold no entry.
enum class Line { Entry, Blank, Junk };
Line parse_line(const char *text, long max, long *value) {
    const char *p = text + std::strspn(text, " \t\r\n");
    if (!*p) return Line::Blank;
    char *end = nullptr;
    // strtol reports an out-of-range number through errno and does not clear it on success, so an
    // old error would otherwise reject a good line.
    errno = 0;
    long v = std::strtol(p, &end, 10);
    if (end == p || errno || v < 0 || v > max) return Line::Junk;
    // strtol stops at the first character it cannot use; without this test "12 abc" would pass as
    // 12.
    if (end[std::strspn(end, " \t\r\n")]) return Line::Junk;
    *value = v;
    return Line::Entry;
}

void report_junk(const char *path, int line, const char *text) {
    // Cutting at the line end keeps the message on one line.
    std::string shown(text, std::strcspn(text, "\r\n"));
    qor_msg(QOR_MSG_CAM_ERROR, "dvu_load_lookup: line %d of %s is not a table entry: '%.40s'\n",
            line, path, shown.c_str());
}

// Reads up to n entries; false, with the line reported, at the first line that is not one.
bool read_entries(FILE *f, const char *path, size_t n, long max, std::vector<long> *values) {
    char text[128];
    for (int line = 1; values->size() < n && std::fgets(text, sizeof text, f); ++line) {
        // A line too long for the buffer arrives without its newline and is refused, or its
        // remainder would be read as another entry. A last line that merely lacks the newline
        // passes through feof.
        bool whole = std::strchr(text, '\n') || std::feof(f);
        long v = 0;
        Line kind = whole ? parse_line(text, max, &v) : Line::Junk;
        if (kind == Line::Junk) {
            report_junk(path, line, text);
            return false;
        }
        if (kind == Line::Entry) values->push_back(v);
    }
    // fgets returns null at the end of the file and on a read error alike; ferror tells them
    // apart.
    if (!std::ferror(f)) return true;
    qor_msg_printf_perror(QOR_MSG_CAM_ERROR, "dvu_load_lookup: cannot read %s", path);
    return false;
}

} // namespace

extern "C" int dvu_lookup(const void *in, void *out, int count, int bits) {
    if (!bits_usable(bits, "dvu_lookup")) return -1;
    if (debugging()) std::printf("dvu_lookup\n");
    size_t entries = size_t{1} << bits;
    // A larger table left by an earlier call is kept and its first 2^bits entries are used.
    if ((wide(bits) ? slookup.size() : blookup.size()) < entries && init_lookup(bits) != 0)
        return -1;
    // Each sample is read before its own place is written, so in and out may be the same buffer.
    for (int i = 0; i < count; ++i) {
        size_t k = index_of(sample(in, i, bits), entries);
        if (wide(bits))
            static_cast<unsigned short *>(out)[i] = slookup[k];
        else
            static_cast<unsigned char *>(out)[i] = blookup[k];
    }
    if (debugging()) std::printf("dvu_lookup done\n");
    return 0;
}

// Maps each level to its cumulative share of the full range, c * (2^bits - 1) / count, rounded
// down. Four 8-bit samples 0, 0, 1, 2 give running counts 2, 3, 4 and entries 127, 191, 255; later
// levels stay at 255.
extern "C" int dvu_histeq(const void *in, void *out, int count, int bits) {
    if (debugging()) std::printf("dvu_histeq %p %p %d %d\n", in, out, count, bits);
    if (!bits_usable(bits, "dvu_histeq") || !samples_usable(count, "dvu_histeq")) return -1;
    if (!count_histogram(in, count, bits)) return -1;
    unsigned long long n1 = (1ull << bits) - 1, c = 0;
    for (size_t i = 0; i < hist.size(); ++i) {
        c += static_cast<unsigned long long>(hist[i]);
        if (wide(bits))
            set_entry(bits, i,
                      static_cast<unsigned long long>(static_cast<double>(c) *
                                                      static_cast<double>(n1) / count));
        else
            set_entry(bits, i, c * n1 / static_cast<unsigned long long>(count));
    }
    return dvu_lookup(in, out, count, bits);
}

// A level past the last populated one gets the accumulated N, which wraps to 0 in the
// table's width: equalised images have never used those levels.
extern "C" int dvu_exp_histeq(const void *in, void *out, int count, int bits, int cutoff) {
    if (debugging()) std::printf("dvu_exp_histeq %p %p %d %d\n", in, out, count, bits);
    if (!bits_usable(bits, "dvu_exp_histeq") || !samples_usable(count, "dvu_exp_histeq")) return -1;
    if (!count_histogram(in, count, bits)) return -1;
    // A level counts as populated when at least cutoff samples have it. With a cutoff of 0 or less
    // all levels qualify, the step is 1 and the table comes out as the identity.
    int first = -1, last = -1, distinct = 0;
    for (size_t i = 0; i < hist.size(); ++i) {
        if (hist[i] < cutoff) continue;
        if (first < 0) first = static_cast<int>(i);
        last = static_cast<int>(i);
        ++distinct;
    }
    if (debugging())
        std::printf("exp_histeq:min %d max %d distinct %d (with %d pixel cutoff)\n", first, last,
                    distinct, cutoff);
    // Spreads the populated levels evenly: four of them in an 8-bit table give a step of 64 and
    // outputs 0, 64, 128, 192. If none reaches the cutoff, the step is 0 and so is the whole
    // table.
    float step = distinct ? static_cast<float>(hist.size()) / static_cast<float>(distinct) : 0;
    float acc = 0;
    for (size_t i = 0; i < hist.size(); ++i) {
        auto value = static_cast<unsigned long long>(acc + 0.5f);
        set_entry(bits, i, value);
        // Advancing after the entry is set gives the first populated level 0. A level below the
        // cutoff does not advance, so it shares the output of the next populated one.
        if (hist[i] >= cutoff) acc += step;
        if (dax_debug_level() >= 3)
            std::printf("%d (%d) %3.2f %d\n", static_cast<int>(i), hist[i],
                        static_cast<double>(acc), static_cast<int>(entry(bits, i)));
    }
    return dvu_lookup(in, out, count, bits);
}

extern "C" int dvu_save_lookup(const char *path, int bits) {
    if (!bits_usable(bits, "dvu_save_lookup")) return -1;
    if (debugging()) std::printf("saving lookup to %s\n", path ? path : "(null)");
    if (blookup.empty() && slookup.empty() && init_lookup(bits) != 0) return -1;
    FILE *f = path ? std::fopen(path, "w") : nullptr;
    if (!f) {
        qor_msg_printf_perror(QOR_MSG_CAM_ERROR, "Can't open '%s' for lookup table",
                              path ? path : "(null)");
        return -1;
    }
    size_t n = size_t{1} << bits;
    for (size_t i = 0; i < n; ++i) {
        std::fprintf(f, " %u\n", entry(bits, i));
        if (dax_debug_level() > 1)
            std::printf(" %u (%d)\n", entry(bits, i), i < hist.size() ? hist[i] : 0);
    }
    bool ok = !std::ferror(f);
    // fclose flushes what is still buffered, so a full disk may show up only here; ferror has to
    // be asked before, while the stream is still open.
    if (std::fclose(f) != 0) ok = false;
    if (ok) return 0;
    qor_msg_printf_perror(QOR_MSG_CAM_ERROR, "Can't write lookup table '%s'", path);
    return -1;
}

extern "C" int dvu_load_lookup(const char *path, int bits) {
    if (!bits_usable(bits, "dvu_load_lookup")) return -1;
    if (debugging()) std::printf("loading lookup from %s\n", path ? path : "(null)");
    FILE *f = path ? std::fopen(path, "r") : nullptr;
    if (!f) {
        std::printf("can't open %s for lookup table\n", path ? path : "(null)");
        return -1;
    }
    std::vector<long> values;
    size_t n = size_t{1} << bits;
    // The limit is what the table's type can hold, not 2^bits - 1, so a 10-bit table may map to
    // values up to 65535.
    bool ok = read_entries(f, path, n, wide(bits) ? 65535 : 255, &values);
    std::fclose(f);
    // The file is read completely before init_lookup runs, so a bad file leaves the current table
    // in use.
    if (!ok || init_lookup(bits) != 0) return -1;
    // A file with fewer than 2^bits entries is accepted; the remaining places keep the identity
    // from init_lookup.
    for (size_t i = 0; i < values.size(); ++i)
        set_entry(bits, i, static_cast<unsigned long long>(values[i]));
    if (debugging()) std::printf("read %d values\n", static_cast<int>(values.size()));
    return 0;
}

extern "C" void dvu_free_tables(void) {
    // Swapping with an empty temporary gives the memory back, which clear() need not do. A later
    // dvu_lookup of wide samples finds slookup too small and starts again from the identity.
    std::vector<unsigned short>().swap(slookup);
    std::vector<int>().swap(hist);
}
