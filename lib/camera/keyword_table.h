// The shape of the general keyword catalogue: each row names a keyword, the handler that reads
// its value, where the value goes, and what else the keyword switches on.
#pragma once

#include <cstddef>

#include "libdax.h"

namespace dax::config {

// One line being offered to the catalogue.
struct LineContext {
    const char *line;
    Dependent &dd;
    DaxInitInfo &ei;
    const char *path;
};

struct GeneralKeyword;
using KeywordHandler = int (*)(const LineContext &, const GeneralKeyword &);
using FollowUp = void (*)(Dependent &, DaxInitInfo &);

enum class Owner { Record, InitInfo };

struct GeneralKeyword {
    const char *name;
    KeywordHandler handle;
    std::size_t offset = 0; // of the field in its owner
    int size = 0;           // destination size of text values
    Owner owner = Owner::Record;
    FollowUp then = nullptr; // run after the value was stored
};

// Keywords that write the serial initialisation text of the companion record.
int serial_init_append(const LineContext &ctx, const GeneralKeyword &kw);
int serial_binary_append(const LineContext &ctx, const GeneralKeyword &kw);
int serial_init_replace(const LineContext &ctx, const GeneralKeyword &kw);
// The tap list of a line-interleaved camera.
int line_interleave(const LineContext &ctx, const GeneralKeyword &kw);

} // namespace dax::config
