/* Board-level interface of libdax (qor_ functions): the device handle, opening and closing
 * units and channels, the driver command channel, messages and portability helpers.
 *
 * Conventions: functions return 0 for success and -1 for argument or allocation failures;
 * a driver failure returns the transport's status, which is negative, so test for < 0.
 * Getters return the value read; pointer results are null on failure. A handle is used by
 * one thread at a time, except for the event threads the library itself runs on it. */
#ifndef LIBQOR_H
#define LIBQOR_H

#include <pthread.h>
#include <semaphore.h>
#include <stdint.h>
#include <stdio.h>

#include "qor_export.h"
#include "qor_registers.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------------------------------
 * Messages
 * ------------------------------------------------------------------------------------- */

/* Level bits: three categories (application, board library, camera library) of four. */
#define QOR_MSG_APP_ERROR 0x1u
#define QOR_MSG_APP_WARN 0x2u
#define QOR_MSG_APP_INFO 0x4u
#define QOR_MSG_APP_DEBUG 0x8u
#define QOR_MSG_LIB_ERROR 0x10u
#define QOR_MSG_LIB_WARN 0x20u
#define QOR_MSG_LIB_INFO 0x40u
#define QOR_MSG_LIB_DEBUG 0x80u
#define QOR_MSG_CAM_ERROR 0x100u
#define QOR_MSG_CAM_WARN 0x200u
#define QOR_MSG_CAM_INFO 0x400u
#define QOR_MSG_CAM_DEBUG 0x800u
#define QOR_MSG_DEFAULT_BIT 0x80000000u
#define QOR_MSG_ANY_ERROR 0x111u
#define QOR_MSG_ANY_WARN 0x222u
#define QOR_MSG_ANY_INFO 0x444u
/* Errors and warnings of all three categories. */
#define QOR_MSG_DEFAULT_LEVEL 0x80000333u

/* Output function of a message handle: receives the handle's target, the message's level
 * and the formatted text (which carries its own newlines); returns what it wrote. */
typedef int (*QorMsgFunc)(void *target, int level, const char *text);

typedef struct QorMsgHandle {
    QorMsgFunc func;        /* null: messages are dropped and emitting returns -1 */
    uint32_t level;         /* mask; a message passes when (its level & mask) != 0 */
    FILE *file;             /* log file attached to the handle */
    unsigned char own_file; /* nonzero: the handle opened file and closes it */
    void *target;           /* first argument of func; the stream for the default function */
} QorMsgHandle;

/* Put h in the initial state: default output function, level 0x80000333, standard error. */
QOR_API void qor_msg_init(QorMsgHandle *h);
/* The process-wide handle the library reports through, initialised on first use. */
QOR_API QorMsgHandle *qor_msg_default_handle(void);
QOR_API uint32_t qor_msg_default_level(void);
QOR_API void qor_msg_set_level(QorMsgHandle *h, uint32_t mask);
QOR_API uint32_t qor_msg_get_level(QorMsgHandle *h);
QOR_API void qor_msg_add_level(QorMsgHandle *h, uint32_t bits);
QOR_API void qor_msg_set_function(QorMsgHandle *h, QorMsgFunc func);
QOR_API void qor_msg_set_target(QorMsgHandle *h, void *target);
/* Log to the file at path (created or truncated); returns the stream, or null when it cannot
 * be opened, in which case the handle has no output until pointed elsewhere. */
QOR_API FILE *qor_msg_set_name(QorMsgHandle *h, const char *path);
/* Attach an open stream as the handle's file (it is not made the target); returns the
 * previous file. */
QOR_API FILE *qor_msg_set_file(QorMsgHandle *h, FILE *stream);
QOR_API void qor_msg_init_names(QorMsgHandle *h, const char *path, uint32_t mask);
QOR_API void qor_msg_init_files(QorMsgHandle *h, FILE *stream, uint32_t mask);
QOR_API void qor_msg_close(QorMsgHandle *h);
/* The default output function: writes text unchanged to the stream target. */
QOR_API int qor_msg_printf(void *target, int level, const char *text);

/* Emit a printf-style message on the default handle, or on h. Returns 0 when filtered,
 * -1 without an output function, else the output function's result. Output beyond 511
 * characters is cut. */
QOR_API int qor_msg(uint32_t level, const char *format, ...) QOR_PRINTF(2, 3);
QOR_API int qor_msg_output(QorMsgHandle *h, uint32_t level, const char *format, ...)
    QOR_PRINTF(3, 4);
/* "text: <system error text>\n" for the calling thread's current errno. */
QOR_API int qor_msg_perror(uint32_t level, const char *text);
QOR_API int qor_msg_printf_perror(uint32_t level, const char *format, ...) QOR_PRINTF(2, 3);
QOR_API int qor_msg_output_printf_perror(QorMsgHandle *h, uint32_t level, const char *format, ...)
    QOR_PRINTF(3, 4);
/* Written straight to h's target with no level test. */
QOR_API int qor_msg_output_perror(QorMsgHandle *h, uint32_t level, const char *text);
/* Text of the last message that passed a filter (process-wide, 512 characters). */
QOR_API const char *qor_msg_last_error(void);
QOR_API int qor_perror(const char *text);
QOR_API int qor_errno(void);
/* Verbosity shortcut on the default handle: 0 silences everything, 1 leaves the mask,
 * 2 adds information, 3 and more add information and debugging. */
QOR_API void qor_set_verbosity(int v);
QOR_API int qor_get_verbosity(void);
/* Console print indented by four spaces per level; delta < 0 outdents before printing,
 * delta > 0 indents after. Returns the new indentation count. */
QOR_API int lvl_printf(int delta, const char *format, ...) QOR_PRINTF(2, 3);
/* 1 if code occurs in the zero-terminated list codes, else 0. */
QOR_API int code_in_filter(const int *codes, int code);

/* ---------------------------------------------------------------------------------------
 * Portability helpers
 * ------------------------------------------------------------------------------------- */

/* Page-aligned memory with every page touched (0xA5 at each 4096-byte step). */
QOR_API unsigned char *qor_alloc(int size);
QOR_API void qor_free(void *p);
QOR_API void *qor_alloc_aligned(int size);
QOR_API void qor_free_aligned(void *p);

/* Wall-clock time in seconds, microsecond resolution. */
QOR_API double qor_timestamp(void);
/* Seconds since the previous qor_dtime or qor_usec_busywait. */
QOR_API double qor_dtime(void);
QOR_API double qor_elapsed(int reset);
QOR_API int qor_usec_busywait(uint32_t usec);
QOR_API int qor_usleep(int usec);
QOR_API int qor_msleep(int msec);
QOR_API int qor_get_datestr(char *buf, int size);

QOR_API int qor_open_datafile(const char *dir, const char *name, int for_write, int direct,
                              int truncate);
QOR_API int qor_read_datafile(int fd, void *buf, int size);
QOR_API int qor_write_datafile(int fd, const void *data, int size);
QOR_API int qor_close_datafile(int fd);
QOR_API int qor_file_seek(int fd, uint64_t offset);
QOR_API int64_t qor_get_file_position(int fd);
QOR_API int64_t qor_get_file_size(int fd);
QOR_API uint64_t qor_disk_free(const char *path);

QOR_API void *qor_opendir(const char *path);
/* Copies the next entry's name (at most 255 characters and the terminator) into name. */
QOR_API int qor_readdir(void *dir, char *name);
QOR_API int qor_closedir(void *dir);
QOR_API int qor_access(char *path, int mode);
QOR_API int qor_fwd_to_back(char *s);
QOR_API int qor_back_to_fwd(char *s);
QOR_API int qor_correct_slashes(char *s);

/* Waits up to msec for a line on standard input and reads it (at most size - 1 characters,
 * without its line end) into buf: 1, or 0 when the time runs out. Reads the descriptor
 * itself, so lines typed ahead are found by later calls; input that stdio has already
 * buffered for the application is not seen. */
QOR_API int qor_wait_for_console_input(char *buf, int msec, int size);
QOR_API int qor_wait_event_timeout(sem_t *sem, int msec);
QOR_API int qor_system(const char *command);

/* ---------------------------------------------------------------------------------------
 * The device handle
 * ------------------------------------------------------------------------------------- */

/* Device id of the dummy device, a handle that reaches no driver. */
#define DMY_ID 128

/* Board families (QorDev.devtype). */
#define QOR_FAMILY_UNKNOWN 0
#define QOR_FAMILY_DUMMY 1
#define QOR_FAMILY_VUNA 2
#define QOR_FAMILY_SORM 3
#define QOR_FAMILY_FEX 4
#define QOR_FAMILY_DAX 5
#define QOR_FAMILY_TILK 6

#define QOR_MAX_RING_BUFFERS 2048
#define QOR_MAX_EVENT_TYPES 20

typedef uint32_t bufcnt_t;
typedef char qor_bitpath[128];

typedef struct qor_device QorDev;

/* Bookkeeping of one ring slot. */
typedef struct QorRingBuffer {
    int size;               /* bytes transferred into or out of the buffer */
    int allocated_size;     /* bytes available at the buffer's address */
    signed char write_flag; /* nonzero: output buffer */
    signed char owned;      /* nonzero: allocated by the library, freed with the slot */
} QorRingBuffer;

typedef struct QorDMADataBlock {
    uint32_t buffernum;
    unsigned char *pointer;
    uint32_t offset;
    uint32_t length;
} QorDMADataBlock;

typedef struct qor_directDMA_t {
    int numbufs;
    int bufsize;
    int next_ringbuf;
    int initialized;
    uint64_t done_count;
    unsigned char **bufs;
    uint32_t *regmap;
    uint32_t sg_list[4096];
} qor_directDMA_t;

typedef void (*QorEventFunc)(void *data);

/* One event registration; the handle holds one per event type. */
typedef struct QorEventHandler {
    struct QorEventHandler *next;
    QorEventFunc callback;
    QorDev *owner;
    uint32_t event_type;
    void *data;
    unsigned char active;     /* cleared to tell the event thread to stop */
    unsigned char continuous; /* nonzero: every occurrence; zero: once */
    pthread_t thrdid;
} QorEventHandler;

/* Parsed fields of an FPGA option string. */
typedef struct QorOptionStringFields {
    int board_type;
    int DMA_channels;
    char mezzanine_type[68];
    char filename[68];
    int version_number;
    int rev_number;
    char date[12];
    int custom_DMA_channels;
    int available_DMA_channels;
} QorOptionStringFields;

/* Names of the FPGA files loaded in the board. */
typedef struct QorBitfileDescriptor {
    qor_bitpath bitfile_name;
    qor_bitpath mezz_name0;
    qor_bitpath mezz_name1;
    char optionstr[68];
    char mezz_optionstr0[32];
    char mezz_optionstr1[32];
    QorOptionStringFields ostr;
    int revision_register;
    int string_type;
} QorBitfileDescriptor;

/* Mezzanine board identity; id 0xffff = not read yet. */
typedef struct QorMezzDescriptor {
    int id;
    int n_extended_words;
    int extended_rev;
    uint32_t extended_data[32];
} QorMezzDescriptor;

struct _DaxDependent;

/* One open unit and DMA channel. Applications and the camera layer read its fields directly,
 * so the field set and order are part of the interface. */
struct qor_device {
    uint32_t fd; /* driver connection; for the dummy device its backing file; 0 = not open */
    uint32_t unit_no;
    uint32_t spi_reg_base;
    uint32_t devid;
    uint32_t devtype;
    uint32_t todo;
    uint32_t b_count;
    QorRingBuffer rb_control[QOR_MAX_RING_BUFFERS];
    unsigned char *ring_buffers[QOR_MAX_RING_BUFFERS];
    unsigned char *tmpbuf;
    uint32_t tmpbufsize;
    char qor_devname[64];
    uint32_t cursample;
    uint32_t minchunk;
    bufcnt_t donecount;
    uint32_t nextwbuf;
    uint32_t ring_buffer_numbufs;
    uint32_t ring_buffer_bufsize;
    uint32_t ring_buffers_allocated;
    uint32_t ring_buffers_configured;
    uint32_t loops;
    uint32_t ring_buffer_allocated_size;
    uint32_t write_flag;
    uint32_t port_no;
    uint32_t debug_level;
    struct _DaxDependent *dd_p;
    void *Pdma_p;
    unsigned char *data_end;
    QorEventHandler event_funcs[QOR_MAX_EVENT_TYPES];
    uint32_t use_RT_for_event_func;
    uint32_t channel_no;
    unsigned char *base_buffer;
    uint32_t header_size;
    int header_offset;
    uint32_t pending_samples;
    int hubidx;
    volatile unsigned char *mapaddr;
    void *pInterleaver;
    unsigned char *output_base;
    unsigned char **output_buffers;
    uint32_t is_serial_enabled;
    uint32_t buffer_granularity;
    uint32_t mmap_buffers;
    uint32_t totalsize;
    uint32_t fullbufsize;
    QorDMADataBlock *blocks;
    double last_buffer_time;
    double next_sample;
    uint32_t period;
    unsigned char *last_sample_end;
    unsigned char wait_mode;
    unsigned char freerun;
    unsigned char DMA_channels;
    QorBitfileDescriptor bfd;
    QorMezzDescriptor mezz;
    signed char last_direction;
    unsigned char last_wait_ret;
    uint32_t promcode;
    volatile uint32_t *reg_fifo_io;
    volatile unsigned char *reg_fifo_cnt;
    volatile unsigned char *reg_fifo_ctl;
    volatile unsigned char *reg_intfc_off;
    volatile unsigned char *reg_intfc_dat;
    qor_directDMA_t *directDMA_p;
    uint32_t adt7461_reg;
};

/* Open unit `unit`, channel 0, of the board family named by device_name ("dax", "fex", or a
 * name beginning with "dmy"/"DMY" for the dummy device). Reports failures. */
QOR_API QorDev *qor_open(const char *device_name, int unit);
/* As qor_open, silent on failure: for probing which units exist. */
QOR_API QorDev *qor_open_quiet(const char *device_name, int unit);
QOR_API QorDev *qor_open_channel(const char *device_name, int unit, int channel);
/* The channel's camera configuration record as the driver keeps it (a 3824-byte Dependent; a
 * plain Dependent or a 4096-byte block will do): read into, or stored from, record. 0, or -1
 * for a null record or a driver failure (set: the driver's status). The dummy device keeps
 * no record: both report success and leave the record as it is. */
QOR_API int qor_get_dependent(QorDev *dev, void *record);
QOR_API int qor_set_dependent(QorDev *dev, void *record);
QOR_API QorDev *qor_open_device(const char *device_name, int unit, int channel, int verbose);
/* Open into a zero-filled record owned by the caller; returns handle, or null on failure
 * (with nothing left open). */
QOR_API QorDev *qor_open_device_struct(QorDev *handle, const char *device_name, int unit,
                                       int channel, int verbose);
/* Close and free the record; returns 0. */
QOR_API int qor_close(QorDev *handle);
/* Close without freeing the record; returns 0. */
QOR_API int qor_close_device(QorDev *handle);

/* Split a device string such as "dax1" or "dax0_2" into name, unit (the result) and
 * channel. device_name (at least 256 characters, or null) receives the name; channel (or
 * null) is written only when the text carries one. */
QOR_API int qor_parse_unit_channel(const char *text, char *device_name, const char *default_name,
                                   int *channel);
QOR_API int qor_parse_unit(const char *text, char *device_name, const char *default_name);

/* devid of the handle, or 0xffffffff for null. */
QOR_API uint32_t qor_device_id(QorDev *handle);
QOR_API uint32_t qor_devtype_from_id(uint32_t id);
QOR_API int qordev_channels_from_type(QorDev *dev);
QOR_API int qor_check_1_vs_4(QorDev *dev);
QOR_API void qor_set_port(QorDev *handle, int port);
QOR_API int qor_get_port(QorDev *handle);

/* Installation directory of the handle's family: the family's home variable, else the
 * current directory (a static buffer overwritten by the next call). */
QOR_API const char *qor_home_dir(QorDev *handle);
QOR_API const char *qor_envvar_from_devtype(int devtype);
QOR_API const char *qor_envvar_from_devstr(const char *family_name);

/* ---------------------------------------------------------------------------------------
 * DMA ring buffers
 *
 * A ring of up to MAX_DMA_BUFFERS buffers per handle that the board fills (or empties) by
 * DMA. Buffer n, counting from 1 since the ring was set up, lives in slot (n - 1) modulo the
 * ring size. The ring belongs to the thread that sets it up: set-up, teardown and slot changes
 * must not run while another thread waits on it.
 * ------------------------------------------------------------------------------------- */

#define MAX_DMA_BUFFERS QOR_MAX_RING_BUFFERS

/* Set up a ring of numbufs buffers of bufsize (even) bytes, replacing any ring the handle
 * has. bufarray null: the library provides the memory (one page-aligned block, or the
 * driver's memory in mmap mode); otherwise the caller's numbufs addresses are used as they are.
 * 0, or -1 with a report (errno EINVAL for bad arguments). */
QOR_API int qor_configure_ring_buffers(QorDev *dev, int bufsize, int numbufs, int write_flag,
                                       unsigned char **bufarray);
QOR_API int qor_configure_channel_ring_buffers(QorDev *dev, int bufsize, int numbufs,
                                               int write_flag, unsigned char **bufarray);
/* One block with header_size bytes of header per buffer, before the data (header_before
 * nonzero; the header is then rounded up to a multiple of 4096) or after it. The _mem form
 * lays the ring out in the caller's block, which must hold numbufs * qor_get_total_bufsize. */
QOR_API int qor_configure_block_buffers(QorDev *dev, int bufsize, int numbufs, int write_flag,
                                        int header_size, int header_before);
QOR_API int qor_configure_block_buffers_mem(QorDev *dev, int bufsize, int numbufs, int write_flag,
                                            int header_size, int header_before,
                                            unsigned char *memory);
/* The common worker of the set-up forms above. */
QOR_API int qor_setup_ring_buffers(QorDev *dev, int bufsize, int numbufs, int write_flag,
                                   unsigned char *memory, unsigned char **bufarray);
/* (Re)register slot index with the driver; buffer null allocates size bytes for it. */
QOR_API int qor_configure_ring_buffer(QorDev *dev, int index, int size, int write_flag,
                                      unsigned char *buffer);
/* Register a buffer in the lowest free slot; its index, or -1. */
QOR_API int qor_add_ring_buffer(QorDev *dev, int size, int write_flag, unsigned char *buffer);
/* Release one slot, or the whole ring (the driver is told a ring size of 1); return 0. */
QOR_API int qor_disable_ring_buffer(QorDev *dev, int index);
QOR_API int qor_disable_ring_buffers(QorDev *dev);
/* Change a slot's transfer size within its allocation; 0, -1, or the driver's status. */
QOR_API int qor_set_buffer_size(QorDev *dev, uint32_t index, uint32_t size, uint32_t write_flag);
QOR_API int qor_set_sgbuf(QorDev *dev, uint32_t index, uint32_t size, uint32_t write_flag);
/* bufsize + header_size rounded up to the handle's granularity (none when it is 0). */
QOR_API uint32_t qor_get_total_bufsize(QorDev *dev, uint32_t bufsize, uint32_t header_size);
/* The slot's allocated size, 0 for an index outside the ring. */
QOR_API int qor_allocated_size(QorDev *dev, int index);
QOR_API void qor_set_buffer_granularity(QorDev *dev, uint32_t granularity);
QOR_API unsigned char **qor_buffer_addresses(QorDev *dev);
/* Hand out the slots in turn for filling output data. */
QOR_API unsigned char *qor_next_writebuf(QorDev *dev);
QOR_API uint32_t qor_next_writebuf_index(QorDev *dev);
/* The ring size as the driver has it; the largest ring the driver accepts (2048 for the
 * dummy device), and raising it. */
QOR_API int qor_get_numbufs(QorDev *dev);
QOR_API int qor_get_max_buffers(QorDev *dev);
QOR_API int qor_set_max_buffers(QorDev *dev, int max);
/* Buffer modes word: bit 1 = driver-supplied (mmap) buffers, bit 2 = persistent buffers. */
QOR_API int qor_get_kernel_buffers(QorDev *dev);
QOR_API int qor_set_kernel_buffers(QorDev *dev, int value);
QOR_API int qor_get_mmap_buffers(QorDev *dev);
QOR_API int qor_set_mmap_buffers(QorDev *dev, int on);
QOR_API int qor_get_persistent_buffers(QorDev *dev);
QOR_API int qor_set_persistent_buffers(QorDev *dev, int on);
/* Memory the driver allocates and maps into the process; null when it has none. */
QOR_API void *qor_reserve_kernel_mem(QorDev *dev, int size);
QOR_API int qor_use_umem_lock(QorDev *dev, int method);
QOR_API int qor_get_umem_lock(QorDev *dev);
QOR_API int qor_set_sglist(QorDev *dev, int index, void *list, int count);
QOR_API int qor_dump_sglist(QorDev *dev, int index);
/* The driver-supplied ring memory as mapped into the process (the driver maps it when it
 * allocates it), or null; unmapping returns 0. */
QOR_API void *qor_map_dmamem(QorDev *dev);
QOR_API int qor_unmap_dmamem(QorDev *dev);
/* Registers are not mapped on this platform: returns offset unchanged. */
QOR_API void *qor_mapmem(QorDev *dev, uint32_t offset, uint32_t size);

/* ---------------------------------------------------------------------------------------
 * Transfer control and waiting
 *
 * The driver counts buffers started (todo) and done; the handle's donecount counts the
 * buffers the application has waited for. Waits block only the calling thread, up to the
 * channel's timeout; another thread may release every waiter of the channel with
 * qor_user_dma_wakeup. One thread waits on and consumes the buffers of a handle.
 * ------------------------------------------------------------------------------------- */

QOR_API int qor_start_buffers(QorDev *dev, uint32_t count);
QOR_API int qor_lockoff(QorDev *dev);
/* No further buffers are started; the one in progress completes. */
QOR_API int qor_stop_buffers(QorDev *dev);
/* Give up the transfer in progress. */
QOR_API int qor_cancel_current_dma(QorDev *dev);
/* Cancel the transfer in progress and continue the counts at bufnum. */
QOR_API int qor_reset_ring_buffers(QorDev *dev, uint32_t bufnum);
QOR_API int qor_abort_dma(QorDev *dev);
QOR_API int qor_abort_current_dma(QorDev *dev);
QOR_API int qor_set_buffer(QorDev *dev, uint32_t bufnum);
QOR_API int qor_resume(QorDev *dev);
QOR_API int qor_set_continuous(QorDev *dev, int on);

QOR_API uint32_t qor_done_count(QorDev *dev);
QOR_API uint32_t qor_get_todo(QorDev *dev);
/* 1 when the board has lapped the application (done count >= donecount + ring size). */
QOR_API int qor_ring_buffer_overrun(QorDev *dev);
QOR_API uint32_t qor_get_bytecount(QorDev *dev);
QOR_API uint32_t qor_get_timeout_count(QorDev *dev);
QOR_API uint32_t qor_get_bufbytecount(QorDev *dev, uint32_t *second);
QOR_API uint32_t qor_overflow(QorDev *dev);

/* Each returns the address of a ring buffer, or null when there is no ring. A wait that did
 * not complete (status 2 or more in last_wait_ret) leaves donecount where it was. */
QOR_API unsigned char *qor_wait_for_buffers(QorDev *dev, int count);
QOR_API unsigned char *qor_wait_for_next_buffer(QorDev *dev);
QOR_API unsigned char *qor_check_for_buffers(QorDev *dev, uint32_t count);
QOR_API unsigned char *qor_last_buffer(QorDev *dev);
QOR_API unsigned char *qor_get_current_dma_buf(QorDev *dev);
/* As above, with the buffer's completion time: time[0] seconds, time[1] microseconds. */
QOR_API unsigned char *qor_wait_buffers_timed(QorDev *dev, int count, uint32_t *time);
QOR_API unsigned char *qor_last_buffer_timed(QorDev *dev, uint32_t *time);
QOR_API uint32_t qor_get_wait_status(QorDev *dev);
QOR_API uint32_t qor_clear_wait_status(QorDev *dev);
/* Every thread waiting for buffers on this channel returns; callable from any thread. */
QOR_API int qor_user_dma_wakeup(QorDev *dev);
QOR_API uint32_t qor_had_user_dma_wakeup(QorDev *dev);

/* Transfer timeouts in milliseconds. */
QOR_API int qor_set_rtimeout(QorDev *dev, int ms);
QOR_API int qor_set_wtimeout(QorDev *dev, int ms);
QOR_API int qor_get_rtimeout(QorDev *dev);
QOR_API int qor_get_wtimeout(QorDev *dev);
QOR_API uint32_t qor_timeouts(QorDev *dev);
QOR_API int qor_set_timeout_action(QorDev *dev, uint32_t action);
QOR_API uint32_t qor_get_timeout_goodbits(QorDev *dev);
QOR_API uint32_t qor_get_goodbits(QorDev *dev);
QOR_API int qor_do_timeout(QorDev *dev);
QOR_API int qor_inc_timeout(QorDev *dev);
QOR_API int qor_set_timeout_ok(QorDev *dev, int on);
QOR_API uint32_t qor_get_timeout_ok(QorDev *dev);

/* Completion time of buffer number bufnum: time[0] seconds, time[1] microseconds; returns
 * the buffer number the driver answered with. */
QOR_API uint32_t qor_get_timestamp(QorDev *dev, uint32_t *time, uint32_t bufnum);
QOR_API uint32_t qor_get_reftime(QorDev *dev, uint32_t *time);
QOR_API int qor_ref_tmstamp(QorDev *dev, int value);
QOR_API void qor_set_timetype(QorDev *dev, int type);
/* "hh:mm:ss.uuuuuu" in local time, in one static buffer overwritten by the next call. */
QOR_API const char *qor_timestring(const uint32_t *time);

/* output nonzero: memory to board. */
QOR_API void qor_set_direction(QorDev *dev, int output);
QOR_API int qor_flush_fifo(QorDev *dev);
QOR_API void qor_flush_channel(QorDev *dev, uint32_t channel);
/* The driver writes value to register desc at the start (end) of every transfer. */
QOR_API int qor_startdma_reg(QorDev *dev, uint32_t desc, uint32_t value);
QOR_API int qor_enddma_reg(QorDev *dev, uint32_t desc, uint32_t value);
/* When those writes are made: 0 never, 1 once, 2 always, 3 on the last buffer started. */
QOR_API void qor_startdma_action(QorDev *dev, uint32_t action);
QOR_API void qor_enddma_action(QorDev *dev, uint32_t action);

/* One-shot transfers through a one-buffer ring, which replaces any ring of the handle and is
 * torn down afterwards. The byte count moved (size rounded down to even, or the bytes moved
 * before a timeout), or -1 when the ring cannot be set up. */
QOR_API int qor_read(QorDev *dev, void *buf, int size);
QOR_API int qor_write(QorDev *dev, const void *buf, int size);

/* ---------------------------------------------------------------------------------------
 * Events
 *
 * Types 1 to 19: 1 end of DMA, 2 buffer done, 3 status, 4 sormint, 5 vuna attention, 6 count,
 * 7 acquire, 8-11 fex status lines 1-4, 12 strobe, 13-16 tilk service request, interval,
 * mode code and done, 17 frame valid, 18 trigger, 19 temperature alarm. A registered callback
 * runs on an event thread of its own, one per type and handle. A callback may call
 * qor_set_event_func or qor_remove_event_func for its own type (to re-arm a one-shot event,
 * say): both return 0 at once and the change is made on the event thread when the callback
 * returns, the new registration carrying on in the same thread. qor_close removes every
 * registration; it must not be called from a callback.
 * ------------------------------------------------------------------------------------- */

/* Register callback for type, replacing an earlier registration; continuous nonzero calls it
 * at every occurrence, else once. 0, or -1 for bad arguments or a thread that cannot start. */
QOR_API int qor_set_event_func(QorDev *dev, int type, QorEventFunc callback, void *data,
                               int continuous);
/* End the registration and join its thread; 0 (also when nothing was registered). */
QOR_API int qor_remove_event_func(QorDev *dev, int type);
QOR_API int qor_enable_event(QorDev *dev, int type);
/* Block until the (enabled) event occurs; returns 0. */
QOR_API int qor_wait_event(QorDev *dev, int type);
QOR_API int qor_reset_event_counter(QorDev *dev, int type);
/* The body of every event thread. */
QOR_API void *qor_wait_event_thread(QorEventHandler *handler);

/* ---------------------------------------------------------------------------------------
 * Driver command channel
 * ------------------------------------------------------------------------------------- */

/* Flags of a command word: code in bits 0-9, parameter size in bits 10-23. */
#define QOR_CMD_GET_FLAG 0x01000000u
#define QOR_CMD_SET_FLAG 0x02000000u

/* Send the driver command named by command_word with the parameter at data. Returns 0, or
 * the transport's nonzero status. Sends nothing for the dummy device. Thread-safe with
 * respect to other commands on the same handle. */
QOR_API int qor_ioctl(QorDev *handle, uint32_t command_word, void *data);
/* Raw command with independent in and out buffers. Stores the driver's byte count through
 * bytes_returned on success only. Returns the transport status. */
QOR_API int qor_ioctl_nt(QorDev *handle, int code, void *in, int in_size, void *out, int out_size,
                         int *bytes_returned);

/* The transport: open a connection to channel `channel` of board unit `unit` (device_path is
 * the path built at open), returning a nonzero connection or 0; carry one 40-byte request
 * block in and out; close. Diagnostics go to standard output. */
QOR_API uint32_t qor_mac_open(const char *device_path, int unit, int channel);
QOR_API int qor_mac_ioctl(uint32_t connection, void *request_block);
QOR_API int qor_mac_close(uint32_t connection);

/* ---------------------------------------------------------------------------------------
 * Register access
 *
 * Registers are named by register descriptors; qor_registers.h describes their layout and
 * names the registers applications use. Every access is one driver command; the dummy device
 * reads 0.
 * ------------------------------------------------------------------------------------- */

/* Read a register: its value, or the transport's negative status when the driver fails. */
QOR_API uint32_t qor_reg_read(QorDev *dev, uint32_t desc);
QOR_API void qor_reg_write(QorDev *dev, uint32_t desc, uint32_t value);
/* OR or AND mask into the register in one driver step, atomic with respect to every other
 * user of the board; returns the register's resulting value (mask for the dummy device). */
QOR_API uint32_t qor_reg_or(QorDev *dev, uint32_t desc, uint32_t mask);
QOR_API uint32_t qor_reg_and(QorDev *dev, uint32_t desc, uint32_t mask);
/* Pulse bits in one driver step: set then clear, or clear then set. 0 on success (bits for
 * the dummy device). */
QOR_API int qor_reg_setclear(QorDev *dev, uint32_t desc, uint32_t bits);
QOR_API int qor_reg_clearset(QorDev *dev, uint32_t desc, uint32_t bits);

/* Interface FPGA registers by offset (taken modulo 0x10000), 8, 16 and 32 bits wide. */
QOR_API uint32_t qor_intfc_read(QorDev *dev, uint32_t offset);
QOR_API uint32_t qor_intfc_read_short(QorDev *dev, uint32_t offset);
QOR_API uint32_t qor_intfc_read_32(QorDev *dev, uint32_t offset);
QOR_API void qor_intfc_write(QorDev *dev, uint32_t offset, uint32_t value);
QOR_API void qor_intfc_write_short(QorDev *dev, uint32_t offset, uint32_t value);
QOR_API void qor_intfc_write_32(QorDev *dev, uint32_t offset, uint32_t value);
/* Second memory region, 32-bit words. */
QOR_API uint32_t qor_bar1_read(QorDev *dev, uint32_t offset);
QOR_API void qor_bar1_write(QorDev *dev, uint32_t offset, uint32_t value);

/* Bits of the function register (0x01010002) and the PLL control register (0x01010020):
 * read, change, write back the low 8 bits and return them. Not atomic. */
QOR_API uint32_t qor_set_funct_bit(QorDev *dev, uint32_t bits);
QOR_API uint32_t qor_clr_funct_bit(QorDev *dev, uint32_t bits);
QOR_API uint32_t qor_set_pllct_bit(QorDev *dev, uint32_t bits);
QOR_API uint32_t qor_clr_pllct_bit(QorDev *dev, uint32_t bits);

/* The second indirect path. extra (or null) carries a word in and receives the driver's
 * word back; the result is the register value (0xFFFFFFFF from a failed write, the negative
 * status from a failed read). */
QOR_API uint32_t qor_ind_2_read(QorDev *dev, uint32_t address, int *extra);
QOR_API uint32_t qor_ind_2_write(QorDev *dev, uint32_t address, uint32_t value, int *extra);

/* Channel enable bits of multi-channel boards (bit n mod 32 = channel n); return 0. */
QOR_API int qor_enable_channel(QorDev *dev, int channel);
QOR_API int qor_enable_channels(QorDev *dev, uint32_t mask);
QOR_API int qor_disable_channel(QorDev *dev, int channel);
QOR_API int qor_disable_channels(QorDev *dev, uint32_t mask);

/* PCI configuration words at byte offsets 0 to 60. */
QOR_API uint32_t qor_read_pci_config(QorDev *dev, uint32_t offset);
QOR_API void qor_write_pci_config(QorDev *dev, uint32_t offset, uint32_t value);
/* Reload the board's PCI-side configuration, saving the configuration words to
 * "./pdb_reboot.cfg" and restoring them afterwards; reports on the console. Sleeps 2.5 s. */
QOR_API void qor_reboot_pci(QorDev *dev, int verbose);
/* The same through the message facility, saving to "TMPfPciReboot.cfg"; 0 when the reload
 * took effect, -1 when it did not or the save file cannot be made. Sleeps 2 s. */
QOR_API int qor_pci_reboot(QorDev *dev);

/* Register trace: lines on standard output for traced registers. Process-wide and not
 * synchronised. */
QOR_API void qor_set_dump_reg_access(int on);
QOR_API int qor_get_dump_reg_access(void);
QOR_API void qor_set_dump_ir_access(int on);
QOR_API void qor_set_dump_reg_address(uint32_t desc, uint32_t count, int on);
/* Trace interface offsets given as hexadecimal numbers and ranges: "20-2f 40:44". */
QOR_API void qor_setenv_reg_dump(const char *spec);
QOR_API int is_reg_dumpable(uint32_t desc);

/* ---------------------------------------------------------------------------------------
 * Board identity and versions
 * ------------------------------------------------------------------------------------- */

/* Model name of a device id ("unknown" for unlisted ids); static text, never null. */
QOR_API const char *qor_idstr(uint32_t id);
/* The model name of board id as built with PROM type prom_code: a few boards were built with
 * two PROM types and carry a different name for each; "unknown" for an unknown id. */
QOR_API const char *qor_idstring(uint32_t id, int prom_code);

/* Library version "5.4.1.5" and build text, at most size - 1 characters; return 0. */
QOR_API int qor_get_library_version(QorDev *dev, char *buf, int size);
QOR_API int qor_get_library_buildid(QorDev *dev, char *buf, int size);
/* The library version one byte per dotted part: 0x05040105. */
QOR_API uint32_t qor_get_version_number(void);
/* Driver version and build text; return the transport status (the text is empty then). */
QOR_API int qor_get_driver_version(QorDev *dev, char *buf, int size);
QOR_API int qor_get_driver_buildid(QorDev *dev, char *buf, int size);
/* 1 when the driver's version is this library's, else 0. */
QOR_API int qor_check_version(QorDev *dev);

/* Path of the interface FPGA file the driver has for the channel, and its base name (buf of
 * 128 characters). */
QOR_API int qor_get_bitpath(QorDev *dev, char *buf, int size);
QOR_API int qor_get_bitname(QorDev *dev, char *buf, int size);
/* Give the driver the path, refresh bfd.bitfile_name and remember the path in the current
 * directory's ".interface_bitfile.<unit>" (best effort). Returns the driver status. */
QOR_API int qor_set_bitpath(QorDev *dev, const char *path);
/* The remembered path (a static buffer, overwritten by the next call), or null. */
QOR_API const char *qor_get_last_bitpath(QorDev *dev);
QOR_API void qor_set_last_bitpath(QorDev *dev, const char *path);

/* Mezzanine FPGA file names: one name, or "<channel 0>|<channel 1>". */
QOR_API int qor_get_mezz_bitpath(QorDev *dev, char *buf, int size);
QOR_API int qor_set_mezz_bitpath(QorDev *dev, const char *path);
QOR_API int qor_get_mezz_chan_bitpath(QorDev *dev, char *buf, int size, int chan);
QOR_API int qor_set_mezz_chan_bitpath(QorDev *dev, const char *path, int chan);

/* The mezzanine descriptor (dev->mezz) from and to the driver; set gives it to every
 * channel of the unit, opening the others for a moment. */
QOR_API int qor_get_mezz_id(QorDev *dev);
QOR_API int qor_set_mezz_id(QorDev *dev);
/* The mezzanine id, read from the board once per handle: 0xFFFF without a mezzanine, -1
 * when the extended id could not be read. Not thread-safe. */
QOR_API int qor_get_full_board_id(QorDev *dev, int *n_extended, int *extended_rev,
                                  uint32_t *extended_data);
QOR_API int qor_get_board_id(QorDev *dev);
/* Framing sequences of the extended board id port. Return 0. */
QOR_API int qor_extbdid_reset(QorDev *dev);
QOR_API int qor_extbdid_stop(QorDev *dev);

/* FPGA name for a board part number from "qor_parts.xpn" in the current directory; 1 when
 * found, else 0. fpga_name must hold 128 characters. */
QOR_API int qor_find_xpn(const char *part_number, char *fpga_name);
/* The low 8 bits in reverse order. */
QOR_API uint32_t qor_flipbits(uint32_t byte);
QOR_API int qor_little_endian(void);

/* ---------------------------------------------------------------------------------------
 * Flash PROM
 *
 * The PROM holds the bus-interface FPGA's configurations (segments) and, at the end of each,
 * its information blocks. Addresses count the device's address units: bytes, or 16-bit words
 * on F16 PROMs (flash type 5); counts are bytes. One process at a time may own a board's
 * PROM; none of these functions is thread-safe. Diagnostics go to standard output at the
 * verbosity (qor_get_verbosity) each function names.
 * ------------------------------------------------------------------------------------- */

/* Flash access methods (EPinfo.flash_type). */
#define QOR_FTYPE_X 0
#define QOR_FTYPE_BT 1
#define QOR_FTYPE_LTX 2
#define QOR_FTYPE_SPI 3
#define QOR_FTYPE_BT2 4
#define QOR_FTYPE_F16 5

/* Computes the id address of a segment for one row of the PROM table; every id-address
 * function takes the handle (used by ida_bt8 and ida_f16) and the segment (ignored by
 * ida_4013e and ida_bt8). */
typedef uint32_t (*QorIdAddrFunc)(QorDev *dev, int segment);

/* One row of the PROM table. */
typedef struct EPinfo {
    char fpga[32];           /* FPGA the PROM configures */
    char flash[32];          /* flash device */
    uint16_t id_bits;        /* identification bits the board reports */
    uint16_t second;         /* second identification value; 0xFF = any */
    char bus[8];             /* "PCI", "PCIe", "PC104" */
    int flash_type;          /* QOR_FTYPE_ */
    int vendor;              /* FPGA vendor: 1 Xilinx, 2 Altera */
    int sector_size;         /* in address units */
    int sectors_per_segment; /* a segment is one stored FPGA configuration */
    int segments;
    int default_segment;
    QorIdAddrFunc idaddr; /* null when the row has no information blocks */
    int util_segment_a;   /* kept for the maintenance utility; unused here */
    int util_segment_b;
} EPinfo;

/* Identify the PROM: its code (0 = unknown) and, through status (may be null), the status
 * word the board reported. Sends register commands; prints at verbosity 3. */
QOR_API int qor_flash_prom_detect(QorDev *dev, uint32_t *status);
/* The row of code (0 to 24); any other code gives row 0, "unknown". */
QOR_API EPinfo qor_get_prominfo(int code);
/* The last code detection searches: 23. */
QOR_API int qor_get_max_promcode(void);
/* "FTYPE_X" ... "FTYPE_F16", "UNKNOWN" for other values; static text. */
QOR_API const char *qor_flash_type_string(int type);
/* Bytes per programming unit: 2 for F16, else 1. */
QOR_API int qor_flash_writesize(int type);

/* Return the flash to read mode. */
QOR_API void qor_flash_reset(QorDev *dev, int type);
/* One byte (0 for F16 and LTX PROMs, which have no byte access). */
QOR_API uint8_t qor_flash_read8(QorDev *dev, uint32_t address, int type);
/* count bytes from address into buf; returns buf (null when buf is null or count < 0). */
QOR_API uint8_t *qor_flash_block_read(QorDev *dev, uint32_t address, uint8_t *buf, int count,
                                      int type);
/* At verbosity 3, print the address and 15 bytes from it on standard output. */
QOR_API void qor_flash_print16(QorDev *dev, uint32_t address, int type);
/* Program one byte (SPI: as a one-byte block, which erases its 64 KiB sector; F16: nothing).
 * Programming only clears bits: the bytes must have been erased. */
QOR_API void qor_flash_byte_program(QorDev *dev, uint32_t address, uint8_t byte, int type);
/* Program count bytes (F16: count 0 programs data as a string). 0 when every byte was
 * accepted, -1 for bad arguments, a chip that stays busy, or (SPI, which erases and verifies
 * itself) bytes that did not verify. */
QOR_API int qor_flash_block_program(QorDev *dev, uint32_t address, const uint8_t *data, int count,
                                    int type);
/* SPI: read back and compare, returning the number of bytes that differ. Other types print
 * that they cannot be verified this way (verbosity 2) and return -1. */
QOR_API int qor_flash_verify(QorDev *dev, uint32_t address, const uint8_t *data, int count,
                             int type);
/* Erase one sector (all its bytes become 0xFF). 0 when done; -1 when an SPI erase spun too
 * long; 1 when a parallel or boot-controller erase timed out; the time-out count on F16. */
QOR_API int qor_sector_erase(QorDev *dev, int sector, int sector_size, int type);
/* The row's sector size; for BT PROMs the 32-bit little-endian value in PROM bytes 0-3. */
QOR_API int qor_get_fpga_sectorsize(QorDev *dev, const EPinfo *row);
/* The four bytes of value in reverse order. */
QOR_API uint32_t swap32(uint32_t value);

/* Flags kept for the maintenance utility; stored and returned, not acted on. */
QOR_API int qor_flash_get_debug_fast(void);
QOR_API void qor_flash_set_debug_fast(int on);
QOR_API int qor_flash_get_do_fast(void);
QOR_API void qor_flash_set_do_fast(int on);
QOR_API int qor_flash_get_force_slow(void);
QOR_API void qor_flash_set_force_slow(int on);

/* Id addresses per PROM family (see QorIdAddrFunc). */
QOR_API uint32_t ida_4013e(QorDev *dev, int segment);
QOR_API uint32_t ida_4013xla(QorDev *dev, int segment);
QOR_API uint32_t ida_4028xla(QorDev *dev, int segment);
QOR_API uint32_t ida_xc2s100(QorDev *dev, int segment);
QOR_API uint32_t ida_xc3s1200e(QorDev *dev, int segment);
QOR_API uint32_t ida_bt8(QorDev *dev, int segment);
QOR_API uint32_t ida_f16(QorDev *dev, int segment);

/* Segments. The first address and the size (address units) of segment of PROM code; -1 for
 * a code without segments or a segment it does not have. */
QOR_API int qor_flash_segment_range(int code, int segment, uint32_t *start, uint32_t *units);
/* Bytes of a segment a configuration may fill: the segment less the room its information
 * blocks take. 0 for a code or segment that has none. */
QOR_API uint32_t qor_flash_segment_capacity(int code, int segment);
/* Read bytes from address of PROM code into buf. -1 with a message when the range does not
 * lie within the PROM, the PROM has no access routines, or buf is null. */
QOR_API int qor_flash_read_range(QorDev *dev, int code, uint32_t address, uint8_t *buf,
                                 uint32_t bytes);

/* Progress of a segment load: bytes done of the total, after each step. */
typedef void (*QorFlashProgress)(void *arg, uint32_t done, uint32_t total);
/* Store a configuration in segment of PROM code: erase the segment, program data from its
 * start, read it all back and compare, then put back the segment's information blocks with
 * id as the configuration's name (null: keep the stored name). progress (may be null) is
 * called as bytes are programmed and verified. 0 when the whole image verified; -1 with a
 * message for an empty image, one larger than the segment's capacity, a segment the PROM
 * does not have, an erase that timed out, or bytes that did not verify. */
QOR_API int qor_flash_program_segment(QorDev *dev, int code, int segment, const uint8_t *data,
                                      uint32_t bytes, const char *id, QorFlashProgress progress,
                                      void *arg);
/* The same with the content of a file, named after its last path component. -1 with a
 * message for a file that cannot be read or is empty, or as above. */
QOR_API int qor_flash_load_file(QorDev *dev, int code, int segment, const char *path,
                                QorFlashProgress progress, void *arg);

/* ---------------------------------------------------------------------------------------
 * PROM information blocks
 *
 * Beside each segment: the configuration's name (id), the embedded serial-number text
 * (ESN), a second serial number (OSN), an options text, a MAC address list and a block of
 * tagged parameters (extra). Texts are kept without their four-character prefixes. The
 * functions that reach the PROM are not thread-safe, like the access functions they use; the
 * text and parameter-block helpers touch only their arguments.
 * ------------------------------------------------------------------------------------- */

#define QOR_PROM_EXTRA_MAX 512

typedef struct QorPromAddrs {
    int id, esn, osn, extra, extra_tag, extra_size_addr, extra_size, opt, maclist;
} QorPromAddrs;

/* What the ESN text says: serial and part numbers, pixel clock, options, revision, FPGA. */
typedef struct QorEmbeddedInfo {
    int clock;
    char sn[11];
    char pn[11];
    char opt[11];
    int rev;
    char fpga[128];
} QorEmbeddedInfo;

typedef struct QorPromData {
    char id[128];
    char esn[64];
    char osn[32];
    int extra_size; /* bytes of extra in use */
    uint8_t extra[QOR_PROM_EXTRA_MAX];
    QorEmbeddedInfo info;
    char opt[64];
    char maclist[216];
} QorPromData;

/* The id address of segment of PROM code (1 for a row without information). */
QOR_API int qor_get_id_addr(int code, int segment);
/* Fill addrs with the block addresses of the segment, checking the extra block; returns the
 * id address. */
QOR_API int qor_flash_get_promaddrs(QorDev *dev, int code, int segment, QorPromAddrs *addrs);
/* Read every block of the segment into data (zeroed first); a block without its prefix
 * leaves its field empty. */
QOR_API void qor_read_prom_data(QorDev *dev, int code, int segment, QorPromData *data);
/* Copy the id (128 characters), ESN (64) and OSN (32) of a segment (negative: the default
 * segment). Outputs may be null. Returns 0, -1 for a code out of the table. */
QOR_API int qor_readinfo(QorDev *dev, int code, int segment, char *id, char *esn, char *osn);
/* Detect the PROM and copy the ESN and OSN of segment (of the default segment); the result
 * is the PROM code, with both outputs empty for a code without information. */
QOR_API int qor_get_sns_sector(QorDev *dev, char *esn, char *osn, int segment);
QOR_API int qor_get_sns(QorDev *dev, char *esn, char *osn);
QOR_API int qor_get_esn(QorDev *dev, char *esn);
QOR_API int qor_get_osn(QorDev *dev, char *osn);
/* The configuration file name of the default segment's id (name must hold 128 characters):
 * cut at the last '.', at a last '_' followed by "3v" or "5v", then at the last '-'. The
 * _auto form removes only a final "_3v" or "_5v". Return 0. */
QOR_API int qor_flash_get_fname(QorDev *dev, char *name);
QOR_API int qor_flash_get_fname_auto(QorDev *dev, char *name);
/* The same cuts on a given id text. */
QOR_API void qor_fname_from_id(const char *id, char *name, int automatic);
/* Write the segment's OSN, ESN, options, extra and MAC blocks from data, keeping everything
 * else in the sector: blocks whose new bytes only clear bits are programmed in place, others
 * by erasing and rewriting their sector. A text starting with "erase" clears its block.
 * Prints a dot per block at verbosity 1. 0 when everything read back as written, else -1. */
QOR_API int qor_flash_program_prominfo(QorDev *dev, int code, int segment, const QorPromData *data);
/* Write the segment's id text (the stored configuration's name) the same way. */
QOR_API int qor_flash_program_id(QorDev *dev, int code, int segment, const char *id);
/* Parse an ESN text into info: 0, or -1 for a malformed text. */
QOR_API int qor_parse_devinfo(const char *esn, QorEmbeddedInfo *info);
QOR_API int qor_parse_esn(const char *esn, QorEmbeddedInfo *info);
/* The parameter block with tag (4 characters) in data's extra area: its header, null when
 * there is none, or (void *)-1 when the area is inconsistent. */
QOR_API void *qor_get_parms_block(QorPromData *data, const char *tag);
/* Append an empty block of n data bytes with tag and return its header (the data follows
 * the 8-byte header); null when the area is inconsistent, the tag is taken, or it would not
 * fit. */
QOR_API void *qor_add_parmblock(QorPromData *data, const char *tag, int n);
QOR_API void qor_zero(void *buffer, int count);
/* 1 when text holds '/' or '\\', else 0. */
QOR_API int has_slashes(const char *text);

/* ---------------------------------------------------------------------------------------
 * FPGA bitfiles
 *
 * A bitfile is the FPGA vendor's bitstream file: a 13-byte preamble, four tagged text fields
 * (design name, part, date, time), a tagged 32-bit length and the configuration stream.
 * Every length is big-endian. None of these functions is thread-safe: a buffer or list
 * belongs to one thread, and one load runs at a time in a process (the search shares the
 * home-directory lookup's buffer). Failures are reported through the message facility at
 * the levels named.
 * ------------------------------------------------------------------------------------- */

/* The parsed header of a bitfile. */
typedef struct QorFpgaFileHeader {
    char filename[256];    /* path, filled by the functions that open a file */
    char field_ids[5];     /* the five field letters as read */
    char design_name[256]; /* without any directory and cut at a ';' */
    char part_name[32];    /* cut at a ';' */
    char date[16];
    char time[16];
    uint32_t data_size;  /* the configuration stream's length */
    int file_size;       /* bytes in the whole file or array */
    int magic_type;      /* 1 vendor preamble, 2 alternate preamble, -1 invalid */
    int data_offset;     /* where the configuration stream starts */
    char id_string[256]; /* "<design> <part> <date> <time>" */
    unsigned char first_data[128];
} QorFpgaFileHeader;

/* A bitfile read from an open file or held in memory. */
typedef struct QorFpgaFile {
    int is_file;    /* 1 while reading from the open file fd, 0 when from data */
    char *filename; /* owned copy of the path */
    int size;       /* bytes held in data */
    int allocated;  /* bytes allocated for data */
    unsigned char *data;
    int position;               /* read position in data */
    unsigned char *config_data; /* the configuration stream inside data */
    int config_size;
    int fd; /* -1 when none */
    QorFpgaFileHeader header;
} QorFpgaFile;

/* Candidate files in the order a search found them; each filename is the candidate's path. */
typedef struct QorFpgaFileList {
    int count;
    QorFpgaFileHeader *entries;
} QorFpgaFileList;

/* One row of an FPGA part table: a device or mezzanine id and two null-terminated lists of
 * FPGA part names (also the names of the directories that hold each part's bitfiles). A row
 * with id 0 ends the table. */
#define QOR_FPGA_NAMES_MAX 16
typedef struct QorFpgaChips {
    int id;
    const char *first[QOR_FPGA_NAMES_MAX + 1];
    const char *second[QOR_FPGA_NAMES_MAX + 1];
} QorFpgaChips;

/* The parts fitted by board device id (first lists only), and by mezzanine id (first list
 * channel 0, second list channel 1). */
QOR_API extern const QorFpgaChips board_chips[];
QOR_API extern const QorFpgaChips mezz_chips[];

/* Load flags of qor_bitload. */
#define QOR_BITLOAD_NOFS 0x01      /* no file system: built-in bitstreams only */
#define QOR_BITLOAD_LOAD_MODE 0x20 /* sent to the driver before any load */
#define QOR_BITLOAD_MODE 0x40      /* the mode of each load request */

/* Status a load request returns when the board refuses the stream. */
#define QOR_FPGA_REFUSED 22

/* Parse the header at the buffer's start into header (zeroed first); the read position is
 * left at 0. Returns the configuration stream's offset, or -1 for a bad preamble, a field
 * over its length limit or out of order, a header cut short, or a stream length larger than
 * the bytes after the header; each with its message at QOR_MSG_ANY_ERROR. */
QOR_API int qor_get_bitfile_header(QorFpgaFile *buffer, QorFpgaFileHeader *header);
/* Parse the header of the file at path; header->filename gets the path and id_string (may
 * be null, 256 characters) the header's id string. -1 for a file that cannot be opened or
 * is not a regular file (reported at QOR_MSG_LIB_DEBUG) or a header that does not parse. */
QOR_API int qor_bitfile_read_header(const char *path, QorFpgaFileHeader *header, char *id_string);
/* qor_bitfile_read_header, giving the file's size through file_size (may be null). */
QOR_API int qor_get_x_file_header(const char *path, char *id_string, int *file_size);
/* Parse the header of a bitfile of *size bytes in memory; 0 or -1. */
QOR_API int qor_get_x_array_header(const unsigned char *array, char *id_string, int *size);

/* The buffer's life: empty, optionally open on a file (mode: the direct flag of
 * qor_open_datafile), filled, read, destroyed. open returns 0 or -1, close 0. */
QOR_API void qor_bitfile_init(QorFpgaFile *buffer);
QOR_API int qor_bitfile_open_file(QorFpgaFile *buffer, const char *path, int mode);
QOR_API int qor_bitfile_close_file(QorFpgaFile *buffer);
QOR_API void qor_bitfile_destroy(QorFpgaFile *buffer);
/* Make the array exactly size bytes (zero-filled when new; kept when already that size;
 * none for 0). 0, or -1 for a negative size or a failed allocation. */
QOR_API int qor_bitfile_allocate(QorFpgaFile *buffer, int size);
/* Copy size bytes of a bitfile in memory into the array; 0 or -1 (allocation failure,
 * reported at QOR_MSG_ANY_ERROR). The header is not parsed. */
QOR_API int qor_bitfile_load_array(QorFpgaFile *buffer, const unsigned char *bytes, int size);
/* Read the whole file into the array and parse its header; config_data and config_size then
 * name the configuration stream. 0, or -1 with a message for a file that cannot be opened or
 * read, is not a regular file, does not fit in memory, or whose header does not parse (the
 * bytes stay in the array, config_size 0). */
QOR_API int qor_bitfile_load_file(QorFpgaFile *buffer, const char *path);
/* Copy up to count bytes from the read position (file or array); returns the count copied
 * (-1 on a file read error). */
QOR_API int qor_bitfile_read(QorFpgaFile *buffer, void *destination, int count);
/* Move the read position; an offset outside the array leaves it. Returns the position. */
QOR_API int qor_bitfile_seek(QorFpgaFile *buffer, int offset);
QOR_API int qor_bitfile_tell(QorFpgaFile *buffer);
QOR_API int qor_bitfile_size(QorFpgaFile *buffer);

/* Candidate lists: empty; freed (count 0); a copy of header appended (0, or -1 when memory
 * runs out). */
QOR_API void bf_init(QorFpgaFileList *list);
QOR_API void bf_destroy(QorFpgaFileList *list);
QOR_API int bf_add_entry(QorFpgaFileList *list, const QorFpgaFileHeader *header);
QOR_API void bfh_init(QorFpgaFileHeader *header);
/* Size the buffer's array to the largest file_size among the entries; 0 or -1. */
QOR_API int bf_allocate_max_buffer(QorFpgaFileList *list, QorFpgaFile *buffer);

/* Configure the board's interface FPGA from the bitfile name (a bare name, searched for in
 * the installation's directories for the board's FPGA parts, or a path), offering each
 * candidate to the board until one is accepted, and record it with the driver. basedir null
 * or empty: the family's home directory (its camera_config directory for frame grabbers).
 * flags: QOR_BITLOAD_*. skip is only reported. 0 when a candidate was loaded; -1 or the
 * last refusal's status otherwise, reported at QOR_MSG_APP_ERROR. */
QOR_API int qor_bitload(QorDev *dev, const char *basedir, const char *name, int flags, int skip);
/* Load the configuration stored in the flash PROM at addr1 (len1 bytes) followed by addr2
 * (len2 bytes), each byte bit-reversed as the FPGA takes it, with load mode 1. flags: only
 * QOR_BITLOAD_LOAD_MODE. Returns 0 when the board accepted it; -1 (reported) for no PROM, a
 * range outside it or a failed allocation; the board's status (reported) when refused. */
QOR_API int qor_bitload_from_prom(QorDev *dev, uint32_t addr1, int len1, uint32_t addr2, int len2,
                                  int flags);
/* One load request for count bytes of configuration stream; the transport's status when the
 * command fails, else the board's: 0 accepted, QOR_FPGA_REFUSED refused. */
QOR_API int qor_program_flash(QorDev *dev, const unsigned char *data, int count, int mode);

/* Build the list of existing, parsable candidates for name (see qor_bitload) under base,
 * using table's row for id (list selector 0 = first list, else second) with hint's part
 * tried first; family is the family directory (may be empty). 0, or -1 when no candidate
 * was kept or the id has no row (reported). The caller owns list (bf_init before). */
QOR_API int qor_get_bitfile_list(const char *base, const char *family, const char *name,
                                 const QorFpgaChips *table, int id, int list_selector,
                                 QorFpgaFileList *list, const char *hint);
/* The row's list with hint's part (case-insensitive) moved to the front, into names (room
 * for QOR_FPGA_NAMES_MAX + 1), null-terminated. 0, or -1 with names[0] null for an id not in
 * the table. */
QOR_API int qor_get_sorted_fpga_names(const QorFpgaChips *table, int id, int list_selector,
                                      const char *hint, const char **names);
/* The row's list for id, or null. */
QOR_API const char *const *qor_lookup_fpgas(const QorFpgaChips *table, int id, int list_selector);
/* The parts of the handle's board (board_chips), and of its mezzanine channel (mezz_chips);
 * null when unknown. */
QOR_API const char *const *qor_lookup_ui_names(QorDev *dev);
QOR_API const char *const *qor_lookup_mezz_names(QorDev *dev, int channel);
/* The family directory for a device id ("" for most ids); a static text. */
QOR_API const char *qor_bitload_devid_to_bitdir(int devid);
/* basedir when given, else the default search directory (copied into buffer when not null,
 * 256 characters). Uses a static buffer when buffer is null. */
QOR_API const char *qor_bitload_basedir(QorDev *dev, const char *basedir, char *buffer);
/* name into out (256 characters) with ".bit" appended unless it ends in ".bit" (any case). */
QOR_API void ensure_bitfile_name(const char *name, char *out);
QOR_API int bitload_has_slashes(const char *name);
/* 0 when path is accessible in mode, after decompressing path.Z, path.gz or path.zip in
 * place with the system's tool when only that exists; else -1. */
QOR_API int qor_access_bitfile(const char *path, int mode);
/* The FPGA part the PROM's embedded information names, directly or through its part number
 * (hint: 128 characters). 0 when found, else -1 with hint empty. */
QOR_API int qor_get_fpga_hint(QorDev *dev, char *hint);
/* Put the channel count (1 or 4) of a fiber-optic camera board before ".bit" of name (256
 * characters), from the PROM's file name; 0, or -1 for a board file name it does not know. */
QOR_API int qor_bitload_select_channel_file(QorDev *dev, char *name);
/* name with "2" before ".bit" on boards of extended revision 2 or later; returns 0. */
QOR_API int qor_rev2_fname_adjust(QorDev *dev, const char *name, char *out);

/* ---------------------------------------------------------------------------------------
 * Driver settings
 *
 * Setters return the transport status, getters the value read; the dummy device sends
 * nothing and gets 0.
 * ------------------------------------------------------------------------------------- */

QOR_API int qor_set_debug(QorDev *dev, int level);
QOR_API int qor_get_debug(QorDev *dev);
QOR_API int qor_set_eodma_int(QorDev *dev, int value);
QOR_API int qor_set_autodir(QorDev *dev, int on);
QOR_API int qor_set_firstflush(QorDev *dev, int mode);
QOR_API int qor_get_firstflush(QorDev *dev);
QOR_API int qor_set_burst_enable(QorDev *dev, int on);
QOR_API int qor_get_burst_enable(QorDev *dev);
QOR_API void qor_set_abortintr(QorDev *dev, int on);
QOR_API int qor_set_drivertype(QorDev *dev, int type);
QOR_API int qor_get_drivertype(QorDev *dev);
QOR_API int qor_set_ignore_signals(QorDev *dev, int on);
/* Register tracing in the driver: all on or off, or one register (bit 31 = on). */
QOR_API int qor_trace_regs_enable(QorDev *dev, int on);
QOR_API int qor_set_trace_regs(QorDev *dev, uint32_t reg, int on);
QOR_API int qor_set_has_fexa_direction_bit(QorDev *dev, int has);
QOR_API int qor_set_sync_interval(QorDev *dev, int interval);
QOR_API uint32_t qor_get_intr_mask(QorDev *dev);
QOR_API void qor_set_intr_mask(QorDev *dev, uint32_t mask);
/* The remote interrupt: bit 6 of the interrupt mask (setting it sets bit 7 as well). */
QOR_API int qor_get_remote_intr(QorDev *dev);
QOR_API int qor_set_remote_intr(QorDev *dev, int on);
QOR_API int qor_set_merge(QorDev *dev, int a, int b, int c, int d);
QOR_API int qor_set_statsig(QorDev *dev, uint32_t a, int b);
QOR_API void qor_dmasync_fordev(QorDev *dev, int a, int b, int c);
QOR_API void qor_dmasync_forcpu(QorDev *dev, int a, int b, int c);
/* Size of register space region (0 main, 1 second). */
QOR_API int qor_get_mappable_size(QorDev *dev, int region);
/* The driver's 4456-byte DMA state block into info (or null); returns the OR of its first
 * three words. */
QOR_API uint32_t qor_get_dma_info(QorDev *dev, void *info);
/* Programmed I/O of up to 4092 bytes. */
QOR_API int qor_write_pio(QorDev *dev, const void *data, int size);
QOR_API int qor_reset_serial(QorDev *dev);
QOR_API uint32_t qor_debugval(void);
/* Direction bits of general-purpose boards: FEX_DIRB * 256 + FEX_DIRA. */
QOR_API uint32_t qor_get_direction(QorDev *dev);

/* Raw serial messages. qor_send_msg sends at most 2048 bytes (reporting a longer message);
 * qor_get_msg reads the handle's serial channel on boards with a port per channel, else
 * channel 0, and terminates buf when room is left; qor_serial_wait waits up to msec for
 * count characters and returns the number waiting. */
QOR_API int qor_send_msg(QorDev *dev, int serial_channel, const char *data, uint32_t count);
QOR_API int qor_get_msg(QorDev *dev, char *buf, int size);
QOR_API int qor_get_msg_unit(QorDev *dev, char *buf, int size, int serial_channel);
QOR_API uint32_t qor_serial_wait(QorDev *dev, int msec, int count);

/* A remote unit reached over serial channel unit: its DMA channel. */
QOR_API int qor_get_rci_dma(QorDev *dev, int unit);
QOR_API int qor_set_rci_dma(QorDev *dev, int unit, int channel);
QOR_API int qor_set_rci_chan(QorDev *dev, int unit, int channel);
QOR_API int qor_get_rci_chan(QorDev *dev, int unit);

/* A register write or action the driver performs at the start or end of each read or write
 * transfer: the companion word is (high << 16) + (low & 0xFFFF), the action's four bytes go
 * b0 first. Return the driver status of the action. */
QOR_API int qor_read_start_action(QorDev *dev, uint32_t action, uint32_t desc, uint8_t b0,
                                  uint8_t b1, uint8_t b2, uint8_t b3, int high, int low);
QOR_API int qor_read_end_action(QorDev *dev, uint32_t action, uint32_t desc, uint8_t b0, uint8_t b1,
                                uint8_t b2, uint8_t b3, int high, int low);
QOR_API int qor_write_start_action(QorDev *dev, uint32_t action, uint32_t desc, uint8_t b0,
                                   uint8_t b1, uint8_t b2, uint8_t b3, int high, int low);
QOR_API int qor_write_end_action(QorDev *dev, uint32_t action, uint32_t desc, uint8_t b0,
                                 uint8_t b1, uint8_t b2, uint8_t b3, int high, int low);

/* ---------------------------------------------------------------------------------------
 * Board peripherals: the serial device controller and its bit fields, the hand-driven
 * two-wire buses, and the clock synthesizers (AV9110 with the FPGA dividers, Si570).
 * Nothing here is locked: one thread per bus or synthesizer, and no other code may touch the
 * bus registers during a transaction. Failures are reported at QOR_MSG_LIB_ERROR.
 */

/* One named bit field of a two-wire device: it occupies byte registers reg to
 * reg + (lsb + width - 1) / 8, big-endian (the first holds the most significant bits); lsb is
 * the bit position of its least significant bit within the last of them; width is at most 32.
 * A table of them ends with an entry whose name is null. */
typedef struct QorRegDescription {
    int32_t reg;
    int32_t lsb;
    int32_t width;
    const char *name;
} QorRegDescription;

/* The serial device controller at base (an 8-bit interface register descriptor; it occupies
 * base to base + 3), talking to the device that `device` selects. Each waits for a busy
 * controller for 200 ms and at least 100 polls; a controller that stays busy is reported and
 * the call returns -1.
 * qor_serial_dev_reg_read returns the byte; qor_serial_dev_reg_write returns 0 and does not
 * wait for the write to finish (the next transaction does). qor_serial_dev_set_bits writes
 * value << shift into the bits mask << shift, keeping the others (mask 255: the whole
 * register, not read first), and returns the byte written. The block forms move len
 * consecutive registers from reg on and return len. */
QOR_API int qor_serial_dev_reg_read(QorDev *dev, uint32_t base, int device, int reg);
QOR_API int qor_serial_dev_reg_write(QorDev *dev, uint32_t base, int device, int reg, int value);
QOR_API int qor_serial_dev_set_bits(QorDev *dev, uint32_t base, int device, int reg, int value,
                                    int shift, int mask);
QOR_API int qor_serial_dev_reg_read_block(QorDev *dev, uint32_t base, int device, int reg, int len,
                                          uint8_t *buf);
QOR_API int qor_serial_dev_reg_write_block(QorDev *dev, uint32_t base, int device, int reg, int len,
                                           const uint8_t *buf);
/* One described field: its value (0, with a message, for a field wider than 32 bits or a
 * controller that stays busy); writing returns 0, or -1 when refused or the controller fails.
 * Partial registers are changed by read-modify-write, from the last register to the first. */
QOR_API uint32_t qor_get_two_wire_value(QorDev *dev, const QorRegDescription *desc, uint32_t base,
                                        int device);
QOR_API int qor_set_two_wire_value(QorDev *dev, const QorRegDescription *desc, uint32_t base,
                                   int device, uint32_t value);
/* To standard output: every field of a table ("%-20s: %02x"), or every byte register from 0 to
 * 255 that a field covers ("%-20d: %02x"). Return 0, or -1 when the controller fails. */
QOR_API int qor_two_wire_reg_dump(QorDev *dev, const QorRegDescription *table, uint32_t base,
                                  int device);
QOR_API int qor_two_wire_reg_dump_raw(QorDev *dev, const QorRegDescription *table, uint32_t base,
                                      int device);

/* One hand-driven bus: the register sampled for the lines and the one written to drive them,
 * and the masks of the lines in them. flags bit 0: the clock is open-drain and a device may
 * hold it low (stretch), so each clock high waits for it. addr_bytes register-address bytes
 * follow the device address (sent most significant first when there are several). */
typedef struct QorTwoWire {
    int32_t status_reg;
    int32_t control_reg;
    int32_t scl;
    int32_t sda_release;
    int32_t sda_out;
    int32_t sda_in;
    int32_t scl_release;
    int32_t scl_in;
    int32_t flags;
    int32_t addr_bytes;
} QorTwoWire;

/* The five buses; bus 4 is all zero (no bus). */
QOR_API extern const QorTwoWire two_wire_table[5];
/* The most retries any wait for the data line has needed in this process, for diagnosis. */
QOR_API extern int max_sda_hi_retries_found;

/* The descriptor of bus 0 to 4, or null for any other number. */
QOR_API const QorTwoWire *qor_open_two_wire(QorDev *dev, int bus);
/* Line operations. A clock high on a bus whose clock a device may hold waits for the line for
 * 35 ms (the bus's own clock-low limit) and at least 1000 samples; a line still held is
 * reported and qor_two_wire_clock_hi returns -1 (else 0); the transfer then fails at its
 * acknowledge. */
QOR_API void qor_two_wire_start(QorDev *dev, const QorTwoWire *bus);
QOR_API void qor_two_wire_stop(QorDev *dev, const QorTwoWire *bus);
/* Clocks a device out of a transfer it was left in; 1 if the data line still reads low. */
QOR_API int qor_two_wire_reset(QorDev *dev, const QorTwoWire *bus);
QOR_API int qor_two_wire_clock_hi(QorDev *dev, const QorTwoWire *bus);
QOR_API void qor_two_wire_clock_low(QorDev *dev, const QorTwoWire *bus);
QOR_API void qor_two_wire_wr_databit(QorDev *dev, const QorTwoWire *bus, int bit);
QOR_API void qor_two_wire_write_8bits(QorDev *dev, const QorTwoWire *bus, int byte);
QOR_API int qor_two_wire_read_8bits(QorDev *dev, const QorTwoWire *bus);
/* 1 when the device acknowledged (held the data line low through the ninth clock). */
QOR_API int qor_two_wire_check_ack(QorDev *dev, const QorTwoWire *bus);
/* Samples the data line up to 101 times until it reads high, pulsing it high between samples;
 * returns the retries needed (101 when it never rose). */
QOR_API int qor_two_wire_wait_sda_hi(QorDev *dev, const QorTwoWire *bus);
/* Writes the low 8 bits of (register & ~mask) | bits and returns the register read back. */
QOR_API uint32_t qor_two_wire_chg_bit(QorDev *dev, uint32_t reg, uint32_t mask, uint32_t bits);
/* One byte register of the device at 7-bit address: 0 on success, 1 on failure. After the
 * write it polls the device until it answers again (an EEPROM's write cycle), for 50 ms and
 * at least 100 polls, and fails with a message when it does not. */
QOR_API int qor_two_wire_write_byte(QorDev *dev, const QorTwoWire *bus, int address, int reg,
                                    int value);
/* len bytes from register reg into buf: returns len, or 0 on failure. */
QOR_API int qor_two_wire_read(QorDev *dev, const QorTwoWire *bus, int address, int reg, int len,
                              uint8_t *buf);
/* Register 0 of the device at address 0x50 (the board-type byte of the board's EEPROM). */
QOR_API int qor_two_wire_read_type(QorDev *dev, const QorTwoWire *bus);

/* One AV9110 and FPGA divider setting. With reference F: VCO = F x v x n / m, and the output
 * clock is VCO / (r x h x 2 x l x x). */
typedef struct QorPllSettings {
    int32_t m; /* AV9110 reference divider, 3 to 127 */
    int32_t n; /* AV9110 VCO feedback divider, 3 to 127 */
    int32_t v; /* AV9110 VCO feedback prescaler, 1 or 8 */
    int32_t r; /* AV9110 VCO output divider, 1, 2, 4 or 8 */
    int32_t h; /* FPGA odd divider, 1, 3, 5 or 7 */
    int32_t l; /* FPGA low-speed divider, 1 to 64 */
    int32_t x; /* FPGA clock prescaler, 1 to 256 */
} QorPllSettings;

/* Searches the setting closest to target Hz from a reference of xtal Hz (0: the board's) into
 * settings (a private record when null) and returns the frequency it gives. The first search
 * of a process fills a table: searches must not start from several threads at once. */
QOR_API double qor_find_vco_frequency(QorDev *dev, QorPllSettings *settings, int verbose,
                                      double target, double xtal);
/* Loads a setting into the AV9110 and the FPGA dividers (a VCO outside 45 to 250 MHz is
 * reported and loaded anyway), then sets bit 0x80 of the function register; returns that
 * result. */
QOR_API int qor_set_pll_clock(QorDev *dev, double xtal, QorPllSettings *settings, int verbose);
/* The load itself; an invalid h or r is reported and replaced. Returns 0. */
QOR_API int qor_set_out_clk(QorDev *dev, QorPllSettings *settings);
/* Shifts the low `bits` bits of value into the AV9110, least significant first. */
QOR_API void shft_av9110(QorDev *dev, uint32_t value, int bits);

/* The Si570's frequency registers: N1 less one, HS_DIV less 4, and RFREQ as its integer part
 * and 28-bit fraction. Output = fxtal x RFREQ / ((hs_div + 4) x (n1 + 1)); the DCO, fxtal x
 * RFREQ, must stay between 4.85 and 5.67 GHz. */
typedef struct QorSi570Regs {
    int32_t n1;
    int32_t hs_div;
    int32_t rfreq_int;
    int32_t rfreq_frac;
} QorSi570Regs;

/* The Si570's fields, in the form of QorRegDescription. */
QOR_API extern const QorRegDescription si570regs_map[];

/* Programs the Si570 for target Hz, given its nominal start-up frequency: resets it, reads
 * its factory setting, computes and writes the new one. base below 256 is an offset in the
 * 8-bit interface register space (the simulator board's controller is at 0x70). regs receives
 * the values (a private record when null). Returns 0; -1 when no divider reaches target (the
 * chip is left untouched) or the device does not answer. */
QOR_API int qor_si570_set_clock(QorDev *dev, uint32_t base, int device, QorSi570Regs *regs,
                                double nominal, double target);
/* The Si570's output frequency in Hz (base is a full descriptor): reads the current values,
 * resets the device to learn its factory values, and writes the current ones back. 0 when the
 * device does not answer. */
QOR_API double qor_si570_get_clock(QorDev *dev, uint32_t base, int device, QorSi570Regs *regs,
                                   double nominal);
/* New values in regs, which holds the factory values, for target Hz; returns target. When no
 * HS divider and N1 put the DCO between 4.85 and 5.67 GHz (targets below about 3.5 MHz or
 * above about 1.4 GHz), regs is left unchanged, the failure is reported, and 0 is returned. */
QOR_API double qor_vco_si570_compute(QorSi570Regs *regs, double nominal, double target);
/* Device operations: reset (waits at most one second for the device; 0, or -1 with a
 * message), and reading or writing the four frequency fields (0, or -1). */
QOR_API int qor_si570_reset(QorDev *dev, uint32_t base, int device);
QOR_API int qor_si570_read_values(QorDev *dev, uint32_t base, int device, QorSi570Regs *regs);
QOR_API int qor_si570_write_values(QorDev *dev, uint32_t base, int device,
                                   const QorSi570Regs *regs);
QOR_API double qor_si570_rfreq(uint32_t rfreq_int, uint32_t rfreq_frac);
QOR_API double qor_si570_fxtal(const QorSi570Regs *regs, double fout);
QOR_API double qor_si570_current_freq(const QorSi570Regs *regs, double fxtal);
/* The values and the crystal frequency they give from output f, to standard output. */
QOR_API void qor_si570_print(const QorSi570Regs *regs, double f);
/* Every byte register the map covers, then every field, to standard output. */
QOR_API int qor_si570_dump(QorDev *dev, uint32_t base, int device);
/* The Si570 takes its values in qor_si570_set_clock: this does nothing and returns 0. */
QOR_API int qor_set_out_clk_si570(QorDev *dev, QorSi570Regs *regs);

#ifdef __cplusplus
}
#endif

#endif
