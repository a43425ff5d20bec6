// The general keywords of camera configuration files: one table row per keyword naming its
// handler, its field and any follow-up. Keywords are case-sensitive and no two share a name, so
// the first row whose handler recognises the line is the only one that could.

#include <array>

#include "camera/config_internal.h"
#include "camera/keyword_table.h"

using namespace dax::config;

namespace {

// A row's offset counts from the start of its owner, so the owner and the struct named in offsetof
// must agree, or the value lands in an unrelated field.
unsigned char *owner_base(const LineContext &ctx, const GeneralKeyword &kw) {
    if (kw.owner == Owner::InitInfo) return reinterpret_cast<unsigned char *>(&ctx.ei);
    return reinterpret_cast<unsigned char *>(&ctx.dd);
}

// Runs a typed value handler on a copy of the field and stores the copy back on success.
template <class T, int (*Check)(const char *, const char *, T *, const char *)>
int typed_field(const LineContext &ctx, const GeneralKeyword &kw) {
    // The row holds only a byte offset, so the compiler can't check that T is the field's real
    // type. Copying with memcpy avoids reading the field through a mismatched pointer. The copy
    // starts with the present value, and any result other than 1 leaves the field as it was.
    unsigned char *base = owner_base(ctx, kw);
    T value;
    std::memcpy(&value, base + kw.offset, sizeof value);
    int r = Check(ctx.line, kw.name, &value, ctx.path);
    if (r == 1) std::memcpy(base + kw.offset, &value, sizeof value);
    return r;
}

// Choose the handler by the width of the field as well as the notation of the value. The first two
// store four bytes and the last stores one, so int_field on a one-byte field would overwrite the
// three bytes after it.
constexpr auto int_field = typed_field<int32_t, check_int_method>;
constexpr auto hex_field = typed_field<uint32_t, check_hex_method>;
constexpr auto byte_field = typed_field<uint8_t, check_byte_method>;

// Text goes straight into the record, bounded by the row's size, with no copy in between. The
// row's owner isn't consulted, so a text row can only name a field of Dependent; one marked
// InitInfo would still write into the record.
int path_field(const LineContext &ctx, const GeneralKeyword &kw) {
    return check_path_method(ctx.line, kw.name, text_field(ctx.dd, kw.offset), kw.size, ctx.path);
}

// As with path_field, the destination size comes from the row. Declare such rows with RECORD_TEXT,
// since the default size of 0 would describe no room at all.
int str_field(const LineContext &ctx, const GeneralKeyword &kw) {
    return check_str_method(ctx.line, kw.name, text_field(ctx.dd, kw.offset), kw.size, ctx.path);
}

// The checker differs from the one for plain strings, but the destination is found the same way.
// Of the serial and init rows, xilinx_init uses this because its list has a field in the record;
// the serial_init family has handlers that take no offset from the row.
int serial_list_field(const LineContext &ctx, const GeneralKeyword &kw) {
    return check_serial_init_method(ctx.line, kw.name, text_field(ctx.dd, kw.offset), kw.size,
                                    ctx.path);
}

// The value must be a number but only the keyword's presence matters.
int int_ignored(const LineContext &ctx, const GeneralKeyword &kw) {
    // The parsed number is dropped, but the check's result is passed on because check_other_param
    // runs the follow-up only on 1. For slaved_trig, that follow-up is the row's whole effect.
    int32_t unused = 0;
    return check_int_method(ctx.line, kw.name, &unused, ctx.path);
}

// Follow-ups run after the value is stored and write the record directly. A later "cameralink"
// line in the same file can therefore still change this flag.
void mark_cameralink(Dependent &dd, DaxInitInfo &) { dd.cameralink = 1; }
// The interlace method and line_interleave set this same field, so whichever line is processed
// last decides the value.
void select_module_interlace(Dependent &dd, DaxInitInfo &) { dd.swinterlace = 64; }
void enable_slaved_triggers(Dependent &dd, DaxInitInfo &) { dd.photo_trig = dd.fieldid_trig = 1; }
// This and the next follow-up must keep the numbers that the method tokens BASLER_FRAMING (4) and
// DUNCAN_FRAMING (5) stand for, since method_serial_format stores into the same field.
void select_basler_framing(Dependent &dd, DaxInitInfo &) { dd.serial_format = 4; }
void select_duncan_framing(Dependent &dd, DaxInitInfo &) { dd.serial_format = 5; }

// clang-format off
#define RECORD_INT(field) GeneralKeyword{#field, int_field, offsetof(Dependent, field)}
// For keywords spelled differently from their field. Trailing arguments continue the row in member
// order: size, owner, follow-up. A row with a follow-up must therefore spell out 0 and
// Owner::Record first, and a row without one takes the defaults.
#define RECORD_AS(name, handler, field, ...) \
    GeneralKeyword{name, handler, offsetof(Dependent, field), __VA_ARGS__}
// The size is taken from the field's declaration, so resizing the array in Dependent also moves
// the limit given to the handler. The field must be an array: for a pointer, sizeof would give the
// pointer's own size.
#define RECORD_TEXT(name, handler, field) \
    GeneralKeyword{name, handler, offsetof(Dependent, field), sizeof(Dependent::field)}
// Size and owner are already filled in here, so the one extra argument is the follow-up itself,
// unlike in RECORD_AS.
#define INIT_AS(name, handler, field, ...) \
    GeneralKeyword{name, handler, offsetof(DaxInitInfo, field), 0, Owner::InitInfo, __VA_ARGS__}

// RECORD_INT takes the keyword from the field's name, so renaming such a field in Dependent also
// renames the keyword that camera files must use. Several keywords may share a field, as fval_once
// and fv_once do; the later line in the file then wins. Row order doesn't affect matching, because
// a label must be followed at once by its colon: "shutter_speed_min: 5" doesn't match
// shutter_speed.
const auto kGeneralKeywords = std::to_array<GeneralKeyword>({
    RECORD_INT(width), RECORD_INT(height), RECORD_INT(cam_width), RECORD_INT(cam_height),
    RECORD_INT(depth), RECORD_INT(extdepth), RECORD_INT(slop), RECORD_INT(hwpad), RECORD_INT(rgb30),
    RECORD_INT(byteswap), RECORD_INT(shortswap), RECORD_INT(skip), RECORD_INT(gendata),
    RECORD_INT(fixedlen), RECORD_INT(interlace), RECORD_INT(cameratest), RECORD_INT(genericsim),
    RECORD_INT(disable_mdout), RECORD_INT(sim_width), RECORD_INT(sim_height), RECORD_INT(sim_ctl),
    RECORD_INT(line_delay), RECORD_INT(frame_delay), RECORD_INT(frame_height), RECORD_INT(fv_once),
    RECORD_INT(fval_done), RECORD_INT(pingpong_varsize), RECORD_INT(continuous),
    RECORD_INT(cnt_continuous), RECORD_INT(shutter_speed_frontp), RECORD_INT(shutter_speed),
    RECORD_INT(shutter_speed_min), RECORD_INT(shutter_speed_max), RECORD_INT(aperture_min),
    RECORD_INT(aperture_max), RECORD_INT(default_shutter_speed), RECORD_INT(default_aperture),
    RECORD_INT(gain_min), RECORD_INT(gain_max), RECORD_INT(default_gain), RECORD_INT(gain_frontp),
    RECORD_INT(offset_min), RECORD_INT(offset_max), RECORD_INT(offset_frontp),
    RECORD_INT(default_offset), RECORD_INT(serial_baud), RECORD_INT(image_offset),
    RECORD_INT(markras),
    RECORD_INT(markbin), RECORD_INT(xilinx_rev), RECORD_INT(timeout_multiplier),
    RECORD_INT(user_timeout), RECORD_INT(timeout), RECORD_INT(linerate), RECORD_INT(header_size),
    RECORD_INT(photo_trig), RECORD_INT(fieldid_trig), RECORD_INT(acquire_mult),
    RECORD_INT(sim_enable),
    RECORD_INT(startup_delay), RECORD_INT(serial_timeout), RECORD_INT(strobe_count),
    RECORD_INT(strobe_interval), RECORD_INT(mc4), RECORD_INT(sel_mc4), RECORD_INT(dbl_trig),
    RECORD_INT(pulnix), RECORD_INT(hskip), RECORD_INT(hactv), RECORD_INT(vskip), RECORD_INT(vactv),
    RECORD_INT(cameralink), RECORD_INT(start_delay), RECORD_INT(pclock_speed),
    RECORD_INT(frame_period),
    RECORD_INT(kbs_red_row_first), RECORD_INT(kbs_green_pixel_first), RECORD_INT(force_single),
    RECORD_INT(pause_for_serial), RECORD_INT(variable_size), RECORD_INT(header_dma),
    RECORD_INT(header_offset), RECORD_INT(htaps), RECORD_INT(vtaps), RECORD_INT(mode16),

    RECORD_AS("irris_strip", int_field, hwpad),
    RECORD_AS("skipfrm", int_field, gendata),
    RECORD_AS("simulator_speed", int_field, sim_speed),
    RECORD_AS("fval_once", int_field, fv_once),
    RECORD_AS("fv_done", int_field, fval_done),
    RECORD_AS("exposure_min", int_field, shutter_speed_min),
    RECORD_AS("exposure_max", int_field, shutter_speed_max),
    RECORD_AS("default_exposure", int_field, default_shutter_speed),
    RECORD_AS("DUAL_CHANNEL", int_field, dual_channel),
    RECORD_AS("DOUBLE_RATE", int_field, double_rate),
    RECORD_AS("ENABLE_DALSA", int_field, enable_dalsa),
    RECORD_AS("INV_SHUTTER", int_field, inv_shutter),
    RECORD_AS("INV_PTRIG", int_field, inv_ptrig),
    RECORD_AS("INV_LVALID", int_field, inv_ptrig),
    RECORD_AS("INV_FVALID", int_field, inv_fvalid),
    RECORD_AS("TRIG_PULSE", int_field, trig_pulse),
    RECORD_AS("DIS_SHUTTER", int_field, dis_shutter),
    RECORD_AS("markrx", int_field, markrasx),
    RECORD_AS("markry", int_field, markrasy),
    RECORD_AS("expexsync", int_field, mc4),
    GeneralKeyword{"slaved_trig", int_ignored, 0, 0, Owner::Record, enable_slaved_triggers},
    INIT_AS("serial_init_delay", int_field, serial_init_delay),
    RECORD_AS("irig_raw", byte_field, irig_raw),
    RECORD_AS("irig_offset", byte_field, irig_offset),
    RECORD_AS("irig_slave", byte_field, irig_slave),
    RECORD_AS("DIRECTION", hex_field, direction),
    RECORD_AS("MODE_CNTL_NORM", hex_field, mode_cntl_norm),
    RECORD_AS("CL_DATA_PATH_NORM", hex_field, cl_data_path, 0, Owner::Record, mark_cameralink),
    RECORD_AS("CL_CFG_NORM", hex_field, cl_cfg, 0, Owner::Record, mark_cameralink),
    RECORD_AS("CL_CFG2_NORM", hex_field, cl_cfg2, 0, Owner::Record, mark_cameralink),
    RECORD_AS("CL_HMAX_NORM", hex_field, cl_hmax, 0, Owner::Record, mark_cameralink),
    INIT_AS("CL_MGTSPEED_NORM", hex_field, mgtspeed, mark_cameralink),
    RECORD_AS("trigdiv", hex_field, trigdiv),
    RECORD_AS("maxdmasize", hex_field, maxdmasize),
    RECORD_AS("util2", hex_field, util2),
    RECORD_AS("shift", hex_field, shift),
    RECORD_AS("mask", hex_field, mask),
    RECORD_AS("UTIL24", hex_field, shift),
    RECORD_AS("serial_waitc", hex_field, serial_waitc),
    RECORD_AS("serial_waitchar", hex_field, serial_waitc),
    RECORD_TEXT("rbtfile", path_field, rbtfile),
    GeneralKeyword{"interlace_module", path_field, offsetof(Dependent, interlace_module),
                   sizeof(Dependent::interlace_module), Owner::Record, select_module_interlace},
    RECORD_TEXT("camera_download_file", path_field, camera_download_file),
    RECORD_TEXT("camera_command_file", path_field, camera_command_file),
    GeneralKeyword{"serial_init", serial_init_append},
    GeneralKeyword{"serial_binit", serial_binary_append},
    GeneralKeyword{"serial_init_hex", serial_binary_append},
    RECORD_TEXT("xilinx_init", serial_list_field, xilinx_init),
    GeneralKeyword{"serial_init_baslerf", serial_init_replace, 0, 0, Owner::Record,
                   select_basler_framing},
    GeneralKeyword{"serial_init_duncanf", serial_init_replace, 0, 0, Owner::Record,
                   select_duncan_framing},
    RECORD_TEXT("cameratype", str_field, cameratype),
    RECORD_TEXT("camera_class", str_field, camera_class),
    RECORD_TEXT("camera_model", str_field, camera_model),
    RECORD_TEXT("camera_info", str_field, camera_info),
    RECORD_TEXT("serial_gain", str_field, serial_gain),
    RECORD_TEXT("serial_offset", str_field, serial_offset),
    RECORD_TEXT("serial_exposure", str_field, serial_exposure),
    RECORD_TEXT("serial_prefix", str_field, serial_prefix),
    RECORD_TEXT("serial_binning", str_field, serial_binning),
    RECORD_TEXT("serial_term", str_field, serial_term),
    RECORD_TEXT("serial_response", str_field, serial_response),
    RECORD_TEXT("serial_trigger", str_field, serial_trigger),
    GeneralKeyword{"line_interleave", line_interleave, 0, 80},
});

#undef RECORD_INT
#undef RECORD_AS
#undef RECORD_TEXT
#undef INIT_AS
// clang-format on

} // namespace

namespace dax::config {

// Names come back in table order, aliases included. The pointers refer to string literals, so they
// stay valid after the vector is gone.
std::vector<const char *> general_keywords() {
    std::vector<const char *> names;
    for (const auto &kw : kGeneralKeywords)
        names.push_back(kw.name);
    return names;
}

} // namespace dax::config

// Returns 0 when no row knows the keyword or when line or dd is null; otherwise it returns the
// handler's own result, where 1 means the value was accepted. Labels are compared from the first
// character, so leading blanks and blanks before the colon must be stripped beforehand.
extern "C" int check_other_param(const char *line, Dependent *dd, DaxInitInfo *ei,
                                 const char *path) {
    if (!line || !dd) return 0;
    // LineContext holds references, so a caller without init info still needs an object behind ei.
    // Init keywords such as serial_init_delay are then parsed and reported as usual, but their
    // values vanish with this local.
    DaxInitInfo scratch{};
    if (!ei) ei = &scratch;
    LineContext ctx{line, *dd, *ei, path};
    for (const auto &kw : kGeneralKeywords) {
        if (!check_label(line, kw.name)) continue;
        int r = kw.handle(ctx, kw);
        // The follow-up waits for success, so a malformed value doesn't switch on a mode. For
        // "CL_CFG_NORM: 02", hex_field stores 2 in cl_cfg and returns 1, and then mark_cameralink
        // sets cameralink to 1.
        if (r == 1 && kw.then) kw.then(*dd, *ei);
        // The search ends at the matching row even when its handler failed, so the caller sees
        // that failure rather than the 0 of an unknown keyword.
        return r;
    }
    return 0;
}
