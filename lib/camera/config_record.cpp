// The camera configuration record: its fixed binary layout, its defaults, and the completion of
// the camera description. The driver stores the record byte for byte and every process that
// opens the channel reads it back, so the layout below is an interface: a field that moves
// breaks every record already stored.

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <string>

#include "camera/config_internal.h"

namespace {

// clang-format off
#define PIN(field, offset) static_assert(offsetof(Dependent, field) == (offset), #field)
// Each PIN stops the build with the field's name when its offset differs. A changed field size
// usually shows at the next entry: width at 0 and height at 4 leave width four bytes.
PIN(width, 0); PIN(height, 4); PIN(depth, 8); PIN(imagesize, 12); PIN(extdepth, 16); PIN(slop, 20);
PIN(hwpad, 24); PIN(byteswap, 28); PIN(image_offset, 32); PIN(interlace, 36);
PIN(shutter_speed, 40);
PIN(shutter_speed_frontp, 44); PIN(shutter_speed_min, 48); PIN(shutter_speed_max, 52);
PIN(default_shutter_speed, 56); PIN(aperture, 60); PIN(aperture_min, 64); PIN(aperture_max, 68);
PIN(default_aperture, 72); PIN(gain_frontp, 76); PIN(gain_min, 80); PIN(gain_max, 84);
PIN(default_gain, 88); PIN(offset_frontp, 92); PIN(offset_min, 96); PIN(offset_max, 100);
PIN(continuous, 104); PIN(pclock_speed, 108); PIN(hwinterlace, 112); PIN(inv_shutter, 116);
PIN(trig_pulse, 120); PIN(dis_shutter, 124); PIN(mode_cntl_norm, 128); PIN(trigdiv, 132);
PIN(maxdmasize, 136); PIN(direction, 140); PIN(cameratest, 144); PIN(genericsim, 148);
PIN(sim_width, 152); PIN(sim_height, 156); PIN(line_delay, 160); PIN(frame_delay, 164);
PIN(frame_height, 168); PIN(fv_once, 172); PIN(enable_dalsa, 176); PIN(lock_shutter, 180);
PIN(camera_shutter_timing, 184); PIN(camera_continuous, 188); PIN(camera_binning, 192);
PIN(camera_data_rate, 196); PIN(camera_download, 200); PIN(get_gain, 204); PIN(get_offset, 208);
PIN(set_gain, 212); PIN(set_offset, 216); PIN(default_offset, 220); PIN(first_open, 224);
PIN(last_close, 228); PIN(pingpong_varsize, 232); PIN(image_depth, 236); PIN(header_type, 240);
PIN(interlace_offset, 244); PIN(get_aperture, 248); PIN(set_aperture, 252);
PIN(timeout_multiplier, 256); PIN(rgb30, 260); PIN(sim_speed, 264); PIN(swinterlace, 268);
PIN(started, 272); PIN(foi_unit, 276); PIN(disable_mdout, 280); PIN(fixedlen, 284);
PIN(framesync_mode, 288); PIN(camera_shutter_speed, 292); PIN(dual_channel, 296); PIN(gain, 300);
PIN(level, 304); PIN(gendata, 308); PIN(skip, 312); PIN(shortswap, 316); PIN(markras, 320);
PIN(markbin, 324); PIN(rascnt, 328); PIN(markrasx, 332); PIN(markrasy, 336); PIN(xilinx_rev, 340);
PIN(xilinx_opts, 344); PIN(util2, 348); PIN(shift, 352); PIN(mask, 356); PIN(linerate, 360);
PIN(header_size, 364); PIN(photo_trig, 368); PIN(fieldid_trig, 372); PIN(acquire_mult, 376);
// Eight bytes are reserved for last_raw (392 to 400) and eight for last_image (400 to 408). Both
// offsets divide by eight, so even an eight-byte type needs no padding in front.
PIN(timeout, 380); PIN(sim_enable, 384); PIN(startup_delay, 388); PIN(last_raw, 392);
// From 408 the fields are byte-sized or byte arrays, which need no alignment; that is why
// cameratype can start at 474, not a multiple of four.
PIN(last_image, 400); PIN(datapath_reg, 408); PIN(config_reg, 409); PIN(xilinx_flag, 410);
PIN(xilinx_value, 442); PIN(cameratype, 474); PIN(rbtfile, 602); PIN(cfgname, 858);
PIN(foi_remote_rbtfile, 1114); PIN(interlace_module, 1370); PIN(serial_init, 1626);
PIN(foi_init, 1882); PIN(xilinx_init, 2138); PIN(serial_exposure, 2394); PIN(serial_gain, 2426);
PIN(serial_offset, 2458); PIN(serial_prefix, 2490); PIN(serial_binning, 2522); PIN(RESERVED1, 2554);
PIN(RESERVED2, 2586); PIN(camera_model, 2618); PIN(camera_info, 2650); PIN(serial_response, 2714);
// Four-byte integers resume at 3068. The 258 bytes from idstr to there include any padding needed
// to reach a multiple of four.
PIN(RESERVED4, 2746); PIN(serial_term, 2778); PIN(idstr, 2810); PIN(serial_timeout, 3068);
PIN(serial_respcnt, 3072); PIN(serial_format, 3076); PIN(strobe_count, 3080);
PIN(strobe_interval, 3084); PIN(strobe_enabled, 3088); PIN(sel_mc4, 3092); PIN(mc4, 3096);
PIN(serial_baud, 3100); PIN(user_timeout, 3104); PIN(user_timeout_set, 3108); PIN(cam_width, 3112);
PIN(cam_height, 3116); PIN(hskip, 3120); PIN(hactv, 3124); PIN(vskip, 3128); PIN(vactv, 3132);
PIN(RESERVEDUINT1, 3136); PIN(RESERVEDUINT2, 3140); PIN(RESERVEDUINT3, 3144);
PIN(cnt_continuous, 3148); PIN(sim_ctl, 3152); PIN(started_continuous, 3156);
PIN(kbs_red_row_first, 3160); PIN(kbs_green_pixel_first, 3164); PIN(cls, 3168);
PIN(camera_download_file, 3216); PIN(camera_command_file, 3280); PIN(camera_class, 3344);
PIN(double_rate, 3408); PIN(force_single, 3412); PIN(serial_trigger, 3416);
PIN(variable_size, 3448);
PIN(header_offset, 3452); PIN(header_dma, 3456); PIN(header_position, 3460);
PIN(pause_for_serial, 3464); PIN(roi_enabled, 3468); PIN(binx, 3472); PIN(biny, 3476);
PIN(serial_mode, 3480); PIN(inv_ptrig, 3484); PIN(inv_fvalid, 3488); PIN(cl_cfg, 3492);
PIN(cl_data_path, 3496); PIN(htaps, 3500); PIN(vtaps, 3504); PIN(pulnix, 3508); PIN(dbl_trig, 3512);
PIN(cameralink, 3516); PIN(start_delay, 3520); PIN(serial_waitc, 3524); PIN(frame_period, 3528);
PIN(frame_timing, 3532); PIN(register_wrap, 3536); PIN(serial_binit, 3544); PIN(fval_done, 3552);
PIN(cl_hmax, 3556); PIN(serial_init_delay, 3560); PIN(mode16, 3564); PIN(n_intlv_taps, 3568);
PIN(cl_channels, 3572); PIN(intlv_taps, 3576); PIN(flushdma, 3800); PIN(startdma, 3804);
PIN(enddma, 3808); PIN(cl_cfg2, 3812); PIN(irig_raw, 3816); PIN(irig_offset, 3817);
PIN(irig_slave, 3818);
#undef PIN
// The offsets cannot see a field added after irig_slave or a change in the tail padding; the total
// size can.
static_assert(sizeof(Dependent) == DAX_DEPENDENT_SIZE);
// clang-format on

// clang-format off
#define PIN(field, offset) static_assert(offsetof(ClSimControl, field) == (offset), #field)
PIN(flags, 0); PIN(Exsyncdly, 4); PIN(FillA, 5); PIN(FillB, 6); PIN(taps, 7); PIN(hblank, 8);
PIN(Hcntmax, 10); PIN(dummy, 12); PIN(vblank, 16); PIN(Vcntmax, 20); PIN(Hfvstart, 24);
PIN(Hfvend, 26);
PIN(Hlvstart, 28); PIN(Hlvend, 30); PIN(Hrvstart, 32); PIN(Hrvend, 34); PIN(pixel_clock, 36);
PIN(si570_nominal, 40);
#undef PIN
// 48 bytes is also the room the record has for cls, from 3168 to camera_download_file at 3216.
static_assert(sizeof(ClSimControl) == 48);
// clang-format on
static_assert(sizeof(ClSimFlags) == 4);
// The tap table runs from 3576 to flushdma at 3800, which is 224 bytes or exactly 8 taps of 28.
static_assert(sizeof(DaxInterleaveTap) == 28);
// The marker is pinned in its unsigned form too, because serial_waitc is unsigned and stores it as
// 0xFF676981.
static_assert(DAX_UNSET == -9999999 && static_cast<uint32_t>(DAX_UNSET) == 0xFF676981u);

// There is no length check: the text and its terminator must fit the field. Both callers pass a
// single carriage return, two bytes in all.
void set_text(char *field, const char *text) { std::strcpy(field, text); }

// A text field's content: the record may come from the driver, so do not trust a terminator.
template <std::size_t N> std::string text_of(const char (&field)[N]) {
    // The last byte never counts as text, so a 128-byte field without a terminator yields 127
    // characters.
    return std::string(field, strnlen(field, N - 1));
}

} // namespace

extern "C" {

void clear_dependent(Dependent *dd) {
    // Clears the record proper, not DAX_DEPENDENT_BLOCK_SIZE, the size dax_alloc_dependent
    // allocates.
    if (dd) std::memset(static_cast<void *>(dd), 0, DAX_DEPENDENT_SIZE);
}

// Overwrites the whole record, so it has to run before any configured value is stored.
void dax_dep_set_default(Dependent *dd) {
    if (!dd) return;
    // Clearing comes first: it makes zero the default of every field not named below, and done
    // later it would wipe the markers.
    clear_dependent(dd);
    for (int32_t *field :
         {&dd->shutter_speed, &dd->default_shutter_speed, &dd->default_gain, &dd->default_offset,
          &dd->default_aperture, &dd->byteswap, &dd->xilinx_rev, &dd->timeout, &dd->user_timeout,
          &dd->mode_cntl_norm, &dd->shift, &dd->mode16, &dd->htaps, &dd->vtaps, &dd->frame_period,
          &dd->frame_timing, &dd->strobe_enabled})
        *field = DAX_UNSET;
    // Set apart from the loop, whose pointers are to int32_t; this field is unsigned.
    dd->serial_waitc = static_cast<uint32_t>(DAX_UNSET);
    dd->binx = dd->biny = 1;
    dd->serial_timeout = 1000;
    dd->serial_baud = 9600;
    dd->mask = 0xffff;
    // A non-empty response means the camera is expected to answer, so by default wait_for_reply
    // reads the reply; an empty one turns that reading off.
    set_text(dd->serial_response, "\r");
    set_text(dd->serial_term, "\r");
    dd->kbs_red_row_first = 1;
    dd->irig_offset = 2;
    // Only the flags become 0xff; xilinx_value, right behind them, keeps its zeros.
    std::memset(dd->xilinx_flag, 0xff, sizeof dd->xilinx_flag);
}

// The record comes back zeroed, without the DAX_UNSET markers, until dax_dep_set_default runs. The
// result is null when memory runs out; the caller owns it and releases it with free.
Dependent *dax_alloc_dependent(void) {
    return static_cast<Dependent *>(std::calloc(1, DAX_DEPENDENT_BLOCK_SIZE));
}

// A description the file did not give is built from the class, model and further information,
// a blank between the parts that are there; one it did give is prefixed with the class unless
// it already starts with it. The result is cut to the field, as it is only a description.
int resolve_cameratype(Dependent *dd) {
    if (!dd) return 0;
    // text_of returns copies, so writing cameratype below cannot disturb its own source.
    std::string type = text_of(dd->cameratype);
    std::string cls = text_of(dd->camera_class);
    if (type.empty()) {
        type = cls;
        // Class "Cam", no model and information "8 bit" give "Cam 8 bit"; without a class the
        // first part gets no leading blank.
        for (const std::string &part : {text_of(dd->camera_model), text_of(dd->camera_info)})
            if (!part.empty()) type += (type.empty() ? "" : " ") + part;
    } else if (!cls.empty() && type.compare(0, cls.size(), cls) != 0) {
        // The comparison is by plain, case-sensitive prefix: with class "Cam", "Camera 2" stays as
        // it is and "cam 2" becomes "Cam cam 2". A second call therefore adds nothing.
        type = cls + ' ' + type;
    }
    // One byte is kept for the terminator.
    size_t n = std::min(type.size(), sizeof dd->cameratype - 1);
    std::memcpy(dd->cameratype, type.data(), n);
    dd->cameratype[n] = '\0';
    // Returns 0 when description, class, model and information are all empty, the same answer as
    // for a null record.
    return n > 0;
}

} // extern "C"
