/* Symbol export for libdax. The library is built with hidden visibility; only functions
 * declared with QOR_API are part of its interface. */
#ifndef QOR_EXPORT_H
#define QOR_EXPORT_H

#if defined(__GNUC__) || defined(__clang__)
#define QOR_API __attribute__((visibility("default")))
#define QOR_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define QOR_API
#define QOR_PRINTF(fmt, args)
#endif

#endif
