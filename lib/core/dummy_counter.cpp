#include "core/dummy_counter.h"

#include <atomic>

#include "core/driver_command.h"

namespace qor {
namespace {

// Atomic so that dummy handles used from several threads count every start.
std::atomic<uint32_t> started_on_dummies{0};

} // namespace

uint32_t dummy_count() { return started_on_dummies.load(); }

void add_dummy_count(uint32_t n) { started_on_dummies += n; }

uint32_t done_count(QorDev *dev) {
    if (is_dummy(dev)) return dev->dd_p ? dummy_count() : 0;
    return get_u32(dev, abi::QOR_CMD_GET_DONE_COUNT);
}

} // namespace qor
