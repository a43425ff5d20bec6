// A camera's settings kept in its board's state file, shared by every process that opens the
// board.
#pragma once

#include <memory>

#include "board_set.h"
#include "camera_models.h"

namespace qorsim {

std::unique_ptr<SettingStore> stored_settings(Unit &unit, int channel);

} // namespace qorsim
