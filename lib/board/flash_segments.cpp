// Segments: where each stored configuration lies, reading ranges of the PROM, and storing a
// configuration in a segment with its information blocks kept.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "board/flash_internal.h"

namespace {

using namespace qor::flash;
using qor::prom::kTypeLtx;
using qor::prom::kTypeSpi;

// Address units at the segment's information end that configurations leave alone: the id,
// serial numbers, options, MAC list and the largest extra block fit in 748 of them.
constexpr uint32_t kInfoReserve = 1024;
// Bytes between two progress reports.
constexpr uint32_t kStep = 4096;
// Bytes one block read may carry (the SPI reader's limit).
constexpr uint32_t kReadPiece = 256;

// Reads ranges of a PROM and replaces the configuration in one segment while the segment's
// information blocks survive. The PROM's row is looked up by its code, and a row without a sector
// size or of the LTX type is treated as having no segments and no readable range. Programming
// keeps a fixed order: the information is read into memory, sectors are erased, the data are
// written and compared with a read back, and the information is written last. PROM addresses count
// units, which may hold more than one byte, while buffer lengths and progress count bytes.
const qor::prom::Code *accessible(int code) {
    const qor::prom::Code *c = code_row(code);
    if (!c || c->sector_size == 0 || c->type == kTypeLtx) return nullptr;
    return c;
}

// Rounds up, so a last unit that is only partly filled still counts: 5 bytes in two-byte units
// take (5 + 1) / 2 = 3 units. Erasing and the range check need this to cover the tail.
uint32_t units_of(const qor::prom::Code &c, uint32_t bytes) {
    uint32_t per = static_cast<uint32_t>(qor::prom::unit_bytes(c.type));
    return (bytes + per - 1) / per;
}

// The segment's first unit configurations are written from: SPI PROMs keep the information
// blocks at the start of the segment, the others at its end.
uint32_t data_start(const qor::prom::Code &c, uint32_t segment_start) {
    // The capacity leaves out the same 1024 units for both layouts, so a configuration of full
    // size that starts 1024 units in ends exactly at the segment's end.
    return c.type == kTypeSpi ? segment_start + kInfoReserve : segment_start;
}

// Sector size as the erase command counts it.
uint32_t erase_unit(const qor::prom::Code &c) {
    return c.type == kTypeSpi ? kSpiEraseSector : static_cast<uint32_t>(c.sector_size);
}

// Erases the sectors touched by the units from first up to, but not including, end. Both ends
// widen to whole sectors: with sectors of 0x10000 units, first 0x10400 and end 0x20001 erase
// sectors 1 and 2. Anything else in those sectors is lost, so it has to be saved beforehand.
bool erase_units(QorDev *dev, const qor::prom::Code &c, uint32_t first, uint32_t end) {
    uint32_t size = erase_unit(c);
    for (uint32_t s = first / size; s * size < end; ++s) {
        int rc = qor_sector_erase(dev, static_cast<int>(s), static_cast<int>(size), c.type);
        if (rc != 0) {
            qor_msg(QOR_MSG_LIB_ERROR, "flash: erasing sector %u failed (%d)\n", s, rc);
            return false;
        }
    }
    return true;
}

// Programs the bytes that are not 0xFF: an erased byte already holds 0xFF, and the parallel
// methods cost ten driver commands a byte. Word-wide and serial PROMs take runs whole.
bool program_image(QorDev *dev, const qor::prom::Code &c, uint32_t start, const uint8_t *data,
                   uint32_t bytes, QorFlashProgress progress, void *arg, uint32_t total) {
    uint32_t per = static_cast<uint32_t>(qor::prom::unit_bytes(c.type));
    for (uint32_t done = 0; done < bytes;) {
        uint32_t n = std::min(kStep, bytes - done);
        const uint8_t *p = data + done;
        // At the top of each pass done is a multiple of 4096, so the division leaves no remainder
        // for one- or two-byte units: byte 8192 in two-byte units is 4096 units past start.
        uint32_t at = start + done / per;
        bool ok = true;
        if (per == 1 && c.type != kTypeSpi) {
            for (uint32_t i = 0; i < n && ok; ++i)
                if (p[i] != 0xFF) ok = program_raw(dev, at + i, p + i, 1, c.type);
        } else {
            ok = program_raw(dev, at, p, static_cast<int>(n), c.type);
        }
        if (!ok) {
            // The address reported is where the 4096-byte piece starts, not necessarily where the
            // failing byte lies.
            qor_msg(QOR_MSG_LIB_ERROR, "flash: the PROM did not take the data at 0x%x\n", at);
            return false;
        }
        done += n;
        if (progress) progress(arg, done, total);
    }
    return true;
}

// Takes the same total as program_image and reports from bytes upward, so progress climbs once
// over both passes: for 10000 bytes, programming reports 4096, 8192 and 10000 of 20000, and
// verifying 14096, 18192 and 20000.
bool verify_image(QorDev *dev, const qor::prom::Code &c, int code, uint32_t start,
                  const uint8_t *data, uint32_t bytes, QorFlashProgress progress, void *arg,
                  uint32_t total) {
    std::vector<uint8_t> back(kStep);
    uint32_t per = static_cast<uint32_t>(qor::prom::unit_bytes(c.type));
    uint32_t errors = 0, first_bad = 0;
    for (uint32_t done = 0; done < bytes;) {
        uint32_t n = std::min(kStep, bytes - done);
        qor_flash_read_range(dev, code, start + done / per, back.data(), n);
        // The counter moves only for a differing byte, because && stops at an equal one. Its old
        // value is 0 just once, which fixes first_bad at the first difference while the count goes
        // on.
        for (uint32_t i = 0; i < n; ++i)
            if (back[i] != data[done + i] && errors++ == 0) first_bad = done + i;
        done += n;
        if (progress) progress(arg, bytes + done, total);
    }
    if (errors == 0) return true;
    qor_msg(QOR_MSG_LIB_ERROR,
            "flash: verify failed: %u of %u bytes differ, the first at byte offset 0x%x\n", errors,
            bytes, first_bad);
    return false;
}

std::string base_name(const char *path) {
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

} // namespace

extern "C" {

// Both results are in address units and either pointer may be null. Segments lie back to back:
// with sectors of 0x10000 units and 4 to a segment, segment 2 starts at 0x80000 and spans 0x40000.
// On -1 neither result is written.
int qor_flash_segment_range(int code, int segment, uint32_t *start, uint32_t *units) {
    const qor::prom::Code *c = accessible(code);
    if (!c || segment < 0 || segment >= c->segments) return -1;
    uint32_t size = static_cast<uint32_t>(c->sector_size * c->sectors_per_segment);
    if (start) *start = static_cast<uint32_t>(segment) * size;
    if (units) *units = size;
    return 0;
}

// The reserve comes off in units, before the conversion to bytes: 0x40000 two-byte units hold
// (262144 - 1024) * 2 = 522240 bytes. An unknown code or segment gives 0.
uint32_t qor_flash_segment_capacity(int code, int segment) {
    uint32_t units = 0;
    if (qor_flash_segment_range(code, segment, nullptr, &units) != 0) return 0;
    uint32_t per = static_cast<uint32_t>(qor::prom::unit_bytes(code_row(code)->type));
    return (units - kInfoReserve) * per;
}

int qor_flash_read_range(QorDev *dev, int code, uint32_t address, uint8_t *buf, uint32_t bytes) {
    const qor::prom::Code *c = accessible(code);
    if (!dev || !buf || !c) {
        qor_msg(QOR_MSG_LIB_ERROR, "flash: no readable PROM (code %d)\n", code);
        return -1;
    }
    uint64_t extent = static_cast<uint64_t>(qor::prom::extent_units(*c));
    // The address is tested first so that extent - address cannot go below zero. An address equal
    // to the extent is refused even for a read of zero bytes.
    if (address >= extent || units_of(*c, bytes) > extent - address) {
        qor_msg(QOR_MSG_LIB_ERROR,
                "flash: 0x%x bytes at 0x%x do not lie within the PROM (0x%llx units)\n", bytes,
                address, static_cast<unsigned long long>(extent));
        return -1;
    }
    uint32_t per = static_cast<uint32_t>(qor::prom::unit_bytes(c->type));
    // The buffer advances by bytes and the PROM by units: a full piece of 256 bytes moves the
    // address by 128 when a unit holds two.
    for (uint32_t done = 0; done < bytes; done += kReadPiece) {
        uint32_t n = std::min(kReadPiece, bytes - done);
        qor_flash_block_read(dev, address + done / per, buf + done, static_cast<int>(n), c->type);
    }
    return 0;
}

// The segment, the data and their size are checked before anything is erased, so a refused call
// leaves the PROM's contents as they were.
int qor_flash_program_segment(QorDev *dev, int code, int segment, const uint8_t *data,
                              uint32_t bytes, const char *id, QorFlashProgress progress,
                              void *arg) {
    uint32_t start = 0, units = 0;
    if (!dev || qor_flash_segment_range(code, segment, &start, &units) != 0) {
        qor_msg(QOR_MSG_LIB_ERROR, "flash: PROM code %d has no segment %d\n", code, segment);
        return -1;
    }
    uint32_t capacity = qor_flash_segment_capacity(code, segment);
    if (!data || bytes == 0) {
        qor_msg(QOR_MSG_LIB_ERROR, "flash: nothing to program\n");
        return -1;
    }
    if (bytes > capacity) {
        qor_msg(QOR_MSG_LIB_ERROR,
                "flash: %u bytes do not fit in segment %d, which holds %u bytes\n", bytes, segment,
                capacity);
        return -1;
    }
    const qor::prom::Code &c = *code_row(code);
    // Has to be filled before the erase, which wipes the sector with the information blocks; from
    // then until they are written back, this is the copy they are restored from. A null id keeps
    // the one just read, and a long one is cut to the field's size.
    QorPromData kept;
    qor_read_prom_data(dev, code, segment, &kept);
    if (id) std::snprintf(kept.id, sizeof kept.id, "%s", id);
    uint32_t first = data_start(c, start);
    // Start of the erase sector holding the segment's last unit: for start 0x40000, 0x40000 units
    // and sectors of 0x10000, 0x7FFFF / 0x10000 = 7 gives 0x70000. A large configuration can reach
    // into this sector, so it is erased before programming; doing it later would wipe the data's
    // tail.
    uint32_t info_sector = (start + units - 1) / erase_unit(c) * erase_unit(c);
    qor_flash_reset(dev, c.type);
    // On SPI PROMs the first data sector holds the information blocks as well.
    if (!erase_units(dev, c, first, first + units_of(c, bytes)) ||
        (c.type != kTypeSpi && !erase_units(dev, c, info_sector, start + units)))
        return -1;
    uint32_t total = 2 * bytes;
    if (!program_image(dev, c, first, data, bytes, progress, arg, total) ||
        !verify_image(dev, c, code, first, data, bytes, progress, arg, total))
        return -1;
    if (qor_flash_program_id(dev, code, segment, kept.id) != 0 ||
        qor_flash_program_prominfo(dev, code, segment, &kept) != 0) {
        qor_msg(QOR_MSG_LIB_ERROR,
                "flash: the information blocks of segment %d were not "
                "written back\n",
                segment);
        return -1;
    }
    return 0;
}

// Reads the whole file before the PROM is touched, so an unreadable or empty file changes nothing.
// The name without its directories becomes the segment's id: "/fw/cam.bit" is passed on as
// "cam.bit".
int qor_flash_load_file(QorDev *dev, int code, int segment, const char *path,
                        QorFlashProgress progress, void *arg) {
    if (!path) return -1;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        qor_msg_printf_perror(QOR_MSG_LIB_ERROR, "flash: cannot read %s", path);
        return -1;
    }
    std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    if (image.empty()) {
        qor_msg(QOR_MSG_LIB_ERROR, "flash: %s is empty\n", path);
        return -1;
    }
    return qor_flash_program_segment(dev, code, segment, image.data(),
                                     static_cast<uint32_t>(image.size()), base_name(path).c_str(),
                                     progress, arg);
}

} // extern "C"
