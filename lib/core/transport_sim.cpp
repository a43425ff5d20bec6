// The virtual board as a platform: QORSIM selects it, and its connections go straight to the
// board's driver front in this process.

#include "core/platform.h"
#include "sim/qorsim.h"

namespace qor::platform {

const Platform kSimPlatform{"qorsim", qorsim::connect};

} // namespace qor::platform
