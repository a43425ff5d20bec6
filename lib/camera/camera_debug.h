// The camera layer's debug level, process-wide and unsynchronised like the rest of the camera
// layer's switches: non-zero logs serial traffic byte by byte.
#pragma once

extern "C" int Dax_debug;
