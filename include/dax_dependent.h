/* The camera configuration record of a channel (Dependent), its Camera Link simulator block,
 * its interleave descriptors, and the parser's companion record of initialisation extras.
 *
 * The driver keeps a copy of Dependent per channel (a 4096-byte block, of which the record's
 * 3824 bytes are used and the rest is zero), so the layout is binary and fixed: little-endian,
 * 32-bit integers, 64-bit pointers, every field at a fixed offset. Do not reorder or resize
 * anything here; the library pins every offset at compile time. Compiles as C99 and as C++. */
#ifndef DAX_DEPENDENT_H
#define DAX_DEPENDENT_H

#include <stdint.h>

#include "qor_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* "Not set" marker of the record's 32-bit integer fields (bit pattern 0xFF676981). */
#define DAX_UNSET (-9999999)

/* Size of the record and of the driver block that carries it. */
#define DAX_DEPENDENT_SIZE 3824
#define DAX_DEPENDENT_BLOCK_SIZE 4096

/* Configuration bits of the Camera Link simulator, bit 0 the least significant. */
typedef struct ClSimCfgBits {
    unsigned int linescan : 1;
    unsigned int lvcont : 1;
    unsigned int rven : 1;
    unsigned int uartloop : 1;
    unsigned int smallok : 1;
    unsigned int intlven : 1;
    unsigned int firstfc : 1;
    unsigned int datacnt : 1;
    unsigned int dvskip : 4;
    unsigned int dvmode : 4;
    unsigned int led : 1;
    unsigned int trigsrc : 1;
    unsigned int trigpol : 1;
    unsigned int trigframe : 1;
    unsigned int trigline : 1;
    unsigned int unused : 11;
} ClSimCfgBits;

/* The same configuration word seen as a whole, as bit fields, or as its three low bytes. */
typedef union ClSimFlags {
    uint32_t all;
    ClSimCfgBits Cfg;
    struct {
        uint8_t cfga;
        uint8_t cfgb;
        uint8_t cfgc;
    } b;
} ClSimFlags;

/* Camera Link simulator settings (48 bytes), filled by the cls_ keywords. */
typedef struct _sim_control {
    ClSimFlags flags;
    uint8_t Exsyncdly;
    uint8_t FillA;
    uint8_t FillB;
    uint8_t taps; /* 0: derived from cl_data_path after parsing */
    uint16_t hblank;
    uint16_t Hcntmax;
    uint16_t dummy;
    uint32_t vblank;
    uint32_t Vcntmax;
    uint16_t Hfvstart;
    uint16_t Hfvend;
    uint16_t Hlvstart;
    uint16_t Hlvend;
    uint16_t Hrvstart;
    uint16_t Hrvend;
    float pixel_clock; /* MHz */
    double si570_nominal;
} ClSimControl;

/* One tap of a line-interleaved camera. */
typedef struct _tap_descriptor {
    int32_t startx;
    int32_t starty;
    int32_t dx;
    int32_t dy;
    int32_t length;
    int32_t stridex;
    int32_t stridey;
} DaxInterleaveTap;

#define DAX_MAX_INTLV_TAPS 8
#define DAX_MAX_XREGWRITES 32

typedef struct _DaxDependent {
    int32_t width;
    int32_t height;
    int32_t depth;
    int32_t imagesize;
    int32_t extdepth;
    int32_t slop;
    int32_t hwpad;
    int32_t byteswap;
    int32_t image_offset;
    int32_t interlace;
    int32_t shutter_speed;
    int32_t shutter_speed_frontp;
    int32_t shutter_speed_min;
    int32_t shutter_speed_max;
    int32_t default_shutter_speed;
    int32_t aperture;
    int32_t aperture_min;
    int32_t aperture_max;
    int32_t default_aperture;
    int32_t gain_frontp;
    int32_t gain_min;
    int32_t gain_max;
    int32_t default_gain;
    int32_t offset_frontp;
    int32_t offset_min;
    int32_t offset_max;
    int32_t continuous;
    int32_t pclock_speed;
    int32_t hwinterlace;
    int32_t inv_shutter;
    int32_t trig_pulse;
    int32_t dis_shutter;
    int32_t mode_cntl_norm;
    int32_t trigdiv;
    int32_t maxdmasize;
    int32_t direction;
    int32_t cameratest;
    int32_t genericsim;
    int32_t sim_width;
    int32_t sim_height;
    int32_t line_delay;
    int32_t frame_delay;
    int32_t frame_height;
    int32_t fv_once;
    int32_t enable_dalsa;
    int32_t lock_shutter;
    int32_t camera_shutter_timing;
    int32_t camera_continuous;
    int32_t camera_binning;
    int32_t camera_data_rate;
    int32_t camera_download;
    int32_t get_gain;
    int32_t get_offset;
    int32_t set_gain;
    int32_t set_offset;
    int32_t default_offset;
    int32_t first_open;
    int32_t last_close;
    int32_t pingpong_varsize;
    int32_t image_depth;
    int32_t header_type;
    int32_t interlace_offset;
    int32_t get_aperture;
    int32_t set_aperture;
    int32_t timeout_multiplier;
    int32_t rgb30;
    int32_t sim_speed;
    int32_t swinterlace;
    int32_t started;
    int32_t foi_unit;
    int32_t disable_mdout;
    int32_t fixedlen;
    int32_t framesync_mode;
    int32_t camera_shutter_speed;
    int32_t dual_channel;
    int32_t gain;
    int32_t level;
    int32_t gendata;
    int32_t skip;
    int32_t shortswap;
    int32_t markras;
    int32_t markbin;
    int32_t rascnt;
    int32_t markrasx;
    int32_t markrasy;
    int32_t xilinx_rev;
    int32_t xilinx_opts;
    int32_t util2;
    int32_t shift;
    int32_t mask;
    int32_t linerate;
    int32_t header_size;
    int32_t photo_trig;
    int32_t fieldid_trig;
    int32_t acquire_mult;
    int32_t timeout;
    int32_t sim_enable;
    int32_t startup_delay;
    unsigned char *last_raw;   /* run time */
    unsigned char *last_image; /* run time */
    uint8_t datapath_reg;
    uint8_t config_reg;
    uint8_t xilinx_flag[DAX_MAX_XREGWRITES]; /* register offsets; 0xff = free slot */
    uint8_t xilinx_value[DAX_MAX_XREGWRITES];
    char cameratype[128];
    char rbtfile[256];
    char cfgname[256];
    char foi_remote_rbtfile[256];
    char interlace_module[256];
    char serial_init[256];
    char foi_init[256];
    char xilinx_init[256];
    char serial_exposure[32];
    char serial_gain[32];
    char serial_offset[32];
    char serial_prefix[32];
    char serial_binning[32];
    char RESERVED1[32];
    char RESERVED2[32];
    char camera_model[32];
    char camera_info[64];
    char serial_response[32];
    char RESERVED4[32];
    char serial_term[32];
    char idstr[256];
    int32_t serial_timeout;
    int32_t serial_respcnt;
    int32_t serial_format;
    int32_t strobe_count;
    int32_t strobe_interval;
    int32_t strobe_enabled;
    int32_t sel_mc4;
    int32_t mc4;
    int32_t serial_baud;
    int32_t user_timeout;
    int32_t user_timeout_set;
    int32_t cam_width;
    int32_t cam_height;
    int32_t hskip;
    int32_t hactv;
    int32_t vskip;
    int32_t vactv;
    uint32_t RESERVEDUINT1;
    uint32_t RESERVEDUINT2;
    uint32_t RESERVEDUINT3;
    uint32_t cnt_continuous;
    uint32_t sim_ctl;
    int32_t started_continuous;
    int32_t kbs_red_row_first;
    int32_t kbs_green_pixel_first;
    ClSimControl cls;
    char camera_download_file[64];
    char camera_command_file[64];
    char camera_class[64];
    int32_t double_rate;
    int32_t force_single;
    char serial_trigger[32];
    int32_t variable_size;
    int32_t header_offset;
    int32_t header_dma;
    int32_t header_position;
    int32_t pause_for_serial;
    int32_t roi_enabled;
    int32_t binx;
    int32_t biny;
    int32_t serial_mode;
    int32_t inv_ptrig;
    int32_t inv_fvalid;
    int32_t cl_cfg;
    int32_t cl_data_path;
    int32_t htaps;
    int32_t vtaps;
    int32_t pulnix;
    int32_t dbl_trig;
    int32_t cameralink;
    int32_t start_delay;
    uint32_t serial_waitc;
    int32_t frame_period;
    int32_t frame_timing;
    int32_t register_wrap;
    char *serial_binit; /* run time */
    int32_t fval_done;
    int32_t cl_hmax;
    int32_t serial_init_delay;
    int32_t mode16;
    int32_t n_intlv_taps;
    int32_t cl_channels;
    DaxInterleaveTap intlv_taps[DAX_MAX_INTLV_TAPS];
    int32_t flushdma;
    int32_t startdma;
    int32_t enddma;
    int32_t cl_cfg2;
    uint8_t irig_raw;
    uint8_t irig_offset;
    uint8_t irig_slave;
} Dependent, DaxDependent;

#define DAX_SERIAL_INIT_SIZE 1024

/* What the parser hands to initialisation beside the record; the driver never sees it. */
typedef struct DaxInitInfo {
    int32_t startdma;
    int32_t enddma;
    int32_t flushdma;
    char serial_init[DAX_SERIAL_INIT_SIZE]; /* accumulated serial initialisation; "" = none */
    char *serial_binit;                     /* null, or serial_init when it holds binary commands */
    int32_t serial_init_delay;
    int32_t mgtspeed;
} DaxInitInfo;

/* Zero the whole record, then apply the documented defaults. */
QOR_API void dax_dep_set_default(Dependent *dd);
/* Zero the 3824 bytes of a record. */
QOR_API void clear_dependent(Dependent *dd);
/* A zero-filled driver-size block (4096 bytes) for a record, released with free(); null when
 * memory is short. */
QOR_API Dependent *dax_alloc_dependent(void);
/* Complete cameratype from camera_class, camera_model and camera_info; returns 1 when
 * cameratype is then non-empty, else 0. */
QOR_API int resolve_cameratype(Dependent *dd);
/* Print the record at QOR_MSG_LIB_DEBUG; returns the record size, 3824. */
QOR_API int printcfg(const Dependent *dd);

#ifdef __cplusplus
}
#endif

#endif
