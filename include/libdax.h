/* Camera-level interface of libdax (dax_ functions). The camera layer works on the same
 * handle as the board layer, under the name DaxDev. */
#ifndef LIBDAX_H
#define LIBDAX_H

#include "libqor.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef QorDev DaxDev;

#ifdef __cplusplus
}
#endif

#endif
