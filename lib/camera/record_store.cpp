// The camera layer's setters keep the driver's copy of the channel's record in step with the
// handle's: every process that opens the channel later reads what was stored here.

#include "camera/geometry.h"
#include "core/driver_command.h"

namespace dax {

int store_record(DaxDev *dev) {
    if (!dev || !dev->dd_p) return -1;
    return qor::send_command(dev, {.code = qor::abi::QOR_CMD_SET_DEPENDENT,
                                   .in = dev->dd_p,
                                   .in_size = DAX_DEPENDENT_BLOCK_SIZE});
}

} // namespace dax
