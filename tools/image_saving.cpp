// Saving images for dax take: raw bytes, Sun raster or BMP through the library's writers.

#include "image_saving.h"

#include <cctype>
#include <cstdio>
#include <vector>

namespace dax_tool {
namespace {

// Turns a save name and an optional format into a SaveSpec, then uses that spec to name and write
// images. The name is split once into the text before and after the number, so naming an image is
// mere joining and user text never serves as a printf format. The extension table serves both
// directions, from name to format and back. When writing, raw images go out untouched, 24-bit ones
// through the colour writers, and the others as one grey byte per pixel, deeper samples being
// reduced first.
struct Extension {
    const char *text;
    ImageFormat format;
};
constexpr Extension kExtensions[] = {
    {"ras", ImageFormat::Raster}, {"bmp", ImageFormat::Bmp}, {"raw", ImageFormat::Raw}};

// Ignores case, working on its own copy of the text. On failure format is left untouched, which
// callers rely on for their defaults.
bool format_named(std::string text, ImageFormat *format) {
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const Extension &e : kExtensions)
        if (text == e.text) {
            *format = e.format;
            return true;
        }
    return false;
}

const char *extension_of(ImageFormat format) {
    for (const Extension &e : kExtensions)
        if (e.format == format) return e.text;
    return "raw";
}

// Splits a pattern at its one number conversion; "%%" stands for "%" on either side.
bool split_pattern(const std::string &name, SaveSpec *spec, std::string *why) {
    // Literal text goes to before until the conversion is met, then to after. Both are appended
    // to, so the spec must arrive with them empty.
    std::string *side = &spec->before;
    bool seen = false;
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] != '%') {
            *side += name[i];
            continue;
        }
        if (i + 1 < name.size() && name[i + 1] == '%') {
            *side += '%';
            ++i;
            continue;
        }
        size_t j = i + 1;
        int digits = 0;
        // The bound of 100 stops a long run of digits from overflowing: digits never passes 999,
        // and anything above 12 is refused below. "%04d" gives 4, and "%d" gives 0, meaning no
        // padding.
        while (j < name.size() && std::isdigit(static_cast<unsigned char>(name[j])) && digits < 100)
            digits = digits * 10 + (name[j++] - '0');
        if (seen || j >= name.size() || name[j] != 'd' || digits > 12) {
            *why = "a name pattern holds one %d, %0Nd (N up to 12) or %%: '" + name + "'";
            return false;
        }
        seen = true;
        spec->digits = digits;
        side = &spec->after;
        // Moves to the 'd', so the loop continues with the character after it.
        i = j;
    }
    return true;
}

// name.ext -> name_%04d.ext. The extension names the format, or, when the format is given,
// is replaced by the format's, so a file's name never claims another format.
void number_before_extension(const std::string &name, bool format_given, SaveSpec *spec) {
    size_t dot = name.rfind('.');
    size_t slash = name.rfind('/');
    ImageFormat from_name = ImageFormat::Raw;
    // A dot before the last slash belongs to a directory: "run.1/shot" has no extension.
    bool has_extension = dot != std::string::npos && (slash == std::string::npos || dot > slash) &&
                         format_named(name.substr(dot + 1), &from_name);
    if (!format_given && has_extension) spec->format = from_name;
    // "shot.bmp" gives "shot_" and ".bmp", hence shot_0000.bmp. An unknown extension stays part of
    // the name: "shot.v2" becomes "shot.v2_" and ".raw".
    spec->before = (has_extension ? name.substr(0, dot) : name) + "_";
    spec->after = std::string(".") + extension_of(spec->format);
    spec->digits = 4;
}

// A pattern's extension names the format unless one was given; the pattern is used as it is.
void format_from_pattern(bool format_given, SaveSpec *spec) {
    size_t dot = spec->after.rfind('.');
    ImageFormat f;
    // f is read only after format_named has succeeded and set it.
    if (!format_given && dot != std::string::npos && format_named(spec->after.substr(dot + 1), &f))
        spec->format = f;
}

// 9 to 16 bits: one byte per sample, by the stretch or the chosen shift.
std::vector<unsigned char> to_bytes(const SaveSpec &spec, const unsigned short *words, int count,
                                    int depth) {
    std::vector<unsigned char> bytes(static_cast<size_t>(count));
    // The cast keeps the low 8 bits: a 12-bit 0xABC shifted by 4 gives 0xAB, but shifted by 2 it
    // is 0x2AF and wraps to 0xAF.
    if (spec.shift >= 0) {
        for (int i = 0; i < count; ++i)
            bytes[static_cast<size_t>(i)] = static_cast<unsigned char>(words[i] >> spec.shift);
    } else if (dvu_wordscale(words, bytes.data(), count, 0, 255, 1) != 0) {
        // A uniform image has no range to stretch: show it at its level.
        dvu_word2byte(words, bytes.data(), count, depth);
    }
    return bytes;
}

// Every format but Bmp is written as raster here, so Raw must be handled before the call.
bool write_grey(const SaveSpec &spec, const char *path, const unsigned char *bytes, int w, int h) {
    return (spec.format == ImageFormat::Bmp ? dvu_write_bmp(path, bytes, w, h)
                                            : dvu_write_rasfile(path, bytes, w, h)) == 0;
}

bool write_colour(const SaveSpec &spec, const char *path, const unsigned char *bgr, int w, int h) {
    return (spec.format == ImageFormat::Bmp ? dvu_write_bmp_24(path, bgr, w, h)
                                            : dvu_write_rasfile24(path, bgr, w, h)) == 0;
}

} // namespace

bool parse_save_name(const std::string &name, const std::string &format, SaveSpec *spec,
                     std::string *why) {
    bool format_given = !format.empty();
    // Stored first, because the steps below take the extension from spec->format when a format was
    // given.
    if (format_given && !format_named(format, &spec->format)) {
        *why = "unknown image format '" + format + "' (ras, bmp or raw)";
        return false;
    }
    if (name.find('%') == std::string::npos) {
        number_before_extension(name, format_given, spec);
        return true;
    }
    if (!split_pattern(name, spec, why)) return false;
    format_from_pattern(format_given, spec);
    return true;
}

std::string save_path(const SaveSpec &spec, long n) {
    char number[32];
    // The width is a minimum: with 4 digits, 7 prints as "0007" and 12345 in full. At most 12
    // digits of padding or a 64-bit number of 20 characters fit the buffer.
    std::snprintf(number, sizeof number, "%0*ld", spec.digits, n);
    return spec.before + number + spec.after;
}

bool can_save(const SaveSpec &spec, int depth, std::string *why) {
    // Mirrors the branches of save_image, where a depth such as 32 would be taken for 16-bit
    // samples; check here before saving.
    if (spec.format == ImageFormat::Raw || depth <= 16 || depth == 24) return true;
    *why = std::to_string(depth) + "-bit images can only be saved raw";
    return false;
}

bool save_image(const SaveSpec &spec, DaxDev *dev, unsigned char *image, const std::string &path) {
    int w = dax_get_width(dev), h = dax_get_height(dev), depth = dax_get_depth(dev);
    // Comes before the depth tests, since raw output takes images of any depth and needs only
    // their size in bytes.
    if (spec.format == ImageFormat::Raw)
        return dvu_write_raw(dax_get_bytes_per_image(dev), image, path.c_str()) == 0;
    if (depth == 24) return write_colour(spec, path.c_str(), image, w, h);
    if (depth <= 8) return write_grey(spec, path.c_str(), image, w, h);
    // What remains is 9 to 16 bits deep, held as one 16-bit word per pixel.
    std::vector<unsigned char> bytes =
        to_bytes(spec, reinterpret_cast<const unsigned short *>(image), w * h, depth);
    return write_grey(spec, path.c_str(), bytes.data(), w, h);
}

} // namespace dax_tool
