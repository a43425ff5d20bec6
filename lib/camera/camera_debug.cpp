#include "camera/camera_debug.h"

extern "C" {
int Dax_debug = 0;
}
