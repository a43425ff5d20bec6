/* Umbrella header of libdax: include this one and get the board-level (qor_) and the
 * camera-level (dax_) interface. Compiles as C99 and as C++. */
#ifndef QORINC_H
#define QORINC_H

#include "libdax.h"
#include "libqor.h"

#endif
