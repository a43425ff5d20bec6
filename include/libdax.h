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
/* 1 for the Camera Link simulator boards (ids 74 and 155), else 0. */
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

#ifdef __cplusplus
}
#endif

#endif
