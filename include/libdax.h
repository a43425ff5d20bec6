/* Camera-level interface of libdax (dax_ functions). The camera layer works on the same
 * handle as the board layer, under the name DaxDev. */
#ifndef LIBDAX_H
#define LIBDAX_H

#include <stddef.h>

#include "dax_dependent.h"
#include "libqor.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef QorDev DaxDev;

/* ---------------------------------------------------------------------------------------
 * Camera channels
 *
 * A camera channel is a board handle with the channel's camera configuration record bound to
 * it (dd_p). The driver keeps one record per channel: an open reads the record the last
 * initialisation stored, in whatever process that ran, and the camera layer's setters change
 * the handle's copy and store it back. A handle is used by one thread at a time.
 * ------------------------------------------------------------------------------------- */

/* Open channel of unit of devname (null: "dax"; at most 63 characters are used) and read the
 * channel's record into a block the handle owns. Null when the unit cannot be opened or the
 * record cannot be read; nothing is left open then. DAXDEBUG, read at the first open that
 * finds it set, sets the camera debug level ("0": off). */
QOR_API DaxDev *dax_open_channel(const char *devname, int unit, int channel);
/* Channel 0 of the unit. */
QOR_API DaxDev *dax_open(const char *devname, int unit);
/* Free the record and the output buffers and close the handle: qor_close's result, -1 for
 * null. */
QOR_API int dax_close(DaxDev *dev);
/* 1 when channel of unit of "dax" opens and its record has a width and a height, else 0. The
 * handle is closed again. */
QOR_API int dax_channel_initialized(int unit, int channel);

/* The camera debug level: nonzero logs every serial byte. dax_debug returns the previous level;
 * dax_new_debug also switches the camera information and debug messages on (level > 0) or
 * back to the default level. */
QOR_API void dax_setdebug(DaxDev *dev, int level);
QOR_API int dax_debug(int level);
QOR_API void dax_new_debug(int level);
QOR_API int dax_debug_level(void);

QOR_API void *dax_alloc(int size);
QOR_API void dax_free(void *p);
QOR_API int dax_access(const char *path, int mode);
QOR_API int dax_perror(const char *text);

/* Text fields of the handle's record, valid until the channel is closed; null without one. */
QOR_API const char *dax_camera_type(DaxDev *dev);
QOR_API const char *dax_get_cameratype(DaxDev *dev);
QOR_API const char *dax_get_camera_info(DaxDev *dev);
QOR_API const char *dax_get_camera_model(DaxDev *dev);
QOR_API const char *dax_get_camera_class(DaxDev *dev);
/* Set cameratype (cut to 127 characters) and store the record: qor_set_dependent's result. */
QOR_API int dax_set_cameratype(DaxDev *dev, const char *name);

/* 1 for a board with the Camera Link register set (ids 52, 145, 146, 147, 157, 158) or a
 * record marked cameralink, else 0. */
QOR_API int dax_is_cameralink(DaxDev *dev);
/* 1 for the Camera Link simulator boards (ids 74 and 155), and for a board of id 145 whose
 * PROM holds a simulator configuration: one whose file name (qor_flash_get_fname_auto) begins
 * with "clsim" (the simulator) or "dclsim" (the dual simulator). Else 0. */
QOR_API int dax_is_simulator(DaxDev *dev);

/* ---------------------------------------------------------------------------------------
 * Camera configuration files
 *
 * A camera configuration file holds one "keyword: value" setting per line; "#" starts a
 * comment line. The parser fills a Dependent record (reset to the defaults first) and a
 * DaxInitInfo. It keeps no shared state: threads may parse into different records at once.
 * ------------------------------------------------------------------------------------- */

/* Parse the file at cfgfile into dd and ei (ei may be null: a private one is used and lost).
 * Returns 0, or -1 when the file cannot be read (dd untouched) or a line holds a malformed
 * value for a known keyword (dd keeps what was parsed up to that line). */
QOR_API int dax_readcfg(const char *cfgfile, Dependent *dd, DaxInitInfo *ei);
/* The same parse over the configuration text the calling thread handed to
 * dax_set_embedded_cfg; cfgname is only recorded in the record. Returns -1, with dd
 * untouched, when the thread has set no text. */
QOR_API int dax_readcfg_emb(const char *cfgname, Dependent *dd, DaxInitInfo *ei);
/* Give the calling thread the configuration text (copied) that dax_readcfg_emb parses, as an
 * application does with a configuration compiled into it; null forgets it. Returns 0. */
QOR_API int dax_set_embedded_cfg(const char *text);
/* The worker of both: embedded 0 reads the file at path, 1 the thread's embedded text. */
QOR_API int readcfg(const char *path, Dependent *dd, DaxInitInfo *ei, int embedded);

/* Value handlers. Each takes the whitespace-stripped line, the keyword, the destination and the
 * file path (for messages). Returns 1 when the line is this keyword and the value was stored,
 * 0 when it is not this keyword (or the value was rejected without stopping the parse), -1
 * when it is this keyword with a malformed value (the parse stops). */
QOR_API int check_int_method(const char *line, const char *keyword, int32_t *dest,
                             const char *path);
QOR_API int check_hex_method(const char *line, const char *keyword, uint32_t *dest,
                             const char *path);
QOR_API int check_byte_method(const char *line, const char *keyword, uint8_t *dest,
                              const char *path);
QOR_API int check_ushort_method(const char *line, const char *keyword, uint16_t *dest,
                                const char *path);
QOR_API int check_ulong_method(const char *line, const char *keyword, uint32_t *dest,
                               const char *path);
QOR_API int check_float_method(const char *line, const char *keyword, float *dest,
                               const char *path);
/* One whitespace-free token; a token that does not fit in size - 1 characters is malformed. */
QOR_API int check_path_method(const char *line, const char *keyword, char *dest, int size,
                              const char *path);
/* Quoted text, or bracketed two-digit hexadecimal bytes such as <1b 40 0d>; over-long values
 * are cut to size - 1 characters with a warning. */
QOR_API int check_str_method(const char *line, const char *keyword, char *dest, int size,
                             const char *path);
/* A quoted, colon-separated serial command list; the stored text always ends with a colon.
 * A list that does not fit in size - 1 characters is rejected (0). */
QOR_API int check_serial_init_method(const char *line, const char *keyword, char *dest, int size,
                                     const char *path);

/* The keyword groups, tried in this order on each line; results as for the value handlers. */
QOR_API int check_method_param(const char *line, Dependent *dd, DaxInitInfo *ei, const char *path);
QOR_API int check_xilinx_param(const char *line, Dependent *dd, const char *path);
QOR_API int check_other_param(const char *line, Dependent *dd, DaxInitInfo *ei, const char *path);
QOR_API int check_cls_param(const char *line, Dependent *dd, const char *path);

/* Value of a method argument token, compared without regard to case: 1 and *value, or 0. */
QOR_API int translate_method_arg(const char *token, int *value);
/* Apply a method (name is the whole word, "method_" included; case ignored) to its field(s);
 * ei may be null. Returns 1, or 0 for an unknown name. */
QOR_API int set_method(Dependent *dd, DaxInitInfo *ei, const char *name, int value);
/* 1 when text equals "method_" followed by name, without regard to case. */
QOR_API int is_method(const char *text, const char *name);

/* Line helpers. */
/* Remove every blank and tab before the first colon, in place; returns line. */
QOR_API char *strip_extra_whitespace(char *line);
/* Remove one trailing carriage return, in place; returns line. */
QOR_API char *strip_ctrlm(char *line);
/* 1 when line begins with keyword followed directly by a colon. */
QOR_API int check_label(const char *line, const char *keyword);
/* Decode blank-separated two-digit hexadecimal bytes from text into out (outsize bytes, a
 * terminating zero byte included), stopping after a value not followed by a blank or when out
 * is full. Returns 1. */
QOR_API int parse_hex_str(const char *text, unsigned char *out, size_t outsize);
/* Read one line of at most 1023 characters (its newline included) into buf, which holds 1024:
 * from fp, or, when embedded is non-zero, from the text at *text, which is advanced. Returns
 * buf, or null at the end. A longer line is returned in pieces by successive calls. */
QOR_API char *get_next_string(const char **text, FILE *fp, int embedded, char *buf);

/* ---------------------------------------------------------------------------------------
 * Image geometry
 *
 * The geometry of a camera channel lives in its record (dev->dd_p): the image delivered to
 * the host (width, height, depth), the depth the camera sends (extdepth), the camera's full
 * frame (cam_width, cam_height), the region of interest and the frame header. These functions
 * turn it into byte counts and keep the record, the board's registers and the ring in step.
 * Depth codes: 1, 2 and 4 are bits per pixel packed into bytes; 80 is 10-bit pixels packed four
 * to five bytes; any other depth d takes (d + 7) / 8 bytes per pixel.
 *
 * Every function takes an open camera channel and runs on the thread that owns it. Geometry
 * changes (those that end in dax_update_size) re-make an existing ring of buffers at the new
 * size, discarding the images in it: change geometry while no acquisition runs.
 * ------------------------------------------------------------------------------------- */

/* The record's fields. Width, height, depth and pitch give 0 when the channel has no record. */
QOR_API int dax_get_width(DaxDev *dev);
QOR_API int dax_get_height(DaxDev *dev);
QOR_API int dax_get_depth(DaxDev *dev);
QOR_API int dax_get_extdepth(DaxDev *dev);
QOR_API int dax_get_cam_width(DaxDev *dev);
QOR_API int dax_get_cam_height(DaxDev *dev);
QOR_API int dax_get_frame_height(DaxDev *dev);
QOR_API int dax_get_imagesize(DaxDev *dev);
QOR_API int dax_slop(DaxDev *dev);
QOR_API int dax_force_single(DaxDev *dev);
QOR_API int dax_variable_size(DaxDev *dev);
/* The software interleave method code, and the interlace flag as a 16-bit value. */
QOR_API int dax_interlace_method(DaxDev *dev);
QOR_API unsigned short dax_get_interlaced(DaxDev *dev);

/* Bytes of one line of width pixels at a depth code (packed depths truncate). */
QOR_API int dax_bytes_per_line(int width, int depth);
/* Bytes of one line of the channel's image. */
QOR_API int dax_get_pitch(DaxDev *dev);
/* height * pitch. */
QOR_API int dax_get_bytes_per_image(DaxDev *dev);
/* Bytes one DMA transfer delivers: the image at the smaller of depth and extdepth (or packed,
 * for the interleave methods 59, 89 and 90), plus a header that travels inside it. */
QOR_API int dax_get_dmasize(DaxDev *dev);
/* The DMA size rounded up to a multiple of 512, for raw reads. */
QOR_API int dax_get_rawio_size(DaxDev *dev);
/* The size of one ring buffer. extra (may be null) receives the bytes wanted beside it: a
 * header outside the DMA, the slop and, when the transfer is not the image itself, the
 * image. */
QOR_API int dax_get_fulldma_size(DaxDev *dev, int *extra);
/* Sets imagesize to height * width * whole bytes per pixel (packed depths not considered) and
 * returns slop + imagesize + header_size. */
QOR_API int dax_get_allocated_size(DaxDev *dev);
/* imagesize less slop, plus the header when it travels with the image. */
QOR_API int dax_image_size(DaxDev *dev);

/* Frame header. Positions: 0 none, 1 before the image outside the DMA, 2 first bytes of the
 * DMA, 3 middle, 4 last bytes of the DMA, 5 after the image outside the DMA. */
QOR_API int dax_get_header_size(DaxDev *dev);
QOR_API int dax_get_header_position(DaxDev *dev);
QOR_API int dax_get_header_dma(DaxDev *dev);
/* 1 when the header lies inside the DMA (positions 2 to 4). */
QOR_API int dax_get_header_within(DaxDev *dev);
/* The header size when the header lies outside the DMA and does not travel with it, else 0. */
QOR_API int dax_extra_headersize(DaxDev *dev);
/* The header's offset from the image data (negative before it), stored in the record;
 * positions 0 and 3 return the stored offset. */
QOR_API int dax_get_header_offset(DaxDev *dev);

/* Setters of the handle's record alone: nothing is stored in the driver and no size changes.
 * Return 0. */
QOR_API int dax_set_slop(DaxDev *dev, int slop);
QOR_API int dax_set_header_size(DaxDev *dev, int size);
QOR_API int dax_set_header_position(DaxDev *dev, int position);
QOR_API int dax_set_header_offset(DaxDev *dev, int offset);
QOR_API int dax_set_header_dma(DaxDev *dev, int dma);

/* Setters that store the record in the driver without a size change; the store's status. */
QOR_API int dax_set_extdepth(DaxDev *dev, int extdepth);
QOR_API int dax_set_cam_width(DaxDev *dev, int width);
QOR_API int dax_set_cam_height(DaxDev *dev, int height);

/* Recompute imagesize, store the record in the driver (its status is the result) and re-make
 * the ring at the new size when the channel has one. */
QOR_API int dax_update_size(DaxDev *dev);
/* Set the image size; the window registers follow it (a window the board refuses leaves them
 * as they were, the size changes anyway). */
QOR_API int dax_setsize(DaxDev *dev, int width, int height);
/* As dax_setsize for one direction; with the region of interest enabled the image size then
 * follows the (rounded) window. */
QOR_API int dax_set_width(DaxDev *dev, int width);
QOR_API int dax_set_height(DaxDev *dev, int height);
/* Set depth; on Camera Link boards (or records) also the data path the interface expects:
 * bits 8 to 16 as themselves, 24 and 32 as 8-bit lanes, 30 as 10 bits, and a second tap for a
 * dual-channel camera. */
QOR_API int dax_set_depth(DaxDev *dev, int depth);
/* Set depth and extdepth; a non-zero dpath is written to the Camera Link data path as it is,
 * 0 derives it from the depths. */
QOR_API int dax_set_depth_extdepth_dpath(DaxDev *dev, int depth, int extdepth, int dpath);
QOR_API int dax_set_depth_extdepth(DaxDev *dev, int depth, int extdepth);

/* ---------------------------------------------------------------------------------------
 * Region of interest
 *
 * The window of the camera frame the interface passes on: hskip pixels skipped and hactv kept
 * per line, vskip lines skipped and vactv kept per frame. Camera Link boards count it in
 * groups of one pixel per tap (htaps, vtaps of the record) and it is rounded down to whole
 * groups; the record keeps the window as the board holds it. Other boards refuse a window
 * outside the camera frame. Interface revisions outside 2 to 32 have no window. Results are 0,
 * or -1 with the record and the registers unchanged.
 * ------------------------------------------------------------------------------------- */

/* Write the window; with the region of interest enabled the image size follows it. */
QOR_API int dax_set_roi(DaxDev *dev, int hskip, int hactv, int vskip, int vactv);
/* Switch the region of interest on (the image takes the window's size) or off (the camera
 * frame's size). */
QOR_API int dax_enable_roi(DaxDev *dev, int enable);
/* 1 when the board crops to the window, as its registers say; also stored in roi_enabled. */
QOR_API int dax_get_roi_enabled(DaxDev *dev);
/* Make the window the current image size from the frame's corner and enable it. */
QOR_API int dax_auto_set_roi(DaxDev *dev);
/* Set the Camera Link taps: the data path gets the larger tap count, and the window is written
 * again in the new tap groups. */
QOR_API int dax_cl_set_base_channels(DaxDev *dev, int htaps, int vtaps);
/* The horizontal window used as the exposure window of a line-scan camera; enables it. */
QOR_API int dax_dalsa_ls_set_expose(DaxDev *dev, int hskip, int hactv);

/* Make a ring of numbufs buffers, each dax_get_fulldma_size bytes, replacing the channel's
 * ring and stopping continuous mode; with an interleave method, also one output image per
 * buffer. The ring layer's result. */
QOR_API int dax_multibuf(DaxDev *dev, int numbufs);

/* ---------------------------------------------------------------------------------------
 * Image acquisition
 *
 * A ring of image buffers, each one transfer of the channel's geometry; transfers started in
 * ring order, in the acquisition mode the record asks for (software-continuous: the driver
 * restarts DMA back to back; hardware-continuous: the interface's data path; or one transfer
 * per start); waits that return each image's address in order, bounded by the picture
 * timeout, with post-processing and marking on the way; and the recovery after a timeout.
 * A channel is driven by one thread; the driver finishes transfers on its own meanwhile.
 * Images are byte pointers into the ring (or the post-processing output), valid until the
 * ring is re-made or the board writes that buffer again. Messages go to QOR_MSG_CAM_DEBUG
 * unless noted; bad arguments are reported at QOR_MSG_CAM_ERROR.
 * ------------------------------------------------------------------------------------- */

/* Ring buffers of the DMA size (or of size) in caller memory (bufarray) or allocated when
 * bufarray is null, stopping continuous mode. The ring layer's result; -1 for no record, a
 * size below 1 or fewer than 1 buffer (nothing changes then). */
QOR_API int dax_set_buffers(DaxDev *dev, int numbufs, unsigned char **bufarray);
QOR_API int dax_set_buffers_x(DaxDev *dev, int numbufs, int size, unsigned char **bufarray);
/* The handle's array of ring-buffer addresses. */
QOR_API unsigned char **dax_buffer_addresses(DaxDev *dev);
/* The last raw image and the last image returned to the caller; null before any. */
QOR_API unsigned char *dax_get_last_raw(DaxDev *dev);
QOR_API unsigned char *dax_get_last_image(DaxDev *dev);

/* Acquisition state. dax_setup_continuous flushes the FIFO, makes every transfer start with
 * ENABLE_GRAB and enters the record's mode (continuous, else fv_once for the interface's
 * hardware-continuous mode, else one transfer per start); dax_stop_continuous leaves it.
 * dax_setup_dma only stops continuous mode and re-arms ENABLE_GRAB (its result). The hardware
 * forms set or clear CONTINUOUS in the data path register and its shadow datapath_reg.
 * dax_in_continuous returns the record's continuous field. */
QOR_API void dax_setup_continuous(DaxDev *dev);
QOR_API void dax_setup_continuous_channel(DaxDev *dev);
QOR_API void dax_stop_continuous(DaxDev *dev);
QOR_API int dax_setup_dma(DaxDev *dev);
QOR_API void dax_start_hardware_continuous(DaxDev *dev);
QOR_API void dax_stop_hardware_continuous(DaxDev *dev);
QOR_API int dax_in_continuous(DaxDev *dev);

/* Start count transfers (one when the record sets force_single, with a warning at
 * QOR_MSG_CAM_WARN), making a one-buffer ring first when there is none and the continuous
 * set-up when it is not done; then send the record's serial trigger once. A negative count is
 * refused with a message. dax_start_image starts one. */
QOR_API void dax_start_images(DaxDev *dev, int count);
QOR_API void dax_start_image(DaxDev *dev);

/* Wait for count more images and return the last of them: raw, or after post-processing and
 * marking. Null for a handle without record or without ring buffers (with a message); on a
 * timeout, what the ring layer's wait returns, so compare dax_timeouts before and after. With
 * frame-sync mode 2 a bad footer is turned into a timeout. The dummy device returns a test
 * image from its ring at once. Blocks the calling thread up to the picture timeout. */
QOR_API unsigned char *dax_wait_images_raw(DaxDev *dev, int count);
QOR_API unsigned char *dax_wait_images(DaxDev *dev, int count);
QOR_API unsigned char *dax_wait_image(DaxDev *dev);
QOR_API unsigned char *dax_wait_image_raw(DaxDev *dev);
/* Start one image and wait for it. */
QOR_API unsigned char *dax_image(DaxDev *dev);
QOR_API unsigned char *dax_image_raw(DaxDev *dev);
/* The most recent finished image, skipping older finished ones (*skipped, may be null,
 * receives how many), or the next image after them. raw non-zero: no post-processing. */
QOR_API unsigned char *dax_wait_last_image(DaxDev *dev, int *skipped);
QOR_API unsigned char *dax_wait_last_image_raw(DaxDev *dev, int *skipped, int raw);
QOR_API unsigned char *dax_wait_next_image(DaxDev *dev, int *skipped);
QOR_API unsigned char *dax_wait_next_image_raw(DaxDev *dev, int *skipped, int raw);
/* The same waits, then the image's completion time into ts[0] (seconds) and ts[1]
 * (microseconds); ts may be null. */
QOR_API unsigned char *dax_wait_images_timed(DaxDev *dev, int count, unsigned *ts);
QOR_API unsigned char *dax_wait_images_timed_raw(DaxDev *dev, int count, unsigned *ts, int raw);
QOR_API unsigned char *dax_wait_image_timed(DaxDev *dev, unsigned *ts);
QOR_API unsigned char *dax_wait_image_timed_raw(DaxDev *dev, unsigned *ts, int raw);
QOR_API unsigned char *dax_wait_last_image_timed(DaxDev *dev, unsigned *ts);
QOR_API unsigned char *dax_wait_last_image_timed_raw(DaxDev *dev, unsigned *ts, int raw);
QOR_API unsigned char *dax_last_image_timed(DaxDev *dev, unsigned *ts);
QOR_API unsigned char *dax_last_image_timed_raw(DaxDev *dev, unsigned *ts, int raw);

/* Read one image into buf outside the ring; returns the bytes the driver read (0 for a
 * handle without record). size is only reported (and filled, for the dummy device). */
QOR_API int dax_read(DaxDev *dev, unsigned char *buf, int size);

/* The picture timeout in milliseconds. dax_set_timeout (and dax_picture_timeout) with a
 * positive value overrides the automatic timeout and returns the driver's result; a negative
 * value goes back to the automatic one; 0, which would let waits block without limit, is
 * refused with a message (-1, the timeout unchanged). dax_auto_set_timeout sets the frame's
 * readout time at the pixel clock plus the exposure (at least 500 ms) unless the caller set
 * one (then 0, unchanged). dax_timeouts is the driver's count of timeouts. */
QOR_API int dax_get_timeout(DaxDev *dev);
QOR_API int dax_set_timeout(DaxDev *dev, int ms);
QOR_API int dax_picture_timeout(DaxDev *dev, int ms);
QOR_API int dax_auto_set_timeout(DaxDev *dev);
QOR_API int dax_timeouts(DaxDev *dev);

/* After a timeout: stop DMA, aim the next transfer at the buffer after the last finished one,
 * reset the interface and set continuous mode up again; dax_timeout_restart (restart
 * non-zero) also starts again the transfers that were outstanding. Both return how many were
 * outstanding (-1 without a record). */
QOR_API int dax_timeout_restart(DaxDev *dev, int restart);
QOR_API int dax_timeout_cleanup(DaxDev *dev);
/* Reset the interface FIFO and the driver's channel FIFO. */
QOR_API int dax_flush_fifo(DaxDev *dev);
QOR_API int dax_flush_channel_fifo(DaxDev *dev);
/* When the ring or the FIFO overran: flush and re-make the ring. */
QOR_API void dax_check(DaxDev *dev);
/* Find the frame-start mark (top four bits) in count 16-bit pixels; when it is not the first
 * pixel, re-synchronise the channel. */
QOR_API void dax_checkfrm(DaxDev *dev, unsigned short *image, int count);
/* The driver's overflow flag; 0 for the dummy device. */
QOR_API int dax_overrun(DaxDev *dev);

/* Frame headers. Type 3 (boards 145, 146, 147, 158 and above; -1 on others) makes the board
 * end each frame with the 32-byte timecode footer and sets the channel's IRIG unit up: slave
 * mode as irig_slave says and, for a master, the raw mode and then the seconds offset sent to
 * its microcontroller; type 0 switches the footer off; other types -1.
 * dax_enable_framesync with a mode (1 check, 2 also treat a bad footer as a timeout) switches
 * the footer on; 0 off; -1 on boards without it. dax_check_framesync: 0 with the footer's
 * frame count in *framecnt when the footer holds its magic, 1 (count 0) when not, -1 for a
 * null image or frame sync off. */
QOR_API int dax_set_header_type(DaxDev *dev, int type, int irig_slave, int irig_offset,
                                int irig_raw);
QOR_API int dax_enable_framesync(DaxDev *dev, int mode);
QOR_API int dax_framesync_mode(DaxDev *dev);
QOR_API int dax_check_framesync(DaxDev *dev, unsigned char *image, unsigned *framecnt);

/* ---- IRIG time. The record a timecode board latches in its IRIG time registers and writes
 * into each frame's timecode footer: bytes 0 to 7 the footer's sync magic and frame count (not
 * interpreted here), the seconds, the clock count within the second at clock_rate clocks a
 * second, the decoder's status, and t, the time in seconds the host computes from them. */
typedef struct {
    unsigned char sync[8];
    uint32_t seconds;
    uint32_t clocks;
    uint32_t clock_rate;
    uint8_t status;
    uint8_t reserved[3];
    double t;
} DaxIrigTime;

/* Bit 1 of DaxIrigTime.status: the decoder saw an error since dax_irig_reset_errors. */
#define DAX_IRIG_STATUS_LOCKED 0x01
#define DAX_IRIG_STATUS_ERROR 0x02

/* Slave mode of the channel's IRIG unit (control bit 7): read, or set and kept in the record's
 * irig_slave. */
QOR_API int dax_irig_is_slave(DaxDev *dev);
QOR_API int dax_irig_set_slave(DaxDev *dev, int slave);
QOR_API int dax_irig_reset_errors(DaxDev *dev);
/* Raw BCD time packets and the seconds offset, sent to the channel's timecode microcontroller
 * (whose link base they set when the handle has none) and kept in irig_raw and irig_offset:
 * 0, or -1 when the microcontroller refuses or does not answer. */
QOR_API int dax_irig_set_bcd(DaxDev *dev, int bcd);
QOR_API int dax_irig_set_offset(DaxDev *dev, int seconds);
/* Latches and reads the channel's IRIG time registers into rec (t not computed): 0, or -1
 * for a null argument. */
QOR_API int dax_irig_get_current(DaxDev *dev, DaxIrigTime *rec);
/* t = seconds + clocks / clock_rate (t = seconds when the rate is 0). */
QOR_API void dax_irig_process_time(DaxIrigTime *rec);
/* Where the time record of a frame lies: image + the header offset. */
QOR_API DaxIrigTime *dax_irig_get_footer(DaxDev *dev, unsigned char *image);
/* Restarts the frame count of the timecode footer. */
QOR_API int dax_reset_dma_framecount(DaxDev *dev);

/* The line width (bytes) and lines the last returned transfer delivered; the frame-valid-done
 * mode (a frame-valid edge ends a transfer) and the camera's 16-bit frame-valid counter. */
QOR_API int dax_get_width_xferred(DaxDev *dev);
QOR_API int dax_get_lines_xferred(DaxDev *dev);
QOR_API int dax_set_fval_done(DaxDev *dev, int mode);
QOR_API int dax_get_fval_done(DaxDev *dev);
QOR_API int dax_cl_get_fv_counter(DaxDev *dev);
QOR_API void dax_cl_reset_fv_counter(DaxDev *dev);

/* ---------------------------------------------------------------------------------------
 * Image marking
 *
 * Stamps a frame number into an image, as digits of a 16 x 17 pixel font or as a 4-byte
 * counter. width is the row pitch in elements of the size each function names; height is not
 * consulted and nothing is clipped: the caller keeps the mark inside the image (16 x 17
 * elements a digit, 112 x 17 for seven digits, 4 bytes for the counter). A glyph overwrites its
 * whole box: set bits with value, clear bits with 0. depth is ignored by the fixed-size forms.
 * ------------------------------------------------------------------------------------- */

/* The glyph of digit n mod 10 at (x, y) in 8-bit, 8-bit (24), 16-bit and 32-bit elements. */
QOR_API void dax_mark_digit_8(unsigned char *image, int n, int width, int height, int x, int y,
                              int depth, int value);
QOR_API void dax_mark_digit_24(unsigned char *image, int n, int width, int height, int x, int y,
                               int depth, int value);
QOR_API void dax_mark_digit_16(unsigned short *image, int n, int width, int height, int x, int y,
                               int depth, int value);
QOR_API void dax_mark_digit_32(unsigned int *image, int n, int width, int height, int x, int y,
                               int depth, int value);
/* The decimal number n in up to seven digits, right-aligned in seven 16-pixel places from x;
 * leading places are left untouched (n = 0 draws nothing). Depth 8 and 24 draw bytes, 16
 * 16-bit and 32 32-bit elements; other depths draw nothing. */
QOR_API void dax_mark_ras_depth(void *image, int n, int width, int height, int x, int y, int depth,
                                int value);
/* Seven copies of the glyph of n mod 10 in bytes, value 200. */
QOR_API void dax_mark_ras(unsigned char *image, int n, int width, int height, int x, int y);
/* n as 4 bytes, most significant first, at byte offset y * width + x. */
QOR_API void dax_mark_bin(unsigned char *image, int n, int width, int height, int x, int y);
QOR_API void dax_mark_bin_16(unsigned char *image, int n, int width, int height, int x, int y);

/* ---------------------------------------------------------------------------------------
 * Camera Link serial link
 *
 * The driver buffers the camera's serial bytes both ways; these calls frame commands, write
 * them in blocks that fit the driver's transmit space, wait for and read replies, and set the
 * line's rate, parity, break and the wait character that ends a wait as soon as a reply ends.
 * They work on a camera channel: a handle carrying its configuration record (dd_p), whose
 * serial fields (prefix, terminator, format, timeout, baud, wait character, pause) they read
 * and update. Every send, wait and read first switches the receiver on when the handle has
 * not. One thread per channel; the driver's buffers are shared by every process that has the
 * channel open. Reports go to the message facility at QOR_MSG_CAM_DEBUG unless noted.
 * ------------------------------------------------------------------------------------- */

/* Serial format codes of the record's serial_format. */
#define DAX_SERIAL_ASCII 0
#define DAX_SERIAL_BINARY 1
#define DAX_SERIAL_PULNIX_1010 2 /* ASCII inside STX/ETX, no terminator */
#define DAX_SERIAL_ASCII_HEX 3
#define DAX_SERIAL_BASLER_FRAMING 4
#define DAX_SERIAL_DUNCAN_FRAMING 5
#define DAX_SERIAL_ASCII_NOSPACE 6
/* The longest body a Duncan reply frame may announce; dax_read_duncan_frame's buffer holds
 * 4 + DAX_DUNCAN_BODY_MAX bytes. */
#define DAX_DUNCAN_BODY_MAX 255

/* Switch the receiver, transmitter and their interrupts on (and the driver's remote
 * interrupt), or off; check_enabled switches on only when the handle has not. Return 0. */
QOR_API int dax_serial_read_enable(DaxDev *dev);
QOR_API int dax_serial_read_disable(DaxDev *dev);
QOR_API int dax_serial_check_enabled(DaxDev *dev);

/* Send size bytes: at once when the driver's transmit space holds them, else in blocks of the
 * space available, pausing one block's line time at the record's baud rate before asking for
 * space again. With the record's pause_for_serial non-zero, each byte is sent alone after that
 * many milliseconds. Returns 0; -1 for a null handle, record or buffer, an empty block, or no
 * transmit space at the first block; the driver's status when it fails. Blocks the caller
 * while the line drains. A partly sent command is not taken back. */
QOR_API int dax_serial_write(DaxDev *dev, const char *buf, int size);
/* An ASCII command: the record's prefix, the command up to its first NUL, CR or LF, then the
 * record's terminator (format DAX_SERIAL_PULNIX_1010: STX, the command, ETX, no terminator).
 * flag has no effect. Returns the result of the write (-1 for a null handle or record). */
QOR_API int dax_serial_command(DaxDev *dev, const char *cmd);
QOR_API int dax_serial_command_flagged(DaxDev *dev, const char *cmd, int flag);
/* Raw bytes, sent unchanged. Returns the result of the write. */
QOR_API int dax_serial_binary_command(DaxDev *dev, const char *buf, int size);
QOR_API int dax_serial_binary_command_flagged(DaxDev *dev, const char *buf, int size, int flag);
/* One byte given as hexadecimal text after two skipped characters ("0x3f"). */
QOR_API void dax_serial_command_hex(DaxDev *dev, const char *text);
/* STX, the len message bytes (at most 125), their XOR, ETX. Returns the result of the write,
 * -1 for a bad length. */
QOR_API int dax_send_basler_frame(DaxDev *dev, const unsigned char *msg, int len);
/* A Basler frame of the command byte, a descriptor byte (rwflag in bit 7, len 1 to 4 in the
 * low bits) and len bytes of data, least significant first. */
QOR_API int dax_send_basler_command(DaxDev *dev, int cmd, int rwflag, int len, int data);
/* msg is a 16-bit little-endian body length n and n body bytes (len = n + 2, at most 126);
 * sent as STX, msg, and minus the sum of the body bytes. Returns the result of the write, -1
 * for a bad length. */
QOR_API int dax_send_duncan_frame(DaxDev *dev, const unsigned char *msg, int len);

/* Wait until count bytes have arrived, the wait character has (when waiting for it is on), or
 * timeout_ms passed (0: the record's serial_timeout). Returns the bytes waiting, possibly
 * fewer than count or 0; never fails. Blocks the caller. */
QOR_API int dax_serial_wait(DaxDev *dev, int timeout_ms, int count);
QOR_API int dax_serial_wait_next(DaxDev *dev, int timeout_ms, int count);
/* Bytes waiting now. */
QOR_API int dax_serial_get_numbytes(DaxDev *dev);
/* Free bytes in the driver's transmit buffer. */
QOR_API int dax_serial_write_available(DaxDev *dev);
/* Read what has arrived, at most size bytes; with nullterm a NUL follows them, so buf holds
 * size + 1 bytes. Returns the bytes read; 0 for a null handle or record, -1 for a null buffer
 * or a size below 1. dax_serial_read always terminates. */
QOR_API int dax_serial_read(DaxDev *dev, char *buf, int size);
QOR_API int dax_serial_read_nullterm(DaxDev *dev, char *buf, int size, int nullterm);
/* Read exactly size bytes (buf holds size + 1), waiting as long as it takes. */
QOR_API int dax_serial_read_blocking(DaxDev *dev, char *buf, int size);
/* Wait up to the record's serial_timeout and read what came, at most 2048 bytes (buf holds
 * 2049). Returns the bytes read. */
QOR_API int dax_read_response(DaxDev *dev, char *buf);
/* One exchange: drop stale input, set *waitchar (when not 0) as wait character, send txcount
 * bytes of tx, wait up to timeout_ms for rxcount bytes and read at most rxcount of them into rx
 * (terminated, so rx holds rxcount + 1), then restore the record's wait character. */
QOR_API void dax_serial_txrx(DaxDev *dev, const char *tx, int txcount, char *rx, int rxcount,
                             int timeout_ms, const unsigned char *waitchar);
/* Send cmd as an ASCII command and collect the reply until it pauses for 500 ms; split it at
 * CR and LF into non-empty lines copied into lines[0], lines[1], ... (64 buffers of 64 bytes:
 * longer lines are cut at 63 characters, lines past the 64th dropped). Returns the number of
 * lines, 0 when nothing came. */
QOR_API int dax_query_serial(DaxDev *dev, const char *cmd, char **lines);
/* Read a Basler reply of count bytes: an ACK or NAK is stored through status (as received)
 * and gives 1; a frame is checked and gives the count read after its first part, or -1 (with a
 * warning) when its start, block check or end is wrong; 0 when nothing came within 500 ms. */
QOR_API int dax_read_basler_frame(DaxDev *dev, unsigned char *status, int count);
/* Read a Duncan reply frame (STX, body length, body, checksum) into buf. Returns its length;
 * 0 when no header came within 500 ms; -1 (with a warning) for a frame without STX, with a
 * body over DAX_DUNCAN_BODY_MAX, cut short, or failing its checksum. */
QOR_API int dax_read_duncan_frame(DaxDev *dev, unsigned char *buf);

/* Set the line's rate: the table rates 9600 to 115200 or the nearest divisor of the board's
 * 20 MHz clock. Boards without the baud-rate register (and records with register_wrap set)
 * take the old rate bits; the register's value is read back. Returns 0 and stores the rate in
 * the record (and the record in the driver); -1, changing nothing, when the interface
 * revision (xilinx_rev 2 to 32) does not allow it, the divisor needs more than 8 bits, or
 * the read-back differs. */
QOR_API int dax_set_baud(DaxDev *dev, int baud);
/* The record's rate; 9600 when not set. */
QOR_API int dax_get_baud(DaxDev *dev);
/* 'e', 'o' or 'n'; only board 22 has parity. Returns 0 or -1 (reported at QOR_MSG_CAM_INFO). */
QOR_API int dax_set_serial_parity(DaxDev *dev, char parity);
/* Hold the line at break for half a second. Returns 0. */
QOR_API int dax_send_break(DaxDev *dev);
/* Set the character that ends a serial wait as soon as it arrives (enable 0: do not wait for
 * it) and note it in the record. Returns the driver's status. */
QOR_API int dax_set_waitchar(DaxDev *dev, int enable, int ch);
/* 1 when waiting for the wait character is on, else 0; the character is stored through ch. */
QOR_API int dax_get_waitchar(DaxDev *dev, unsigned char *ch);
/* Copy at most 31 characters of each (null empties it) into the record's prefix and
 * terminator and store the record in the driver. Returns the result of storing it. */
QOR_API int dax_set_serial_delimiters(DaxDev *dev, const char *prefix, const char *term);
QOR_API const char *dax_serial_prefix(DaxDev *dev);
QOR_API const char *dax_serial_term(DaxDev *dev);
/* The process-wide block size of long writes and blocking reads (1024 at start); a size below
 * 1 is ignored. Both return the block size in force. Not synchronised. */
QOR_API int dax_set_serial_block_size(int size);
QOR_API int dax_get_serial_block_size(void);
/* The record's pause_for_serial. */
QOR_API int dax_pause_for_serial(DaxDev *dev);
/* Drop what the driver's serial buffers hold for the channel. */
QOR_API void dax_reset_serial(DaxDev *dev);

/* ---------------------------------------------------------------------------------------
 * Serial initialisation
 *
 * The command lists of a camera file sent to the camera at initialisation, in the form the
 * record's serial_format gives: 1 binary runs of hexadecimal digits (ei->serial_binit), 4
 * Basler frames, 5 Duncan frames (colon-separated hexadecimal byte pairs), anything else an
 * ASCII list (colon-separated commands of at most 31 characters; "\:" keeps a colon, a
 * four-character "0x.." command is one byte). Each reply is waited for up to the record's
 * serial_timeout, read and shown at QOR_MSG_LIB_DEBUG, never judged; ASCII commands are paced
 * by ei->serial_init_delay (500 ms when unset; 10 ms after a byte command when unset). Return 0,
 * or -1 for a malformed list (the commands before it were sent). They block the caller for the
 * whole exchange and assume the channel's serial line to themselves. */
QOR_API int serial_init(DaxDev *dev, Dependent *dd, DaxInitInfo *ei);
QOR_API int serial_init_binary(DaxDev *dev, Dependent *dd, DaxInitInfo *ei);
QOR_API int serial_init_basler_binary(DaxDev *dev, Dependent *dd, DaxInitInfo *ei);
QOR_API int serial_init_duncan_binary(DaxDev *dev, Dependent *dd, DaxInitInfo *ei);
/* One command (binary: up to 16 blank-separated hexadecimal bytes; else text and CR) and its
 * reply as display text: framed replies with [STX], [ETX], [ACK], [NAK], text with visible line
 * ends, anything else as hexadecimal bytes. The text (at most 255 characters) is static, valid
 * until the next call from any thread. */
QOR_API const char *serial_tx_rx(DaxDev *dev, const char *cmd, int binary);
/* Colon-separated FPGA commands "w <register> <value>": the value's low byte to the camera
 * interface's 8-bit register. 1, or -1 at a command of 32 characters or more. */
QOR_API int send_xilinx_commands(DaxDev *dev, const char *list);
/* A Spectral Instruments camera's program, sent byte by byte after a break, each byte echoed;
 * and its parameter file ("<char> <n1> <n2>" lines: the character echoed, the numbers as
 * big-endian 32-bit words answered "Y"). 0, or -1 for a missing or unreadable file and, for
 * the parameters, at the first malformed line or wrong answer. */
QOR_API int specinst_download(DaxDev *dev, const char *path);
QOR_API int specinst_setparams(DaxDev *dev, const char *path);
/* Asks "<name>?" and reads the number after the reply's first blank into *value (a decimal
 * number counts 63.6 us units, or milliseconds on the ES 4.0). The reply's length, or 0 with
 * *value untouched when there is no usable reply. */
QOR_API int kodak_query_serial(DaxDev *dev, const char *name, int *value);
/* Decodes the escapes \r, \n and \0, read in pairs from the start, in place; a text whose
 * result is empty or starts with a zero byte is left alone. */
QOR_API void check_terminator(char *term);
/* The text with CR shown as "\r" and LF as "\n"; static, at most 255 characters, valid until
 * the next call from any thread. */
QOR_API const char *strip_crlf(const char *text);
/* 1 when buf holds len bytes framed by STX and ETX with only ACK, NAK or printable bytes
 * between. */
QOR_API int stx_etx_str(const unsigned char *buf, int len);
/* The value of a hexadecimal digit, 0 for any other character. */
QOR_API int atoxdigit(int c);
/* Just past the first occurrence of pattern in text, or null. */
QOR_API const char *grepit(const char *text, const char *pattern);
/* 1 when cmd is four characters beginning "0x" or "0X". */
QOR_API int is_hex_byte_command(const char *cmd);
/* From a line 'id: "<text>"', the text into out (which must hold the line); 1, else 0. */
QOR_API int findid(const char *line, char *out);
/* ---------------------------------------------------------------------------------------
 * Camera initialisation
 *
 * dax_initcam applies a parsed camera file to an open channel, once after a power-up or a
 * camera change: dd becomes the handle's record (copied into the one it has, or taken as it
 * is), the camera's FPGA configuration is loaded on boards that take one, the interface
 * registers are programmed, the record is stored in the driver (so later opens of the channel
 * find it), and the camera is sent its program, serial list and FPGA commands. unit is the
 * unit number, ei what the parser filled, cfgfile the file that was read (its directory is
 * searched for bitfiles), bitdir a directory to search, "" to derive one from cfgfile (the
 * derived "<dir>/bitfiles" is written back, so bitdir must hold 265 characters), or "_NOFS_"
 * on a board without file-system access to bitfiles. 0, or -1 for a null handle or record, a
 * failed FPGA load (nothing programmed) or a failed camera program download (registers
 * programmed). A failing serial list does not fail it. Needs exclusive use of the channel.
 * ------------------------------------------------------------------------------------- */
QOR_API int dax_initcam(DaxDev *dev, Dependent *dd, int unit, DaxInitInfo *ei,
                        const char *cfgfile, char *bitdir);
/* The FPGA load step alone: from the PROM when rbtfile reads "%x.%d-%x.%d", else the bitfile
 * search. 0 or the loader's error. */
QOR_API int dax_initcam_load_bitfile(DaxDev *dev, Dependent *dd, int unit, char *bitdir,
                                     const char *cfgfile);
/* The register and camera programming alone (dd bound to the handle first). 0, or the error
 * of a failed camera program download. */
QOR_API int dax_initcam_reset_camera(DaxDev *dev, Dependent *dd, DaxInitInfo *ei);
/* 1 when the design's 8-bit register window wraps (or the revision is outside 2 to 32, when
 * it is not tested), else 0. */
QOR_API int check_register_wrap(DaxDev *dev);
/* Applies the record's region of interest (enabled when enable is non-zero). 0 or -1. */
QOR_API int check_roi(DaxDev *dev, Dependent *dd, int enable);
/* Clamps exposure, gain and black level into the ranges the record sets and stores it; the
 * store's result. */
QOR_API int check_camera_values(DaxDev *dev, Dependent *dd);
/* Writes the camera file's xregwrite_ pairs, up to the first register 0xFF. */
QOR_API void do_xregwrites(DaxDev *dev, Dependent *dd);
/* Reads a PROM location "%x.%d-%x.%d"; 0 when text is null or all four parts are read, else
 * all four set to 0 and -1. */
QOR_API int get_prom_addrs(const char *text, int *a, int *b, int *c, int *d);
/* 1 when the loaded bitfile's name holds "async", else 0. */
QOR_API int async_bitfile(DaxDev *dev);
/* The part of path after its last "/" or "\" (the whole path without one), into dst. */
QOR_API char *fname_from_path(char *dst, const char *path);
/* The part before it into dst; without one, "" and null. */
QOR_API char *dir_from_path(char *dst, const char *path);
/* Waits seconds, showing a turning propeller on standard output. */
QOR_API void propeller_sleep(int seconds);
/* Entry points kept for old programs; they do nothing. */
QOR_API void dax_initcam_set_rci(void);
QOR_API void dep_wait(void);

/* ---------------------------------------------------------------------------------------
 * Camera modes, binning and status
 *
 * The mode setters switch a DVC ("NOR", "ULT", "HNL", "HDL", "NFR", "NRR", "HDO", "PDX"), Kodak
 * ("CS", "TR", "CD") or Atmel ("T=0" to "T=3") camera by serial command and set who times the
 * exposure: the record's exposure limits and method, DAX_MODE_CNTL and DAX_CFG's trigger bits.
 * 0, or -1 for an unknown mode (nothing changed). The record is not stored to the driver. */
typedef struct DaxDvcState {
    char mode[4]; /* the first three characters of the camera's mode; no terminator added */
    int binx, biny;
    int exposure;
    int blacklevel;
    int gain;
} DaxDvcState;
QOR_API int dax_set_mode_dvc(DaxDev *dev, const char *mode);
QOR_API int dax_set_mode_kodak(DaxDev *dev, const char *mode);
QOR_API int dax_set_mode_atmel(DaxDev *dev, const char *mode);
QOR_API int dax_set_mode_hamamatsu(DaxDev *dev, ...);
/* Holds (lock non-zero) or frees the camera's shutter by the record's lock_shutter method: 1
 * the mode control's lock bit (0), 3, 21 and 22 a serial command (its result); any other
 * method does nothing and returns the method. */
QOR_API int dax_enable_lock(DaxDev *dev, int lock);
/* Factors 1 or even; sends the record's serial_binning command and, with the region of
 * interest enabled, scales it to the new factors (its result). -1 for a bad factor or no
 * binning command. */
QOR_API int dax_set_binning(DaxDev *dev, int xbin, int ybin);
QOR_API int dax_set_binning_dvc(DaxDev *dev, int xbin, int ybin);
/* Asks the camera for its status and parses gain, black level, exposure and binning into the
 * record (not stored to the driver); 0 when it answered, -1 when not or when the family has
 * no status query. Each query waits for the reply to pause for 500 ms. */
QOR_API int dax_update_values_from_camera(DaxDev *dev);
QOR_API int dax_update_from_dvc(DaxDev *dev);
QOR_API int dax_get_dvc_state(DaxDev *dev, DaxDvcState *state);
/* ---------------------------------------------------------------------------------------
 * Camera controls
 *
 * dax_set_exposure_mcl times the exposure with the grabber's own timer, which holds the
 * camera's first control line for the exposure: value in milliseconds (in 100 us units with
 * exposure method 52), clamped to 0 ... 25500 and kept in the record's shutter_speed. The timer
 * counts to 255 in one of three decades, so long exposures are rounded to the decade. 0.
 * ------------------------------------------------------------------------------------- */
QOR_API int dax_set_exposure_mcl(DaxDev *dev, int value);

/* The three controls, one call each whatever the camera. Each keeps the value in the record
 * (shutter_speed, gain, level) before it talks to the camera, so a camera that refuses leaves
 * the record holding what was asked; the exposure setter also stores the record in the driver
 * (-1 when that fails, nothing sent) and recomputes the picture timeout. How the value reaches
 * the camera:
 *   - exposure method 52, or 1 with a grabber-exposure bit (0xF0) in mode_cntl_norm and
 *     trig_pulse 0: the grabber's timer (dax_set_exposure_mcl);
 *   - serial formats ASCII, PULNIX_1010 and ASCII_HEX: the command word with the value (see
 *     below), the reply awaited for serial_timeout and read when serial_response is set;
 *   - serial format BINARY: the command word as bytes (see below); the exposure setter reports
 *     -1 for this format whatever the camera did;
 *   - other formats: the protocol of the camera family the record names (exposure method,
 *     set_gain / set_offset, camera_class and camera_model): SMD byte registers (33), Spectral
 *     Instruments parameters (36), SU320 (65), Basler 202k (66), Adimec (67), TIMC1001 on the
 *     mode-control lines (68), Pulnix TM-6710/TM-1020 (69, 70), Toshiba (77), Cohu (78),
 *     Hamamatsu C8484 gain; otherwise the grabber's timer unless trig_pulse is set.
 * A command word with no conversion is sent as the word, a space and the value; with one to
 * four ('%' neither first nor after a backslash) each gets the value (GAIN=%d -> GAIN=7), "\%"
 * and "%%" give a plain '%'. A word with more conversions, a conversion of anything but an
 * integer, or a last '%' that is not counted makes no command: a QOR_MSG_CAM_WARN report and
 * -1, nothing sent. The BINARY word holds up to 16 space-separated tokens, each a byte in
 * hexadecimal ("A5"), or VL / VH for the value's low / second byte; a word naming neither has
 * the value's low byte appended. A bad word is reported the same way.
 * SMD cameras: the camera type (register 3) and, for type 0x38, its rate (register 0x0A) are
 * read once per process and kept, without locks, once the camera has answered; a camera that
 * did not answer is asked again next time. Type 0x14 takes its exposure code in register 2
 * (the bytes 0x82 and the code), as type 0x11 does.
 * Results: 0 once the camera was sent the value (and, where the protocol answers, accepted
 * it: Basler ACK, Spectral Instruments "G" and "Y", the SU320's 20-byte reply, an SMD register
 * read); -1 for a value outside the family's range (nothing sent), a refusal or a missing
 * answer where one is checked, or a failed write. The gain and black-level setters return
 * the record store's result where the camera path sets none. Block the caller for the reply
 * waits (up to serial_timeout, or 100 to 600 ms by family). One thread per channel. */
QOR_API int dax_set_exposure(DaxDev *dev, int value);
QOR_API int dax_set_gain(DaxDev *dev, int value);
QOR_API int dax_set_blacklevel(DaxDev *dev, int value);
/* Applies the record's default_shutter_speed, default_gain and default_offset, in that order,
 * each only when it is not DAX_UNSET. */
QOR_API void dax_set_defaults(DaxDev *dev);
/* The record's shutter_speed, gain and level (-1 for a handle without a record). */
QOR_API int dax_get_exposure(DaxDev *dev);
QOR_API int dax_get_gain(DaxDev *dev);
QOR_API int dax_get_blacklevel(DaxDev *dev);
/* The limits the configuration file gave (not enforced by the setters); -1 without a record. */
QOR_API int dax_get_min_shutter(DaxDev *dev);
QOR_API int dax_get_max_shutter(DaxDev *dev);
QOR_API int dax_get_min_gain(DaxDev *dev);
QOR_API int dax_get_max_gain(DaxDev *dev);
QOR_API int dax_get_min_offset(DaxDev *dev);
QOR_API int dax_get_max_offset(DaxDev *dev);
/* The exposure method (camera_shutter_timing); -1 without a record. */
QOR_API int dax_shutter_method(DaxDev *dev);
/* One parameter of a running Spectral Instruments camera: 'G', the parameter and the value
 * (4 bytes each, most significant first), each given 200 ms to be answered. 0 when 'G' came
 * back alone and the value was answered "Y" alone; else -1 with a QOR_MSG_CAM_INFO report.
 * Parameter 8 is the exposure, 0x0B the gain. Blocks for about 600 ms. */
QOR_API int dax_specinst_setparam(DaxDev *dev, int param, int value);
/* Basler 202k register writes, each answered by ACK: the exposure (3 bytes), the gains and the
 * offsets of its two channels (2 bytes each, a then b). 0 when every write was acknowledged;
 * -1 at the first other answer or none, or for a value that does not fit (nothing sent). */
QOR_API int dax_set_exposure_basler202k(DaxDev *dev, int value);
QOR_API int dax_set_gain_basler202k(DaxDev *dev, int a, int b);
QOR_API int dax_set_offset_basler202k(DaxDev *dev, int a, int b);
/* Duncan camera writes to one of its channels (0 to 255), the 16-bit value in a Duncan frame;
 * the camera's answer frame is read and not checked. 0; -1 for a value or channel that does
 * not fit (nothing sent) or a write the driver refused. */
QOR_API int dax_set_exposure_duncan_ch(DaxDev *dev, int value, int channel);
QOR_API int dax_set_gain_duncan_ch(DaxDev *dev, int value, int channel);
/* Not supported by any camera: -1. */
QOR_API int dax_set_gain_ch(DaxDev *dev, int value, int channel);
/* Obsolete: -1 (the aperture calls with a QOR_MSG_CAM_WARN report). */
QOR_API int dax_get_aperture(DaxDev *dev);
QOR_API int dax_set_aperture(DaxDev *dev, int value);
QOR_API int dax_set_mode(DaxDev *dev, ...);
/* ---------------------------------------------------------------------------------------
 * Strobe, frame period and triggers
 *
 * dax_strobe_method: 0 none, 1 one-shot strobe, 2 line-synchronous strobe (found once per
 * handle, by the device id or by probing the board, and kept in the handle's record). The
 * strobe functions return -1 on boards whose strobe they do not drive. */
QOR_API int dax_strobe_method(DaxDev *dev);
QOR_API int dax_enable_strobe(DaxDev *dev, int enable);
/* count below 4096, delay and period below 256; else -1 with a message. */
QOR_API int dax_set_strobe_counters(DaxDev *dev, int count, int delay, int period);
/* The 16-bit brightness, shifted into the strobe DAC most significant bit first. */
QOR_API int dax_set_strobe_dac(DaxDev *dev, unsigned value);
QOR_API int dax_strobe(DaxDev *dev, int count, int delay);
/* The 24-bit frame period; method 54 free-runs the camera at it, 55 stretches frame valid to
 * it, 0 uses it for neither, others leave its use alone. -1 on boards without the register. */
QOR_API int dax_set_frame_period(DaxDev *dev, int period, int method);
QOR_API int dax_get_frame_period(DaxDev *dev);
/* flags (1 the photo trigger input, 2 the field-id line) enabled; 0 disables both. */
QOR_API int dax_enable_external_trigger(DaxDev *dev, int flags);
/* Starts one exposure. */
QOR_API int dax_start_expose(DaxDev *dev);
/* Inverts the pixel data (on non-zero) or not. */
QOR_API void dax_invert(DaxDev *dev, int on);
QOR_API int dax_invert_fval_interrupt(DaxDev *dev);
/* 1 when a Camera Link camera is sending a pixel clock (sampled over about 5 ms), else 0. */
QOR_API int dax_cl_camera_connected(DaxDev *dev);
/* The camera's family, from its record's class or the serial commands only it uses. */
QOR_API int dax_is_dvc(DaxDev *dev);
QOR_API int dax_is_hamamatsu(DaxDev *dev);
QOR_API int dax_is_atmel(DaxDev *dev);
QOR_API int dax_is_kodak_i(DaxDev *dev);

/* ---------------------------------------------------------------------------------------
 * Bayer colour conversion
 *
 * Turns a Bayer mosaic (rows alternating red/green and green/blue samples) into three bytes a
 * pixel, blue, green, red, interpolating the missing colours bilinearly and mapping each
 * through a per-colour table that holds black level, scale and gamma. The tables and the phase
 * are process-wide and unsynchronised: set parameters before conversions run; conversions may
 * run concurrently, since they only read them.
 *
 * order: negative takes the phase of the last set_bayer_parameters; otherwise bit 0 says input
 * pixel (0, 0) is green and bit 1 that row 0 is a red/green row.
 * ------------------------------------------------------------------------------------- */

/* One table per output colour, bayer_current_base_size entries each (0: none built yet). */
QOR_API extern unsigned char *dax_red_lut;
QOR_API extern unsigned char *dax_green_lut;
QOR_API extern unsigned char *dax_blue_lut;
QOR_API extern int bayer_current_base_size;
/* The phase a negative order uses (1 = red row first, 1 = green pixel first). */
QOR_API extern int bayer_red_first;
QOR_API extern int bayer_green_first;
/* The red, green and blue scales of the last set_bayer_parameters, kept for the application. */
QOR_API extern double bayer_rgb_scale[3];
/* Kept for the application by set_bayer_even_odd_row_scale; conversions do not use them. */
QOR_API extern double bayer_even_row_scale;
QOR_API extern double bayer_odd_row_scale;
/* The scales a conversion uses when it has to build the tables itself (1.0 each). */
QOR_API extern double default_rgb_scale[3];

/* Store the phase and scale[0..2] (red, green, blue), make the tables 2^bits entries (bits 0
 * to 16) and fill entry i, for the sample value v = i * 256 / 2^bits, with
 * min(255, 255 * (scale * max(0, v - black) / 255)^(1 / gamma)); gamma <= 0 counts as 1. */
QOR_API void set_bayer_parameters(int bits, double *scale, int black, int red_first,
                                  int green_first, double gamma);
QOR_API void dax_set_full_bayer_parameters(int bits, double *scale, int black, int red_first,
                                           int green_first, double gamma);
QOR_API void set_bayer_even_odd_row_scale(double even_scale, double odd_scale);
/* Does nothing. */
QOR_API void clear_bayer_parameters(void);
/* The three tables; when none exist, makes three 256-entry tables of zeros for the application
 * to fill, which conversions then use as they are. */
QOR_API void get_bayer_luts(unsigned char **red, unsigned char **green, unsigned char **blue);
/* min(255, 255 * (max(0, value - black) * scale / 255)^(1 / gamma)), truncated. */
QOR_API unsigned char byte_gamma_function(int black, double value, double scale, double gamma);

/* Convert a width x height mosaic of pitch samples a row into dst, 3 * pitch bytes a row.
 * Output pixel (j, k) is centred on input pixel (j + 1, k + 1); the last two rows and the last
 * four columns (for widths that are multiples of 4) are not written. When no tables exist they
 * are built for 8-bit samples (16-bit form: depth bits) with default_rgb_scale. A sample at or
 * past the tables' end takes their last entry. The 16-bit form with depth 8 converts the
 * buffer as bytes. Return 0. */
QOR_API int convert_bayer_image_8_BGR(const unsigned char *src, int width, int height, int pitch,
                                      unsigned char *dst, int order);
QOR_API int convert_bayer_image_16_BGR(const unsigned short *src, int width, int height, int pitch,
                                       unsigned char *dst, int order, int depth);
/* One output row from the rows above, at and below it, each pointing one sample into its row:
 * a red row alternates red and green, a blue row blue and green; _green means its first
 * sample is green. Writes four pixels a step, W - 4 pixels for widths that are multiples of 4,
 * never reading past column width - 1 of a row. */
QOR_API void convert_red_row_8(const unsigned char *above, const unsigned char *row,
                               const unsigned char *below, unsigned char *dst, int width);
QOR_API void convert_red_row_8_green(const unsigned char *above, const unsigned char *row,
                                     const unsigned char *below, unsigned char *dst, int width);
QOR_API void convert_blue_row_8(const unsigned char *above, const unsigned char *row,
                                const unsigned char *below, unsigned char *dst, int width);
QOR_API void convert_blue_row_8_green(const unsigned char *above, const unsigned char *row,
                                      const unsigned char *below, unsigned char *dst, int width);
QOR_API void convert_red_row_16(const unsigned short *above, const unsigned short *row,
                                const unsigned short *below, unsigned char *dst, int width);
QOR_API void convert_red_row_16_green(const unsigned short *above, const unsigned short *row,
                                      const unsigned short *below, unsigned char *dst, int width);
QOR_API void convert_blue_row_16(const unsigned short *above, const unsigned short *row,
                                 const unsigned short *below, unsigned char *dst, int width);
QOR_API void convert_blue_row_16_green(const unsigned short *above, const unsigned short *row,
                                       const unsigned short *below, unsigned char *dst, int width);

/* ---------------------------------------------------------------------------------------
 * Post-processing and deinterleaving
 *
 * Multi-tap cameras deliver a line, or a frame, in the order their taps read it out; others
 * pack 10- or 12-bit pixels into bytes, send one-bit pixels, two fields one after the other or
 * a Bayer mosaic. The record's swinterlace names the method that turns such a raw image into
 * a raster image of width x height pixels. The handle keeps the chosen routine with its
 * parameters (pInterleaver) and acquisition runs it on each image, into an output buffer of
 * its own. No locking: a handle is post-processed by the thread that waits for its images.
 *
 * Every routine is exported so that applications can run it on buffers of their own; a
 * routine trusts its buffers: the source holds the method's raw size (dax_get_dmasize) and the
 * destination width x height output pixels. Routines write nothing for widths or heights of 0
 * or less.
 * ------------------------------------------------------------------------------------- */

/* Pixel types: one byte, one 16-bit word, three bytes (colour or packed pairs), wider. */
#define DAX_PIXEL_8 2
#define DAX_PIXEL_16 4
#define DAX_PIXEL_24 12
#define DAX_PIXEL_WIDE 14

typedef struct _DaxPostProc DaxPostProc;

/* A routine: raw image in, raster image of width x height out. A few routines overwrite their
 * source (the Bayer forms that deinterleave in place), so the source is not const. */
typedef int (*DaxPostProcFunc)(void *src, int width, int height, void *dst, DaxPostProc *rec);
typedef int (*DaxPostProcSetupHook)(DaxDev *dev, DaxPostProc *rec);
typedef int (*DaxPostProcInplaceQuery)(DaxDev *dev);

/* The routine for a method and the parameters it reads, a snapshot of the record taken at
 * setup; also the element type of the built-in method table. */
struct _DaxPostProc {
    int func_type; /* method code; 0 only in the table's terminator */
    int src_type;  /* pixel type of the raw image, from extdepth */
    int dst_type;  /* pixel type of the output, from depth */
    DaxPostProcFunc process;
    DaxPostProcSetupHook setup_hook;       /* called once after setup when set */
    DaxPostProcInplaceQuery inplace_query; /* answers dax_process_inplace when set */
    int src_depth;                         /* extdepth in bits */
    int depth;                             /* output depth in bits */
    int order;        /* Bayer phase: kbs_red_row_first * 2 | kbs_green_pixel_first */
    int image_offset; /* field merge: shift of the first field in pixels */
    int frame_height;
    int interlace; /* field merge: bytes from the raw image's start to the second field */
    int n_intlv_taps;
    DaxInterleaveTap intlv_taps[DAX_MAX_INTLV_TAPS];
};

/* Choose the routine for dd's swinterlace and depths (dd null: the handle's record), or copy
 * rec when given, into a new record the handle owns and installs as pInterleaver, replacing
 * and freeing the one it had. A record named by interlace_module gets a record without a
 * routine. Without a handle the caller owns the new record (free it with dax_free). Null, and
 * the handle left without a record, when no method applies. */
QOR_API DaxPostProc *dax_setup_postproc(DaxDev *dev, Dependent *dd, const DaxPostProc *rec);
/* Copy dd's parameters (dd null: the handle's record) into rec (null: the handle's). 0, or -1
 * with no record to read or to fill. */
QOR_API int dax_update_postproc(DaxDev *dev, Dependent *dd, DaxPostProc *rec);
/* Fill rec from explicit values, for callers without a configuration record; n_taps (at most
 * 8 are kept) descriptors are copied from taps when both are given. 0, or -1 for a null rec. */
QOR_API int dax_set_postproc(DaxPostProc *rec, int depth, int extdepth, int frame_height,
                             int interlace, int image_offset, int order, int n_taps,
                             const DaxInterleaveTap *taps);
/* The built-in table's first row for the method and the pixel types of both depths, or null. */
QOR_API const DaxPostProc *dax_lookup_postproc(int method, int src_depth, int dst_depth);
/* Up to 8 bits: DAX_PIXEL_8, 9 to 16: DAX_PIXEL_16, 17 to 24: DAX_PIXEL_24, else
 * DAX_PIXEL_WIDE (0 and negative depths give DAX_PIXEL_8). */
QOR_API int dax_pixel_type_from_depth(int depth);
/* Run the handle's routine (set up on first use when the record names a method) on one image
 * of dd's width and frame_height (height when 0). Without a handle the table's routine runs
 * with dd's parameters. 0 when no method applies (buffers untouched); -1 for a record without
 * a routine, null buffers or no record at all; else the routine's result. */
QOR_API int dax_deinterlace(DaxDev *dev, Dependent *dd, void *src, void *dst);
/* Run rec's routine on one image; -1 when there is none or a buffer is null. */
QOR_API int deIntlv_buffers(DaxPostProc *rec, void *src, void *dst, int width, int height);
/* 1 when the raw image is the image handed out (no method), 0 when a method writes into a
 * buffer of its own. */
QOR_API int dax_process_inplace(DaxDev *dev);
/* The image to hand out for ring buffer index: raw itself when processing is in place, else
 * the index-th output buffer (null when there is none). */
QOR_API unsigned char *dax_get_interleave_data(DaxDev *dev, unsigned char *raw, int index);
/* Store method as swinterlace in the handle's record and set post-processing up for it. */
QOR_API DaxPostProc *dax_set_interlace(DaxDev *dev, int method);
/* With a method set, size the scratch buffer (tmpbuf) to the larger of the DMA size and the
 * image size; a failed allocation leaves none (tmpbufsize 0). */
QOR_API void dax_alloc_tmpbuf(DaxDev *dev);
/* Loadable post-processing modules are not supported: both do nothing and return 0. */
QOR_API int dax_load_postproc_module(void);
QOR_API int dax_unload_postproc_module(void);

/* The routines of the built-in table, in the table's shape; each returns 0 unless said. */
QOR_API int pp_deIntlv_ES10_8(void *src, int width, int height, void *dst, DaxPostProc *rec);
QOR_API int pp_deIntlv_ES10_8_BGGR(void *src, int width, int height, void *dst,
                                   DaxPostProc *rec); /* -1: no scratch image */
QOR_API int pp_ES10deIntlv_16(void *src, int width, int height, void *dst, DaxPostProc *rec);
QOR_API int pp_ES10deIntlv_16_odd(void *src, int width, int height, void *dst, DaxPostProc *rec);
QOR_API int pp_ES10deIntlv_16_hilo(void *src, int width, int height, void *dst, DaxPostProc *rec);
QOR_API int pp_merge_fields(void *src, int width, int height, void *dst, DaxPostProc *rec);
QOR_API int pp_convert_bayer_image_16_BGR(void *src, int width, int height, void *dst,
                                          DaxPostProc *rec);
QOR_API int pp_convert_bayer_image_8_BGR(void *src, int width, int height, void *dst,
                                         DaxPostProc *rec);
QOR_API int pp_deIntlv_dalsa_4ch_8(void *src, int width, int height, void *dst, DaxPostProc *rec);
QOR_API int pp_deIntlv_dalsa_ls_4ch_8(void *src, int width, int height, void *dst,
                                      DaxPostProc *rec);
QOR_API int pp_deIntlv_inv_rt_8(void *src, int width, int height, void *dst, DaxPostProc *rec);
QOR_API int pp_deIntlv_inv_rt_16(void *src, int width, int height, void *dst, DaxPostProc *rec);
QOR_API int pp_deIntlv_inv_rt_8_BGR(void *src, int width, int height, void *dst, DaxPostProc *rec);
QOR_API int pp_deIntlv_inv_rt_16_BGR(void *src, int width, int height, void *dst, DaxPostProc *rec);
QOR_API int pp_deIntlv_2ch_even_rt_8(void *src, int width, int height, void *dst, DaxPostProc *rec);
QOR_API int pp_deIntlv_2ch_even_rt_16(void *src, int width, int height, void *dst,
                                      DaxPostProc *rec);
QOR_API int pp_deIntlv_piranha_8(void *src, int width, int height, void *dst, DaxPostProc *rec);
QOR_API int pp_deIntlv_specinst_4ch_16(void *src, int width, int height, void *dst,
                                       DaxPostProc *rec);
QOR_API int pp_deIntlv_quad_16(void *src, int width, int height, void *dst, DaxPostProc *rec);
QOR_API int pp_deIntlv_4ch_ill_8(void *src, int width, int height, void *dst, DaxPostProc *rec);
QOR_API int pp_deIntlv_4ch_ill_16(void *src, int width, int height, void *dst, DaxPostProc *rec);
QOR_API int pp_deIntlv_2ch_inv_rt_24_12(void *src, int width, int height, void *dst,
                                        DaxPostProc *rec);
QOR_API int pp_deIntlv_2ch_24_12(void *src, int width, int height, void *dst, DaxPostProc *rec);
QOR_API int pp_deIntlv_1_8_msb7(void *src, int width, int height, void *dst, DaxPostProc *rec);
QOR_API int pp_deIntlv_1_8_msb0(void *src, int width, int height, void *dst, DaxPostProc *rec);
QOR_API int pp_bgr_2_rgb(void *src, int width, int height, void *dst, DaxPostProc *rec);
QOR_API int pp_deintlv_line_taps_8x4(void *src, int width, int height, void *dst, DaxPostProc *rec);
QOR_API int pp_deintlv_line_taps_8x4_inv_rt(void *src, int width, int height, void *dst,
                                            DaxPostProc *rec);
QOR_API int pp_deintlv_hilo_line16(void *src, int width, int height, void *dst, DaxPostProc *rec);
QOR_API int pp_deintlv_topmid_line16(void *src, int width, int height, void *dst, DaxPostProc *rec);
QOR_API int pp_deintlv_midtop_line16(void *src, int width, int height, void *dst, DaxPostProc *rec);
QOR_API int pp_deintlv_midtop_line8(void *src, int width, int height, void *dst, DaxPostProc *rec);
QOR_API int pp_deintlv_line_topbottom16(void *src, int width, int height, void *dst,
                                        DaxPostProc *rec);
QOR_API int pp_deintlv_line_topbottom8(void *src, int width, int height, void *dst,
                                       DaxPostProc *rec);
QOR_API int pp_deintlv_line_inout16(void *src, int width, int height, void *dst, DaxPostProc *rec);
QOR_API int pp_deintlv_line_inout8(void *src, int width, int height, void *dst, DaxPostProc *rec);
QOR_API int pp_deIntlv_10bit_8tap_packed(void *src, int width, int height, void *dst,
                                         DaxPostProc *rec);
QOR_API int pp_deIntlv_10bit_8tap_to_8bit(void *src, int width, int height, void *dst,
                                          DaxPostProc *rec);

/* The routines underneath, on plain buffers. Samples are bytes for _8 and native-order 16-bit
 * words for _16 routines. */

/* Line pairs: each chunk of 2 * width samples alternates between two rows (ES10: rows 2k and
 * 2k+1; _odd: 2k+1 and 2k; _hilo: k and height/2 + k; TopBottom: k and height-1-k). For an
 * odd height one row is left as it was: the last, or the middle for TopBottom. */
QOR_API int deIntlv_ES10_8(const unsigned char *src, int width, int height, unsigned char *dst);
QOR_API int deIntlv_ES10_16(const unsigned short *src, int width, int height, unsigned short *dst);
QOR_API int deIntlv_ES10_16_odd(const unsigned short *src, int width, int height,
                                unsigned short *dst);
QOR_API int deIntlv_ES10_16_hilo(const unsigned short *src, int width, int height,
                                 unsigned short *dst);
QOR_API int deIntlv_TopBottom8(const unsigned char *src, int width, int height, unsigned char *dst);
QOR_API int deIntlv_TopBottom16(const unsigned short *src, int width, int height,
                                unsigned short *dst);
/* Whole lines: TopMid puts even lines at the top and odd lines below them; HiLo fills odd
 * lines from the bottom row upward; MidTop grows from the middle toward top and bottom. */
QOR_API int deIntlv_TopMid_Line16(const unsigned short *src, int width, int height,
                                  unsigned short *dst);
QOR_API int deIntlv_HiLo_Line16(const unsigned short *src, int width, int height,
                                unsigned short *dst);
QOR_API int deIntlv_MidTop_Line8(const unsigned char *src, int width, int height,
                                 unsigned char *dst);
QOR_API int deIntlv_MidTop_Line16(const unsigned short *src, int width, int height,
                                  unsigned short *dst);
/* Two taps in a line: inv_rt reads from both ends inward, 2ch_even_rt from the start and the
 * middle rightward, InOut from the middle outward. An odd width's extra sample, last in the
 * raw line, is the middle column (inv_rt) or the last column (2ch_even_rt, InOut). inv_rt runs
 * in place (src == dst) too; -1 when its scratch line cannot be allocated. */
QOR_API int deIntlv_inv_rt_8(const unsigned char *src, int width, int height, unsigned char *dst);
QOR_API int deIntlv_inv_rt_16(const unsigned short *src, int width, int height,
                              unsigned short *dst);
QOR_API int deIntlv_2ch_even_rt_8(const unsigned char *src, int width, int height,
                                  unsigned char *dst);
QOR_API int deIntlv_2ch_even_rt_16(const unsigned short *src, int width, int height,
                                   unsigned short *dst);
QOR_API int deIntlv_InOut8(const unsigned char *src, int width, int height, unsigned char *dst);
QOR_API int deIntlv_InOut16(const unsigned short *src, int width, int height, unsigned short *dst);
/* Four taps in a line, groups of four bytes: dalsa_ls and piranha (the same) read two pairs
 * from both ends inward; dalsa_4ch four bands of width/4 rightward; line_taps_8x4_inv_rt two
 * quarter bands rightward and two leftward. A width that is not a multiple of 4 leaves
 * width % 4 samples per raw line, which fill the middle columns (dalsa_ls, piranha) or the last
 * columns in order. */
QOR_API int deIntlv_dalsa_ls_4ch_8(const unsigned char *src, int width, int height,
                                   unsigned char *dst);
QOR_API int deIntlv_piranha_8(const unsigned char *src, int width, int height, unsigned char *dst);
QOR_API int deIntlv_dalsa_4ch_8(const unsigned char *src, int width, int height,
                                unsigned char *dst);
QOR_API int deIntlv_line_taps_8x4_inv_rt(const unsigned char *src, int width, int height,
                                         unsigned char *dst);
/* Line taps described by (startx, dx): raw sample j of a line belongs to tap j % n, and is
 * that tap's (j / n)-th pixel, at column startx + (j / n) * dx. n is ntaps when 1 to 4, else 4;
 * pixels that would fall outside the line are dropped. */
QOR_API int deintlv_line_taps_8x4(const unsigned char *src, int width, int height,
                                  unsigned char *dst, int ntaps, const DaxInterleaveTap *taps);
/* Four taps over two rows (top row i, bottom row height-1-i), groups of four samples. Even
 * widths and heights; an odd width's pair of extra samples fills the middle column (top, then
 * bottom) and an odd height's middle row takes the last width samples. */
QOR_API int deIntlv_4ch_ill_8(const unsigned char *src, int width, int height, unsigned char *dst);
QOR_API int deIntlv_4ch_ill_16(const unsigned short *src, int width, int height,
                               unsigned short *dst);
QOR_API int deIntlv_specinst_4ch_16(const unsigned short *src, int width, int height,
                                    unsigned short *dst);
QOR_API int deIntlv_quad_16(const unsigned short *src, int width, int height, unsigned short *dst);
/* 12-bit pixel pairs in three bytes b0 b1 b2: A = b0 + 256 * (b1 >> 4), B = b2 + 256 * (b1 &
 * 15), into 16-bit words; 2ch puts A, B left to right, 2ch_inv_rt B from the left edge and A
 * from the right edge inward. An odd width's last (middle) column is not written. */
QOR_API int deIntlv_2ch_24_12(const unsigned char *src, int width, int height, unsigned short *dst);
QOR_API int deIntlv_2ch_inv_rt_24_12(const unsigned char *src, int width, int height,
                                     unsigned short *dst);
/* Eight 10-bit pixels in ten bytes: the upper eight bits of each, then the low two bits of
 * pixels 0-3 and of 4-7 (pixel k in bits 2k, 2k+1). A line of W pixels takes W + W/4 bytes;
 * its last group holds fewer than eight pixels and one low-bits byte per four of them. The
 * packed form gives 16-bit words, the to_8bit form the upper eight bits. */
QOR_API int deIntlv_10bit_8tap_packed(const unsigned char *src, int width, int height,
                                      unsigned short *dst);
QOR_API int deIntlv_10bit_8tap_to_8bit(const unsigned char *src, int width, int height,
                                       unsigned char *dst);
/* One-bit pixels, eight a byte, most significant (msb7) or least significant (msb0) first,
 * into 255 and 0. A width's last width % 8 columns are not written. */
QOR_API int deIntlv_1_8_msb7(const unsigned char *src, int width, int height, unsigned char *dst);
QOR_API int deIntlv_1_8_msb0(const unsigned char *src, int width, int height, unsigned char *dst);
/* Interleave two fields: rows of the first field (shifted right by offset pixels, 0 to width,
 * the gap filled with zeros) to the even rows, of the second to the odd rows, height rounded
 * down to even. depth is in bits; -1 for an offset outside 0 to width. */
QOR_API int deIntlv_merge_fields(const unsigned char *field1, const unsigned char *field2,
                                 int width, int height, int depth, unsigned char *dst, int offset);
/* The inverted-right deinterleave in place on src, then the Bayer conversion of src into dst.
 * -1 without converting when the scratch line cannot be allocated. */
QOR_API int deIntlv_inv_rt_8_BGR(unsigned char *src, int width, int height, unsigned char *dst,
                                 int order);
QOR_API int deIntlv_inv_rt_16_BGR(unsigned short *src, int width, int height, unsigned char *dst,
                                  int order, int depth);

/* ---------------------------------------------------------------------------------------
 * Image files
 *
 * Writers save an image in one call: they create or truncate the file, write it and close
 * it. Sun raster files are 8-bit grey (with a grey identity colour map) or 24-bit (three bytes
 * a pixel as they stand in memory), rows padded to an even length with a zero; BMP files
 * are 8-bit grey (256-entry grey palette) or 24-bit, rows bottom-up and padded to four bytes.
 * Writers trust their buffers to hold height rows of the stated pitch; they refuse an image
 * with no pixels or a pitch shorter than its width. Each returns 0 when the whole file was
 * written and -1 (reported with the system's reason) when the file cannot be created or a
 * write fails; a file left incomplete by a failed write is removed.
 * ------------------------------------------------------------------------------------- */

/* A rectangle of an image buffer: columns left..right and rows top..bottom (inclusive) of a
 * buffer of rows lines, pitch pixels each, depth bits a pixel (bytes a pixel: (depth + 7) / 8).
 * The one line table that matches the pixel size is set (line i starts i * pitch pixels after
 * data); the others are null. */
typedef struct {
    long left, top;
    long right, bottom;
    long pitch;
    long rows;
    int depth;
    unsigned char *data;
    unsigned char **lines8;
    unsigned short **lines16;
    unsigned char **lines24;
} DvuWin;

/* 8-bit Sun raster from width x height bytes, rows width (dvu_write_image: pitch) apart. */
QOR_API int dvu_write_rasfile(const char *path, const unsigned char *bytes, int width, int height);
QOR_API int dvu_write_image(const char *path, const unsigned char *bytes, int width, int height,
                            int pitch);
/* 8-bit Sun raster from 16-bit samples of bits (1 to 16) significant bits, each scaled to
 * 0..255 (sample * 255 / 2^bits, rounded; bits above the significant ones are ignored).
 * 0, -1 when the file cannot be created or bits is outside 1 to 16, or the system's error
 * number when a write fails. */
QOR_API int dvu_write_rasfile16(const char *path, const unsigned short *words, int width,
                                int height, int bits);
/* 24-bit Sun raster; dvu_write_image24 reads rows 3 * pitch bytes apart. */
QOR_API int dvu_write_image24(const char *path, const unsigned char *pixels, int width, int height,
                              int pitch);
QOR_API int dvu_write_rasfile24(const char *path, const unsigned char *pixels, int width,
                                int height);
/* 8-bit grey and 24-bit BMP files of width x height pixels, rows packed in memory. */
QOR_API int dvu_write_bmp(const char *path, const unsigned char *bytes, int width, int height);
QOR_API int dvu_write_bmp_24(const char *path, const unsigned char *pixels, int width, int height);
/* Exactly size bytes of data; on failure prints the path and the system's reason on standard
 * error and returns -1. */
QOR_API int dvu_write_raw(int size, const void *data, const char *path);
/* 8-bit Sun raster of the window's rectangle. Windows of 9 to 16 bits are stretched to 0..255
 * between their minimum and maximum first (a constant rectangle is written as 0). -1 without
 * creating the file for other depths or a rectangle outside the window's buffer. */
QOR_API int dvu_write_window(const char *path, DvuWin *win);
/* A new window (free it with dvu_free_window) holding an 8-bit Sun raster file: left and top
 * 0, pitch the file's row length (the width rounded up to even). Null, with a message saying
 * why, when the file cannot be read, is not an 8-bit Sun raster or is shorter than its header
 * announces. */
QOR_API DvuWin *dvu_read_window(const char *path);
/* Store value in buf[0..3], most significant byte first; returns value. */
QOR_API uint32_t dvu_long_to_charbuf(uint32_t value, unsigned char *buf);
/* Print text, ": " and the reason for the last failed system call on standard error. */
QOR_API void dvu_perror(const char *text);

/* ---------------------------------------------------------------------------------------
 * Image windows, scaling and lookup tables
 *
 * Utilities for showing and saving images of more than 8 bits. The automatic stretch and the
 * lookup table are process-wide and unsynchronised: two threads must not stretch, equalise or
 * load a table at the same time.
 * ------------------------------------------------------------------------------------- */

/* A window of width x height pixels at (left, top) in a buffer of rows lines of pitch pixels.
 * buf null: the window gets a zeroed buffer of its own, released by dvu_free_window. Null when
 * a size is negative, the depth is outside 1 to 32 or memory runs out. */
QOR_API DvuWin *dvu_init_window(unsigned char *buf, int left, int top, int width, int height,
                                int pitch, int rows, int depth);
/* Move the rectangle, and the buffer when buf is not null; the line table follows. */
QOR_API void dvu_reset_window(DvuWin *win, unsigned char *buf, int left, int top, int width,
                              int height);
/* Release the window, its line table and a buffer it allocated itself (never a caller's
 * buffer). Returns 0. */
QOR_API int dvu_free_window(DvuWin *win);
/* out[i] = in[i] >> (depth - 8), no shift for depths up to 8. Returns 0. */
QOR_API int dvu_word2byte(const unsigned short *in, unsigned char *out, int count, int depth);
/* out[i] = in[i] >> 2: 10-bit samples to bytes. Returns 0. */
QOR_API int ten2one(const unsigned short *in, unsigned char *out, int count);
/* dvu_word2byte on height rows of width samples, input rows in_pitch samples apart and output
 * rows out_pitch bytes apart. Returns 0. */
QOR_API int dvu_word2byte_with_stride(const unsigned short *in, unsigned char *out, int in_pitch,
                                      int out_pitch, int width, int height, int depth);
/* Stretch count samples linearly from the range [minimum, maximum] of the input to
 * [low, high] (samples truncated, stored as bytes). recompute 0 applies the previous call's
 * stretch unchanged. -1 when the input holds a single value (nothing to stretch). */
QOR_API int dvu_wordscale(const unsigned short *in, unsigned char *out, int count, int low,
                          int high, int recompute);
/* The same from a 16-bit window's rectangle into an 8-bit window's rectangle, row for row
 * from each one's upper-left corner. -1 also when either window has the wrong depth or the
 * rectangle does not fit in both buffers. */
QOR_API int dvu_winscale(DvuWin *in, DvuWin *out, int low, int high, int recompute);
/* out[i] = table[in[i]] through the process-wide lookup table of 2^bits entries (bits 1 to
 * 16): bytes for bits up to 8, 16-bit samples above. A sample past the table takes its last
 * entry. Returns 0, or -1 for bits outside 1 to 16. */
QOR_API int dvu_lookup(const void *in, void *out, int count, int bits);
/* Histogram equalisation: build the table from the histogram of the input and apply it.
 * -1 for bits outside 1 to 16, no samples, or no memory for the table. */
QOR_API int dvu_histeq(const void *in, void *out, int count, int bits);
/* Equalisation that gives each level holding at least cutoff samples an equal share of the
 * output range. -1 as dvu_histeq. */
QOR_API int dvu_exp_histeq(const void *in, void *out, int count, int bits, int cutoff);
/* Write the table's 2^bits entries as text, one " value" a line (an identity table when none
 * was made). 0, or -1 when the file cannot be written. */
QOR_API int dvu_save_lookup(const char *path, int bits);
/* Read a table written by dvu_save_lookup: one decimal entry a line, entries missing at the
 * end keep their identity value. A line that is not a single entry of the table's width fails
 * with a message naming the line; the table is changed only by a file read whole. 0 or -1. */
QOR_API int dvu_load_lookup(const char *path, int bits);
/* Release the 16-bit table and the histogram. */
QOR_API void dvu_free_tables(void);

/* ---------------------------------------------------------------------------------------
 * Test patterns and buffer checks
 *
 * Test images for boards without a camera (the dummy device acquires these), quick-look
 * colour from a Bayer mosaic, and checks of counting patterns in received buffers. They work
 * on caller-owned memory; diagnostics go to standard output.
 * ------------------------------------------------------------------------------------- */

/* One test image of width x height samples of depth 8, 9-16 (16-bit words), 24 or 32 bits:
 * grey bands of ever finer segments, mirrored on every other image; 64 x 64 colour squares
 * (environment OLDCOLOR set: colour gradients) whose bright colour moves on each image; a
 * column ramp in byte 0, 1 or 2 in turn. Other depths write nothing. The image phases are
 * process-wide and advance atomically, so threads may generate images at once. */
QOR_API void dax_dmy_data(unsigned char *buf, int width, int height, int depth);
/* Grey bands below buf, nrows rows each and stride samples a row: band k holds 2^k segments of
 * width / 2^k samples whose levels split [lo, hi) ever finer. */
QOR_API void do_data8(unsigned char *buf, int width, int nrows, int stride, int lo, int hi);
QOR_API void do_data16(unsigned short *buf, int width, int nrows, int stride, int lo, int hi);
/* Colour without interpolation from an 8-bit mosaic whose even rows alternate colours A and B
 * and odd rows B and C: every output pixel (three bytes) is (A, B, C) of its 2 x 2 cell. Width
 * 512 halves a 1024 x 2 * height mosaic; other widths give one pixel per sample, the last two
 * rows (and an odd width's last column) left unwritten. Returns 0. */
QOR_API int exp2_image(const unsigned char *in, int width, int height, unsigned char *out);
/* Width 512: each output pixel from four consecutive bytes s0..s3 as (s0, (s1 + s2) / 2, s3);
 * other widths as exp2_image's full-size mode. Returns 0. */
QOR_API int exp2dual_image(const unsigned char *in, int width, int height, unsigned char *out);
/* The number of elements 1 to count - 2 that are not the element before plus one (wrapping).
 * verbose: report the first with a dump around it and wait for a line on standard input. */
QOR_API int chkbuf(const unsigned char *buf, int count, int bufnum, int verbose);
QOR_API int chkbuf_short(const unsigned short *buf, int count, int unused, int verbose);
QOR_API int chkbuf_long(const uint64_t *buf, int count, int unused, int verbose);
/* The bit that toggles most often between neighbours over 257 bytes, 32769 32-bit words or
 * 16385 64-bit words (the lower on a tie, 0 when none does): a counter's lowest bit. */
QOR_API int bitoffset(const unsigned char *buf);
QOR_API int bitoffset32(const uint32_t *buf);
QOR_API int bitoffset64(const uint64_t *buf);
/* Copies of a bit stream moved by shift bits: dst[i] from src[i] and src[i + 1] (n - 1
 * elements; shift 0 to 8 or 0 to 32), or for 64-bit words src[i] >> shift with the bits
 * shifted out of src[i - 1] above (n elements, shift 0 to 63; words with any bit other than
 * the lowest of a nibble set are printed). Other shifts write nothing. */
QOR_API void cp_shift(const unsigned char *src, unsigned char *dst, int shift, int n);
QOR_API void cp_shift32(const uint32_t *src, uint32_t *dst, int shift, int n);
QOR_API void cp_shift64(const uint64_t *src, uint64_t *dst, int shift, int n);
/* The value with its 32-bit halves exchanged; intswap does so in place for nbytes / 8 words. */
QOR_API uint64_t iswap(uint64_t value);
QOR_API void intswap(uint64_t *buf, int nbytes);
/* Print up to 64 32-bit words of a buffer of size bytes from byte offset (moved back to end
 * at the buffer's end, aligned to 4), eight a line after their byte offset. */
QOR_API void dumpblk(const uint32_t *buf, int offset, int size);

/* ---- Camera Link simulator ---------------------------------------------------------------
 * The simulator boards (ids 74 and 155) drive a camera's Camera Link signals from a timing
 * generator: frame-valid, line-valid and read-valid windows within a line of HCNTMAX + 1
 * clocks and a frame of VCNTMAX + 1 lines, a counting pattern or fill bytes, taps, triggers,
 * and a programmable pixel clock. The functions below program it from the channel's record
 * (its cls block and geometry) and keep the record, stored in the driver, in step with what
 * the board generates. One thread programs a simulator at a time. Functions that need the
 * record return -1 (or 0 for queries) on a handle without one.
 * ------------------------------------------------------------------------------------------ */

/* Program the whole generator from the record, start it and set its pixel clock. 0; -1 with
 * a message when the record's geometry cannot be programmed (no width or height, a line or
 * frame longer than the counters hold). */
QOR_API int dax_cls_set_dep(DaxDev *dev);
/* Frame geometry: the line is hgap + width / taps clocks when hgap is non-zero (hgap kept as
 * hblank), else hcntmax; the frame height + vgap lines (vgap kept as vblank), else vcntmax.
 * Starts the generator. Returns the line pitch; -1 with a message for counts the registers
 * cannot hold (0, or more than 65536 clocks, 65536 active lines or 2^24 lines). */
QOR_API int dax_cls_set_size(DaxDev *dev, int taps, int depth, int width, int height, int hgap,
                             int hcntmax, int vgap, int vcntmax);
/* Line timing for width pixels with hgap clocks of blanking; stores the record. 0, or -1. */
QOR_API int dax_cls_set_width(DaxDev *dev, int width, int hgap);
/* Frame of height lines and vgap blank lines; stores the record. 0, or -1. */
QOR_API int dax_cls_set_height(DaxDev *dev, int height, int vgap);
/* Depth, and on Camera Link boards the data path register from cl_data_path; stores the
 * record. 0, or -1. */
QOR_API int dax_cls_set_depth(DaxDev *dev, int depth);
/* Frame-, line- and read-valid windows for a line of width / taps clocks (an end of 0 is the
 * start plus that); sets width. 0, or -1. */
QOR_API int dax_cls_set_line_timing(DaxDev *dev, int width, int taps, int hfvstart, int hfvend,
                                    int hlvstart, int hlvend, int hrvstart, int hrvend);
QOR_API int dax_cls_setup_interleave(DaxDev *dev, int s0, int d0, int s1, int d1, int s2, int d2,
                                     int s3, int d3);
QOR_API int dax_cls_set_readvalid(DaxDev *dev, int start, int end);
QOR_API int dax_cls_set_fill(DaxDev *dev, int a, int b);
QOR_API int dax_cls_set_dvalid(DaxDev *dev, int skip, int mode);
/* The pixel clock in MHz: 20 to 85 is kept in the record; 0 switches the PCI board's clock
 * off. The PCI board loads the synthesizer word closest to 3.5 x mhz (printing the request
 * and what it got when they differ by more than 0.0009 MHz, and a range error outside 19.9 to
 * 85.1); the PCIe board's channel 0 programs its Si570 with the kept clock. */
QOR_API void dax_cls_set_clock(DaxDev *dev, double mhz);
/* The PCIe board's Si570 for freq (below 100: MHz, else Hz) from the record's nominal
 * frequency; qor_si570_set_clock's result. */
QOR_API int dax_cls_set_si570_clock(DaxDev *dev, double freq);
/* Set or clear one bit of a register by read-modify-write; returns the register's value. */
QOR_API int dax_cls_set_cfg_bit(DaxDev *dev, uint32_t reg, int mask, int on);
QOR_API int dax_cls_set_linescan(DaxDev *dev, int on);
QOR_API int dax_cls_set_lvcont(DaxDev *dev, int on);
QOR_API int dax_cls_set_rven(DaxDev *dev, int on);
QOR_API int dax_cls_set_uartloop(DaxDev *dev, int on);
QOR_API int dax_cls_set_smallok(DaxDev *dev, int on);
QOR_API int dax_cls_set_intlven(DaxDev *dev, int on);
QOR_API int dax_cls_set_firstfc(DaxDev *dev, int on);
QOR_API int dax_cls_set_datacnt(DaxDev *dev, int on);
QOR_API int dax_cls_set_led(DaxDev *dev, int on);
QOR_API int dax_cls_set_trigsrc(DaxDev *dev, int on);
QOR_API int dax_cls_set_trigpol(DaxDev *dev, int on);
QOR_API int dax_cls_set_trigframe(DaxDev *dev, int on);
QOR_API int dax_cls_set_trigline(DaxDev *dev, int on);
/* Run (0 to DAX_CFG) or stop (8) the generator. */
QOR_API void dax_cls_sim_start(DaxDev *dev);
QOR_API void dax_cls_sim_stop(DaxDev *dev);
/* Reset the serial channel and enable its receiver and transmitter. */
QOR_API void dax_cls_init_serial(DaxDev *dev);
/* HCNTMAX x VCNTMAX / (pixel_clock x 1000) in milliseconds; 0 without a pixel clock. */
QOR_API double dax_cls_frame_time(DaxDev *dev);
QOR_API int dax_cls_get_vgap(DaxDev *dev);
QOR_API int dax_cls_get_hgap(DaxDev *dev);
/* Print the generator's geometry, or its whole state, to standard output. */
QOR_API void dax_cls_dump_geometry(DaxDev *dev);
QOR_API void dax_cls_dump_state(DaxDev *dev);
/* Nothing to check: returns 0. */
QOR_API int dax_cls_dep_sanity_check(Dependent *dd);
/* Reports that the second-generation simulator needs no set-up. */
QOR_API void setup_cl2_simulator(void);

/* ---- Record and playback -----------------------------------------------------------------
 * Raw image streams: record captures images from a camera channel into a file of images back
 * to back (no header; the image size comes from the channel's configuration), playback sends
 * such a file, looping as asked, into a Camera Link simulator through its output ring. Files
 * are reached through a table of operations an application may replace; the built-in one keeps
 * "<base name>.raw". Both loops print a status line and their throughput on standard output. A
 * context is used by one thread.
 * ------------------------------------------------------------------------------------------ */

#define QOR_RAW_NAME_SIZE 512

typedef struct QorRawIo QorRawIo;
struct QorRawIo {
    /* mode 1 opens for reading (playback), any other for writing (record, truncating what
     * was there). 0 on success. */
    int (*open_stream)(QorRawIo *io, const char *base_name, int mode);
    /* The next image into buffer (*size bytes); index 0 rewinds first. 0, or -1 when fewer
     * bytes came. */
    int (*read_image)(QorRawIo *io, int index, unsigned char *buffer, int *width, int *height,
                      int *depth, int *size);
    int (*write_image)(QorRawIo *io, int index, const unsigned char *image, int width, int height,
                       int depth, int size);
    /* Closes the store and frees the table. */
    void (*close_stream)(QorRawIo *io);
    int64_t (*stream_size)(QorRawIo *io);
    int fd;
    char base_name[QOR_RAW_NAME_SIZE];
    char file_name[QOR_RAW_NAME_SIZE];
};
typedef QorRawIo *(*QorRawIoFactory)(void);

typedef struct QorRecordPlayback {
    DaxDev *dev;
    QorRawIo *io;
    unsigned char in_memory; /* 1: all images in memory (loaded before playback, saved after
                                capture) */
    int loops;               /* playback passes over the file; 0: endless */
    int width, height, depth;
    int count;      /* images: to record (default 100), or in the playback file */
    int image_size; /* lines x bytes per line */
    int dma_size;   /* ring buffer and in-memory slot size */
    int64_t file_size;
    const char *camera_type;
    int started; /* transfers started */
    int nbufs;   /* ring buffers (8) */
    double capture_time, save_time;
    int mode;               /* 1: playback to a simulator; otherwise record */
    unsigned char **images; /* in-memory slots, one block of count x dma_size bytes */
    int index;              /* images captured, or loaded into memory */
    int file_index;         /* images written to or read from the store, or sent */
    int lines;              /* lines per image */
} QorRecordPlayback;

/* Open the channel for record (mode other than 1) or playback to a simulator (mode 1) and
 * fill ctx (cleared first; allocated when null) from its configuration. Null, with the
 * channel closed, when it cannot be opened, is not a simulator for playback, or has no
 * configuration. The I/O table comes from factory, or new_raw_io when null. */
QOR_API QorRecordPlayback *qor_record_playback_open(QorRecordPlayback *ctx, const char *devname,
                                                    int unit, int channel, int mode,
                                                    QorRawIoFactory factory);
/* Prepare recording count images (at least 1) to "<base_name>.raw"; -1 with a message when
 * the store cannot be opened or the in-memory images cannot be held. */
QOR_API int qor_record_init(QorRecordPlayback *ctx, const char *base_name, int in_memory,
                            int count);
/* Capture count images, reporting each new timeout ("Timeout at") and interface overrun
 * ("Overrun at") with the image index, and store them. 0; -1 when no ring could be made. */
QOR_API int qor_record(QorRecordPlayback *ctx);
QOR_API int qor_record_append_image(QorRecordPlayback *ctx, const unsigned char *image);
QOR_API int qor_record_write_image(QorRecordPlayback *ctx, const unsigned char *image);
QOR_API int qor_record_write_images(QorRecordPlayback *ctx);
/* Prepare playing "<base_name>.raw" loops times (0: endless). -1 with a message for a file
 * that is missing, holds no whole image, or cannot be loaded into memory. */
QOR_API int qor_playback_init(QorRecordPlayback *ctx, const char *base_name, int in_memory,
                              int loops);
/* Send the images through the output ring, refilling each buffer the board has sent. Waits
 * are bounded: a channel without a write timeout gets one from the simulator's frame time.
 * 0; -1 when no ring could be made. */
QOR_API int qor_playback(QorRecordPlayback *ctx);
QOR_API int qor_playback_next_image(QorRecordPlayback *ctx, unsigned char *dst);
QOR_API int qor_playback_read_image(QorRecordPlayback *ctx, unsigned char *dst);
QOR_API int qor_playback_read_images(QorRecordPlayback *ctx);
QOR_API void qor_record_playback_print_status(QorRecordPlayback *ctx);
/* Close the channel and the store and free the in-memory images; ctx stays the caller's. */
QOR_API int qor_record_playback_close(QorRecordPlayback *ctx);

/* The built-in file store. */
QOR_API QorRawIo *new_raw_io(void);
QOR_API int qor_raw_io_init(QorRawIo *io, const char *base_name, int mode);
QOR_API int qor_raw_io_read(QorRawIo *io, int index, unsigned char *buffer, int *width, int *height,
                            int *depth, int *size);
QOR_API int qor_raw_io_write(QorRawIo *io, int index, const unsigned char *image, int width,
                             int height, int depth, int size);
QOR_API void qor_raw_io_close(QorRawIo *io);
QOR_API int64_t qor_raw_io_get_size(QorRawIo *io);
/* "<base_name>.raw" into name (QOR_RAW_NAME_SIZE bytes). */
QOR_API void prepare_file_name(const char *base_name, char *name);
/* An existing raw file for reading; a raw file for writing, created (owner read and write) or
 * emptied. A file descriptor, or -1. */
QOR_API int qor_open_raw_input(const char *path);
QOR_API int qor_open_raw_output(const char *path);
QOR_API int64_t qor_raw_file_rewind(int fd);

#ifdef __cplusplus
}
#endif

#endif
