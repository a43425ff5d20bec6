// The camera layer's debug switch: a level that makes the serial link log every byte, and the
// camera message categories it switches on. DAXDEBUG sets it at the first channel open that
// finds the variable set.

#include <atomic>
#include <cstdlib>

#include "camera/camera_internal.h"
#include "libdax.h"

namespace {

std::atomic<int> Dax_debug{0};
std::atomic<bool> daxdebug_found{false};

// The default message level, with the camera layer's information and debug categories when
// the level asks for them.
void set_camera_messages(int level) {
    uint32_t mask = QOR_MSG_DEFAULT_LEVEL;
    if (level > 0) mask |= QOR_MSG_CAM_INFO | QOR_MSG_CAM_DEBUG;
    qor_msg_set_level(qor_msg_default_handle(), mask);
}

} // namespace

namespace dax {

void read_debug_environment() {
    if (daxdebug_found) return;
    const char *value = std::getenv("DAXDEBUG");
    if (!value) return;
    daxdebug_found = true;
    if (value[0] == '0') return;
    int level = std::atoi(value);
    Dax_debug = level;
    set_camera_messages(level);
    qor_msg(QOR_MSG_CAM_DEBUG, "environment DEBUG set to %d: enabling debug in daxlib\n", level);
}

} // namespace dax

extern "C" {

void dax_setdebug(DaxDev *, int level) { Dax_debug = level; }

int dax_debug(int level) {
    qor_msg(QOR_MSG_CAM_DEBUG, "dax_debug()\n");
    return Dax_debug.exchange(level);
}

void dax_new_debug(int level) {
    Dax_debug = level;
    set_camera_messages(level);
}

int dax_debug_level(void) { return Dax_debug; }

} // extern "C"
