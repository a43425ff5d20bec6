// The flash port's two registers, and the reports of the flash code.

#include <cstdarg>
#include <cstdio>

#include "abi/register_map.h"
#include "board/flash_internal.h"

namespace qor::flash {
namespace {

// The most polls one byte programming has needed in this process.
int max_polls = 0;

} // namespace

void write_data(QorDev *dev, uint32_t value) { qor_reg_write(dev, FLASHROM_DATA, value); }
uint32_t read_data(QorDev *dev) { return qor_reg_read(dev, FLASHROM_DATA); }
void write_data16(QorDev *dev, uint32_t value) {
    qor_reg_write(dev, qor::regs::kFlashRomData16, value);
}
uint32_t read_data16(QorDev *dev) { return qor_reg_read(dev, qor::regs::kFlashRomData16); }
void write_address(QorDev *dev, uint32_t value) { qor_reg_write(dev, FLASHROM_ADDR, value); }
uint32_t read_address(QorDev *dev) { return qor_reg_read(dev, FLASHROM_ADDR); }

bool verbose_at(int level) { return qor_get_verbosity() >= level; }

void report(int level, const char *format, ...) {
    if (!verbose_at(level)) return;
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
}

void note_polls(int polls) {
    if (polls <= max_polls) return;
    max_polls = polls;
    if (polls > 10) report(2, "maxloops %x %d\n", polls, polls);
}

} // namespace qor::flash
