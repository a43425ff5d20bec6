// Printing a configuration record for debugging, one line per field in a fixed order. The
// record may have come back from the driver, so text fields are printed no further than their
// size even when a terminator is missing.

#include <array>

#include "camera/config_internal.h"

namespace {

using namespace dax::config;

// How a field's bytes are read and formatted. Hex and HexByte differ in the width they read, four
// bytes against one, not in the look of the output.
enum class Shown { Text, Decimal, Hex, HexByte, Literal };

// One row of the print table. The offset finds the field inside the record, so a single loop can
// print fields of different types.
struct PrintedField {
    const char *label; // for Literal rows, the whole format of the line
    std::size_t offset;
    Shown shown;
    int size = 0; // of Text and Literal fields
};

// clang-format off
#define TEXT(f) PrintedField{#f, offsetof(Dependent, f), Shown::Text, sizeof(Dependent::f)}
// DEC and HEX rows are read as four bytes at the offset, so they suit 32-bit fields only; a
// narrower field would bring its neighbours' bytes into the number.
#define DEC(f) PrintedField{#f, offsetof(Dependent, f), Shown::Decimal}
#define HEX(f) PrintedField{#f, offsetof(Dependent, f), Shown::Hex}
#define HEXBYTE(f) PrintedField{#f, offsetof(Dependent, f), Shown::HexByte}
// The format must take exactly a length and a text pointer, in that order, since those are the
// arguments print_field passes with it.
#define LITERAL(format, f) \
    PrintedField{format, offsetof(Dependent, f), Shown::Literal, sizeof(Dependent::f)}

// Row order is output order, and the array's length follows from the rows, so a new field needs
// only a row here.
const auto kPrinted = std::to_array<PrintedField>({
    TEXT(cameratype), TEXT(rbtfile), TEXT(cfgname), TEXT(interlace_module),
    DEC(width), DEC(height), DEC(depth), DEC(extdepth), DEC(slop), DEC(image_offset),
    DEC(interlace),
    DEC(swinterlace), DEC(default_shutter_speed), DEC(shutter_speed_frontp), DEC(shutter_speed_min),
    DEC(shutter_speed_max), DEC(shutter_speed), DEC(default_aperture), DEC(aperture_min),
    DEC(aperture_max), DEC(aperture), DEC(default_gain), DEC(gain_frontp), DEC(gain_min),
    DEC(gain_max),
    DEC(default_offset), DEC(offset_frontp), DEC(offset_min), DEC(offset_max), DEC(continuous),
    DEC(inv_shutter), DEC(trig_pulse), DEC(dis_shutter),
    HEX(mode_cntl_norm), DEC(trigdiv), DEC(maxdmasize), HEX(direction),
    DEC(cameratest), DEC(genericsim), DEC(sim_width), DEC(sim_height), DEC(line_delay),
    DEC(frame_delay), DEC(frame_height), DEC(framesync_mode), DEC(fv_once), DEC(enable_dalsa),
    DEC(lock_shutter), DEC(camera_shutter_timing), DEC(camera_continuous), DEC(camera_binning),
    DEC(camera_data_rate), DEC(camera_download), DEC(get_gain), DEC(get_offset), DEC(set_gain),
    DEC(set_offset), DEC(first_open), DEC(last_close), DEC(image_depth), DEC(header_type),
    DEC(interlace_offset),
    // These five lines have always been printed exactly so; tools that scrape the output know it.
    LITERAL("serial_exposure %.*s", serial_exposure), LITERAL("serial_gain '%.*s'", serial_gain),
    LITERAL("serial_offset '%.*s'x'\n", serial_offset),
    LITERAL("serial_prefix %.*s'x\n", serial_prefix),
    LITERAL("serial_term %.*s'x\n", serial_term),
    DEC(timeout_multiplier), HEXBYTE(datapath_reg), HEXBYTE(config_reg), DEC(rgb30), HEX(markras),
    HEX(markrasx), HEX(markrasy), HEX(markbin), DEC(disable_mdout),
});

#undef TEXT
#undef DEC
#undef HEX
#undef HEXBYTE
#undef LITERAL
// clang-format on

int text_length(const char *text, int size) {
    // The count stops at the field's size when no terminator is found, and becomes an int because
    // "%.*s" takes its precision as one.
    return static_cast<int>(strnlen(text, static_cast<size_t>(size)));
}

void print_field(const Dependent &dd, const PrintedField &f) {
    const char *text = reinterpret_cast<const char *>(&dd) + f.offset;
    switch (f.shown) {
    case Shown::Text:
        qor_msg(QOR_MSG_LIB_DEBUG, "%s '%.*s'\n", f.label, text_length(text, f.size), text);
        break;
    case Shown::Decimal:
        qor_msg(QOR_MSG_LIB_DEBUG, "%s %d\n", f.label, load<int32_t>(dd, f.offset));
        break;
    case Shown::Hex:
        // Four digits are a minimum width: 0x1f prints as "001f", and a larger value prints in
        // full.
        qor_msg(QOR_MSG_LIB_DEBUG, "%s %04x\n", f.label, load<uint32_t>(dd, f.offset));
        break;
    case Shown::HexByte:
        // One byte is loaded and then widened for "%x", so 0x0f prints as "000f" with nothing from
        // the fields beside it.
        qor_msg(QOR_MSG_LIB_DEBUG, "%s %04x\n", f.label,
                static_cast<unsigned>(load<uint8_t>(dd, f.offset)));
        break;
    case Shown::Literal:
        // The label itself is the format, and no line end is added here: a Literal row ends its
        // line only if its own text does.
        qor_msg(QOR_MSG_LIB_DEBUG, f.label, text_length(text, f.size), text);
        break;
    }
}

} // namespace

extern "C" int printcfg(const Dependent *dd) {
    // A null record prints nothing but still yields the size, so a caller can ask for the size
    // alone.
    if (!dd) return DAX_DEPENDENT_SIZE;
    qor_msg(QOR_MSG_LIB_DEBUG, "\nDependent Struct -- %d bytes (max %d)\n", DAX_DEPENDENT_SIZE,
            DAX_DEPENDENT_BLOCK_SIZE);
    qor_msg(QOR_MSG_LIB_DEBUG, "-------------------------------------------\n");
    for (const auto &f : kPrinted)
        print_field(*dd, f);
    return DAX_DEPENDENT_SIZE;
}
