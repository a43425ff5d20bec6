/* The public headers as a C99 program sees them: they must compile as C, and the record must
 * have the same layout there as inside the library. */
#include <stddef.h>

#include "qorinc.h"

#define PINNED(type, field, offset)                                                                \
    typedef char pinned_##field[(offsetof(type, field) == (offset)) ? 1 : -1]

PINNED(Dependent, last_raw, 392);
PINNED(Dependent, xilinx_flag, 410);
PINNED(Dependent, idstr, 2810);
PINNED(Dependent, serial_timeout, 3068);
PINNED(Dependent, cls, 3168);
PINNED(Dependent, serial_binit, 3544);
PINNED(Dependent, intlv_taps, 3576);
PINNED(Dependent, irig_slave, 3818);
PINNED(ClSimControl, si570_nominal, 40);
typedef char dependent_size[(sizeof(Dependent) == DAX_DEPENDENT_SIZE) ? 1 : -1];

int c_header_record_size(void);

int c_header_record_size(void) {
    Dependent dd;
    DaxInitInfo ei;
    ei.serial_binit = NULL;
    dd.cls.flags.Cfg.dvmode = 3;
    return dax_readcfg_emb("c", &dd, &ei) == 0 ? (int)sizeof dd : -(int)sizeof dd;
}
