// The information blocks beside each segment: where they lie per PROM code, reading them,
// and writing them without disturbing what else shares their sector.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "board/flash_internal.h"

namespace {

using namespace qor::flash;
using qor::prom::kTypeF16;
using qor::prom::kTypeSpi;

// Stands in for an address when the code has no table row or no sector size. Callers must compare
// with it before using the result as an address.
constexpr int kNoInfo = 1;
constexpr char kXtr[] = "XTR:";

struct Block {
    int address;
    int size;
    const char *prefix;
};

// Copies the text after a block's prefix, bounded by the block and the field: a block without
// a terminator is cut, never read past.
bool take_text(const uint8_t *block, size_t size, const char *prefix, char *field,
               size_t field_size) {
    // All prefixes are four characters, and their terminator is not stored or compared. On a
    // mismatch the field is left as the caller set it.
    if (std::memcmp(block, prefix, 4) != 0) return false;
    size_t n = 0;
    // A 32-byte block yields at most 28 characters after its prefix, and the field always keeps
    // one byte for the terminator.
    while (4 + n < size && block[4 + n] && n + 1 < field_size) {
        field[n] = static_cast<char>(block[4 + n]);
        ++n;
    }
    field[n] = '\0';
    return true;
}

uint32_t le32(const uint8_t *b) {
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would be
    // shifted into the sign bit. Bytes 10 01 00 00 (hex) give 0x110, which is 272.
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
           static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}

// One block's new bytes: the prefix and text in a zero-filled block, all zeros for a text
// starting with "erase", nothing for an empty text.
bool text_block(const char *text, const char *prefix, int size, std::vector<uint8_t> *out) {
    // False makes add_text queue no patch, so an empty text leaves the block in the flash as it
    // is.
    if (size < 1 || size > 1024 || !text || !*text) return false;
    out->assign(static_cast<size_t>(size), 0);
    if (std::strncmp(text, "erase", 5) == 0) return true;
    std::string full = std::string(prefix) + text;
    // The last byte stays zero, so a stored block is always terminated: a 32-byte block takes the
    // prefix and at most 27 characters, and longer text is cut.
    std::memcpy(out->data(), full.data(), std::min(full.size(), out->size() - 1));
    return true;
}

struct Patch {
    uint32_t address; // address units
    std::vector<uint8_t> bytes;
};

uint32_t unit_bytes(const qor::prom::Code &c) {
    return static_cast<uint32_t>(qor::prom::unit_bytes(c.type));
}

// Rounds up to whole address units: with two-byte units, 5 bytes take 3 units. Addresses count
// units while buffers count bytes, so every offset into the flash has to pass through here.
uint32_t units(const qor::prom::Code &c, size_t bytes) {
    return static_cast<uint32_t>((bytes + unit_bytes(c) - 1) / unit_bytes(c));
}

// Sector size in address units. Sector numbers are an address divided by this value, so the erase
// and the choice of patches must both use it.
uint32_t erase_unit(const qor::prom::Code &c) {
    return c.type == kTypeSpi ? kSpiEraseSector : static_cast<uint32_t>(c.sector_size);
}

// Reads in pieces of at most 256 bytes: 600 bytes go as 256, 256 and 88.
std::vector<uint8_t> read_bytes(QorDev *dev, const qor::prom::Code &c, uint32_t address,
                                size_t bytes) {
    std::vector<uint8_t> out(bytes);
    for (size_t done = 0; done < bytes; done += 256) {
        size_t n = std::min<size_t>(256, bytes - done);
        qor_flash_block_read(dev, address + units(c, done), out.data() + done, static_cast<int>(n),
                             c.type);
    }
    return out;
}

// Programming can only turn 1 bits into 0, so the new bytes fit without an erase when they need no
// bit that is already 0. From 0x4F to 0x45 passes; from 0x45 to 0x4F does not. Both vectors must
// have the same length.
bool only_clears(const std::vector<uint8_t> &now, const std::vector<uint8_t> &wanted) {
    for (size_t i = 0; i < now.size(); ++i)
        if ((now[i] & wanted[i]) != wanted[i]) return false;
    return true;
}

// Rewrites a whole sector with the patches that fall in it: read, patch, erase, program what
// is not erased.
bool rewrite_sector(QorDev *dev, const qor::prom::Code &c, uint32_t sector,
                    const std::vector<Patch> &patches) {
    uint32_t size = erase_unit(c);
    uint32_t first = sector * size;
    std::vector<uint8_t> image = read_bytes(dev, c, first, size * unit_bytes(c));
    for (const Patch &p : patches) {
        // A patch belongs to the sector its first unit lies in. With sectors of 0x10000 units,
        // address 0x1FF80 is in sector 1 at unit offset 0xFF80. A part beyond the sector's end is
        // cut here, and the read-back in write_patches notices if it is missing.
        if (p.address / size != sector) continue;
        size_t at = (p.address - first) * unit_bytes(c);
        std::copy_n(p.bytes.begin(), std::min(p.bytes.size(), image.size() - at),
                    image.begin() + static_cast<long>(at));
    }
    // From here until the loop ends, image is the only copy of the sector's other contents, so it
    // must be complete before the erase. A failure later on leaves the sector partly programmed.
    if (qor_sector_erase(dev, static_cast<int>(sector), static_cast<int>(size), c.type) != 0)
        return false;
    for (size_t i = 0; i < image.size();) {
        size_t step = unit_bytes(c);
        // Erased flash already reads 0xFF, so blank units need no programming.
        if (std::all_of(image.begin() + static_cast<long>(i),
                        image.begin() + static_cast<long>(i + step),
                        [](uint8_t b) { return b == 0xFF; })) {
            i += step;
            continue;
        }
        size_t end = i + step;
        // Grows the run to 256 bytes or to a unit whose first byte is 0xFF. If that unit is not
        // blank after all, the next pass starts a new run at it, so nothing is lost. With one-byte
        // units, 41 42 FF FF 43 (hex) is programmed as two runs, at offsets 0 and 4.
        while (end < image.size() && end - i < 256 && image[end] != 0xFF)
            end += step;
        end = std::min(end, image.size());
        if (!program_raw(dev, first + units(c, i), image.data() + i, static_cast<int>(end - i),
                         c.type))
            return false;
        i = end;
    }
    return true;
}

// Writes the patches so that the rest of their sectors stays as it was, and reads them back.
bool write_patches(QorDev *dev, const qor::prom::Code &c, const std::vector<Patch> &patches) {
    // Each patch takes the cheapest way that works: nothing if the flash already holds it,
    // programming in place if bits are only cleared, otherwise a rewrite of its sector. Sectors
    // are collected first and listed once, so several blocks in one sector cost a single erase.
    std::vector<uint32_t> rewrite;
    for (const Patch &p : patches) {
        std::vector<uint8_t> now = read_bytes(dev, c, p.address, p.bytes.size());
        if (now == p.bytes) continue;
        if (only_clears(now, p.bytes)) {
            if (!program_raw(dev, p.address, p.bytes.data(), static_cast<int>(p.bytes.size()),
                             c.type))
                return false;
            continue;
        }
        uint32_t sector = p.address / erase_unit(c);
        if (std::find(rewrite.begin(), rewrite.end(), sector) == rewrite.end())
            rewrite.push_back(sector);
    }
    // Runs after the in-place programming, so the image rewrite_sector reads already contains
    // those bytes.
    for (uint32_t sector : rewrite)
        if (!rewrite_sector(dev, c, sector, patches)) return false;
    // Checks every patch, including those skipped as unchanged, since a rewrite may have erased
    // and restored their sector.
    for (const Patch &p : patches)
        if (read_bytes(dev, c, p.address, p.bytes.size()) != p.bytes) return false;
    return true;
}

void add_text(std::vector<Patch> &patches, int address, const char *text, const char *prefix,
              int size) {
    Patch p{static_cast<uint32_t>(address), {}};
    if (text_block(text, prefix, size, &p.bytes)) patches.push_back(std::move(p));
}

void add_extra(std::vector<Patch> &patches, const QorPromAddrs &a, const QorPromData &d, bool spi) {
    // A size out of range queues nothing, not even the tag.
    if (d.extra_size < 0 || d.extra_size > QOR_PROM_EXTRA_MAX) return;
    Patch tag{static_cast<uint32_t>(a.extra_tag), {kXtr, kXtr + 4}};
    uint32_t n = static_cast<uint32_t>(d.extra_size);
    Patch size{static_cast<uint32_t>(a.extra_size_addr),
               {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8),
                static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 24)}};
    patches.push_back(tag);
    patches.push_back(size);
    if (spi || n == 0) return;
    // The data ends four units below the size word, the same place qor_flash_get_promaddrs
    // computes when reading. With the size word at id - 104 and 16 bytes of data, it starts at id
    // - 124.
    patches.push_back({static_cast<uint32_t>(a.extra_size_addr) - n - 4, {d.extra, d.extra + n}});
}

// The common gate of the read and write functions: null for an unknown code, a row without
// sectors, the LTX type or a segment the PROM does not have. qor_get_id_addr does not check the
// segment itself.
const qor::prom::Code *info_row(int code, int segment) {
    const qor::prom::Code *c = code_row(code);
    if (!c || c->sector_size == 0 || c->type == qor::prom::kTypeLtx) return nullptr;
    if (segment < 0 || segment >= c->segments) return nullptr;
    return c;
}

} // namespace

extern "C" {

int qor_get_id_addr(int code, int segment) {
    const qor::prom::Code *c = code_row(code);
    if (!c || c->sector_size == 0) return kNoInfo;
    // Code 9 keeps the id at the start of the sector numbered like the segment, and code 1 has one
    // place whatever the segment. The others put it 128 units below the segment's end: with
    // 0x10000-unit sectors, four to a segment, segment 1 gives 0x80000 - 128 = 0x7FF80.
    if (code == 9) return segment * c->sector_size;
    if (code == 1) return c->sector_size * c->sectors_per_segment - 128;
    return c->sector_size * (segment + 1) * c->sectors_per_segment - 128;
}

int qor_flash_get_promaddrs(QorDev *dev, int code, int segment, QorPromAddrs *a) {
    int id = qor_get_id_addr(code, segment);
    if (!a) return id;
    *a = QorPromAddrs{};
    a->id = id;
    const qor::prom::Code *c = code_row(code);
    if (!c || id == kNoInfo) return id;
    // On SPI parts the blocks follow the id upwards: 128 bytes of id, 32 of OSN and 64 of ESN give
    // the offsets 128, 160 and 224. On the others they lie below the id.
    if (c->type == kTypeSpi) {
        a->osn = id + 128;
        a->esn = id + 160;
        a->extra_tag = id + 224;
        a->extra_size_addr = id + 228;
    } else {
        a->osn = id - 32;
        a->esn = id - 96;
        a->extra_tag = id - 100;
        a->extra_size_addr = id - 104;
        a->opt = id - 132;
        a->maclist = id - 348;
    }
    // Without a device only the fixed addresses are filled in. SPI and F16 parts also stop here,
    // so their extra_size stays 0 and qor_read_prom_data reads no extra data for them.
    if (!dev || c->type == kTypeSpi || c->type == kTypeF16) return id;
    uint8_t tag[4] = {}, size[4] = {};
    qor_flash_block_read(dev, static_cast<uint32_t>(a->extra_tag), tag, 4, c->type);
    if (std::memcmp(tag, kXtr, 4) != 0) return id;
    qor_flash_block_read(dev, static_cast<uint32_t>(a->extra_size_addr), size, 4, c->type);
    uint32_t count = le32(size);
    // The count comes from flash and later sets how much is read into the caller's extra field, so
    // zero or more than the maximum counts as no extra data.
    if (count == 0 || count > QOR_PROM_EXTRA_MAX) return id;
    a->extra_size = static_cast<int>(count);
    a->extra = a->extra_size_addr - a->extra_size - 4;
    return id;
}

void qor_read_prom_data(QorDev *dev, int code, int segment, QorPromData *d) {
    if (!d) return;
    // Cleared before the checks, so a failed call leaves empty strings, and the id copied below
    // needs no terminator of its own.
    std::memset(d, 0, sizeof *d);
    const qor::prom::Code *c = info_row(code, segment);
    if (!dev || !c) return;
    QorPromAddrs a;
    qor_flash_get_promaddrs(dev, code, segment, &a);
    report(3,
           "\nqor_read_prom_data s%d addrs: maclist %x optsn %06x, xtrasize %06x, xtratag %06x,"
           "esn %06x, osn %06x, id %06x\n",
           segment, a.maclist, a.opt, a.extra_size_addr, a.extra_tag, a.esn, a.osn, a.id);
    // Sized for the largest block, the 216-byte MAC list. It is zeroed before each read so that no
    // text of the previous block can remain.
    uint8_t block[216];
    auto read = [&](int address, int size) {
        std::memset(block, 0, sizeof block);
        qor_flash_block_read(dev, static_cast<uint32_t>(address), block, size, c->type);
    };
    // An id never programmed reads as erased flash, 0xFF bytes: no name.
    std::vector<uint8_t> id = read_bytes(dev, *c, static_cast<uint32_t>(a.id), sizeof d->id);
    for (size_t i = 0; i + 1 < sizeof d->id && id[i] != 0 && id[i] != 0xFF; ++i)
        d->id[i] = static_cast<char>(id[i]);
    read(a.osn, 32);
    if (take_text(block, 32, "OSN:", d->osn, sizeof d->osn)) {
        size_t n = std::strlen(d->osn);
        // Drops one trailing colon: "1234:" becomes "1234".
        if (n && d->osn[n - 1] == ':') d->osn[n - 1] = '\0';
    }
    read(a.esn, 64);
    take_text(block, 64, "ESN:", d->esn, sizeof d->esn);
    if (a.extra_size > 0) {
        qor_flash_block_read(dev, static_cast<uint32_t>(a.extra), d->extra, a.extra_size, c->type);
        d->extra_size = a.extra_size;
    }
    if (c->type != kTypeSpi) {
        read(a.opt, 32);
        take_text(block, 32, "OPT:", d->opt, sizeof d->opt);
        read(a.maclist, 216);
        // 216 bytes less the prefix leave 212 characters, and one more for the terminator makes
        // 213.
        take_text(block, 216, "MAC:", d->maclist, 213);
    }
    qor_parse_devinfo(d->esn, &d->info);
}

int qor_flash_program_prominfo(QorDev *dev, int code, int segment, const QorPromData *d) {
    const qor::prom::Code *c = info_row(code, segment);
    if (!dev || !d || !c) {
        report(1, "invalid device; no ID info\n");
        return -1;
    }
    // Comes before the address lookup, which may already read the flash for the extra tag.
    qor_flash_reset(dev, c->type);
    QorPromAddrs a;
    qor_flash_get_promaddrs(dev, code, segment, &a);
    report(3,
           "\nqor_flash_program_promdata s%d addrs: maclist %x optsn %06x, xtrasize %06x, "
           "xtratag %06x,esn %06x, osn %06x, id %06x\n",
           segment, a.maclist, a.opt, a.extra_size_addr, a.extra_tag, a.esn, a.osn, a.id);
    bool spi = c->type == kTypeSpi;
    // The extra data grows down from below its size word over the options and MAC blocks:
    // the two cannot both hold something.
    if (!spi && d->extra_size > 0 && (d->opt[0] || d->maclist[0])) {
        qor_msg(QOR_MSG_LIB_ERROR,
                "flash: an extra block of %d bytes would overwrite the "
                "options and MAC blocks\n",
                d->extra_size);
        return -1;
    }
    std::vector<Patch> patches;
    add_text(patches, a.osn, d->osn, "OSN:", 32);
    add_text(patches, a.esn, d->esn, "ESN:", 64);
    if (!spi) add_text(patches, a.opt, d->opt, "OPT:", 32);
    if (d->extra_size > 0) add_extra(patches, a, *d, spi);
    if (!spi) add_text(patches, a.maclist, d->maclist, "MAC:", 216);
    // All blocks go in one call, so those sharing a sector are merged into one rewrite. With no
    // patches nothing is written and the call succeeds.
    bool ok = write_patches(dev, *c, patches);
    for (size_t i = 0; i < patches.size(); ++i)
        report(1, ".");
    if (!ok)
        qor_msg(QOR_MSG_LIB_ERROR,
                "flash: information blocks of segment %d did not "
                "read back as written\n",
                segment);
    return ok ? 0 : -1;
}

int qor_flash_program_id(QorDev *dev, int code, int segment, const char *id) {
    const qor::prom::Code *c = info_row(code, segment);
    if (!dev || !id || !c) return -1;
    // The whole 128-byte block is replaced, at most 127 characters and zeros after them. Unlike
    // the text blocks, an empty id is written too and clears the name.
    Patch p{static_cast<uint32_t>(qor_get_id_addr(code, segment)), std::vector<uint8_t>(128, 0)};
    std::memcpy(p.bytes.data(), id, std::min<size_t>(std::strlen(id), 127));
    return write_patches(dev, *c, {p}) ? 0 : -1;
}

} // extern "C"
