// Which PROM a board carries: the identification bits its flash port reports, looked up in
// the PROM table, or for the oldest boards the chip's own autoselect bytes.

#include <cstdio>

#include "abi/register_map.h"
#include "board/flash_internal.h"

namespace {

using namespace qor::flash;
using namespace qor::flash_port;
using qor::prom::kSecondShift;

// Both identification fields start at this value, and the table is searched once either differs
// from it. When both still hold it, detection goes straight to autoselect.
constexpr uint32_t kNoId = 0xFF;

struct OldChip {
    uint8_t manufacturer;
    uint8_t device;
    int code;
};
constexpr OldChip kOldChips[] = {{0x01, 0x20, 1}, {0x01, 0x4F, 2}, {0x20, 0xE3, 2}};

// Returns the lowest matching code, so a row that accepts any second value hides a later row with
// the same id bits and an exact one. A miss is -1, because 0 is itself a valid code.
int search(uint32_t id_bits, uint32_t second) {
    for (int code = 0; code <= qor::prom::kMaxSearchedCode; ++code) {
        const qor::prom::Code &c = qor::prom::kCodes[code];
        if (c.id_bits == id_bits && (c.second == qor::prom::kAnySecond || c.second == second))
            return code;
    }
    return -1;
}

int autoselect(QorDev *dev, uint32_t *status) {
    x_reset(dev);
    uint8_t manufacturer = 0, device = 0;
    x_autoselect(dev, &manufacturer, &device);
    // Stays 0 when no row of kOldChips matches both bytes.
    int code = 0;
    for (const OldChip &c : kOldChips)
        if (c.manufacturer == manufacturer && c.device == device) code = c.code;
    // After the autoselect command the chip answers reads with its identification bytes, so it
    // must be reset before anyone reads its contents.
    x_reset(dev);
    write_address(dev, 0);
    *status = 0xFF00 | (read_data(dev) >> 8 & 0xFF);
    report(3, "\t\tqor_flash_prom_detect (X_): stat %04x prom %d\n", *status, code);
    return code;
}

} // namespace

extern "C" int qor_flash_prom_detect(QorDev *dev, uint32_t *status_out) {
    uint32_t ignored = 0;
    uint32_t *status = status_out ? status_out : &ignored;
    *status = 0;
    if (!dev) return 0;
    report(3, "qor_flash_prom_detect\n");
    uint32_t id_bits = kNoId, second = kNoId, s = 0;
    if (qor::prom::has_f16_port(dev->devid)) {
        qor_reg_write(dev, qor::regs::kFlashPortSelect, kF16Enable);
        uint32_t pal = 0;
        s = f16_status(dev, &pal);
        id_bits = s >> qor::prom::kIdShift & qor::prom::kIdMask;
        second = s >> kSecondShift & 0xFF;
        report(3,
               "\t\tqor_flash_prom_detect (F16): read stat %04x id bits %02x %02x, pal_ver %x, "
               "finding prom...\n",
               s, id_bits, second, pal);
    } else {
        // Without the present bit in the answer, both fields keep kNoId and the chip is asked
        // instead. With it, only id_bits is filled in: second stays 0xFF, which matches rows that
        // accept any second value or hold 0xFF itself.
        write_data(dev, kBtProbe << kBtCommandShift);
        if ((read_data(dev) >> kBtCommandShift & 0xFF) & kBtPresent) {
            report(3, "  FLASHROM command BT_A0 can be set board has boot controller\n");
            write_data(dev, 0);
            write_data(dev, kBtStatus << kBtCommandShift);
            s = read_data(dev) & 0xFF;
            write_data(dev, 0);
            id_bits = s >> qor::prom::kIdShift & qor::prom::kIdMask;
            report(3, "\t\tqor_flash_prom_detect (BT): stat %02x id bits %x, finding prom...\n", s,
                   id_bits);
        }
    }
    if (id_bits != kNoId || second != kNoId) {
        int code = search(id_bits, second);
        if (code >= 0) {
            *status = s;
            return code;
        }
    }
    // Also reached when the port gave bits that no table row has. The status is then the one
    // autoselect builds, not s.
    return autoselect(dev, status);
}
