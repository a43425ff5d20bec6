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

#ifdef __cplusplus
}
#endif

#endif
