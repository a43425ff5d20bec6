// Programming a channel's interface from its camera file, in the order the hardware needs:
// the revision and the register window first (they decide what else may be written), then the
// geometry, the configuration, data-path and utility registers, the serial line, and last the
// camera itself over its serial line. The record is stored in the driver along the way, so a
// later open of the channel finds it even if the camera side fails.

#include <cstdint>

#include "abi/register_map.h"
#include "camera/camera_internal.h"
#include "camera/serial_internal.h"

using dax::serial::record;
using namespace qor::regs;

namespace {

// The record's fields are compared with these codes: the two Dalsa codes and the kAia ones with
// camera_shutter_timing, the kBggr group and kIllunisBggr with swinterlace, and kIrc160 with
// camera_download. kSpecInst is looked for in the exposure method, the shutter speed and the
// download method alike.
constexpr int kAiaMcl = 1, kAiaSer = 3, kDalsaContinuous = 28, kDalsaLineScan = 40;
constexpr int kAiaMcl100us = 52, kAiaTrig = 71, kIrc160 = 2, kSpecInst = 36;
constexpr int kBggr = 9, kBggrDual = 10, kBggrWord = 11, kIllunisBggr = 48;
constexpr uint32_t kFoi = 48;
constexpr uint32_t kActionAlways = 2, kActionOnce = 1;

// Zero is a real setting for many fields, so "not given" has its own marker and must be tested
// with this, not by truth value.
bool is_set(int32_t v) { return v != DAX_UNSET; }
// read_revision stores 0 when the board reports nothing usable; that fails here, and the entry
// point then skips the utility registers.
bool rev_known(const Dependent &dd) { return dd.xilinx_rev >= 1 && dd.xilinx_rev <= 32; }

bool fiber_camera_board(uint32_t id) { return id == 76 || id == 144 || id == 146 || id == 158; }

// A Camera Link simulator board simulating a camera has none attached.
bool running_simulator(const DaxDev *dev, const Dependent &dd) {
    // The board id alone is not enough: with sim_enable at 0 the same board is programmed like a
    // grabber. When true, the entry point skips the geometry, the configuration and the camera
    // side.
    return (dev->devid == 74 || dev->devid == 155) && dd.sim_enable != 0;
}

// This sends dev->dd_p, not the reference the steps are handed, so changes made through dd reach
// the driver only because both name the same record.
void store(DaxDev *dev) { qor_set_dependent(dev, dev->dd_p); }

void read_revision(DaxDev *dev, Dependent &dd) {
    // A revision already in the record is kept, and then register_wrap is not worked out again
    // either.
    if (dd.xilinx_rev != DAX_UNSET) return;
    qor_msg(QOR_MSG_LIB_DEBUG, "checking for new rev xilinx\n");
    dax_flush_fifo(dev);
    qor_reg_write(dev, kDaxStat, 0xff);
    uint32_t rev = qor_reg_read(dev, kDaxRev);
    // A reading outside 1 to 32 counts as no revision: 0xff, for example, is stored as 0.
    if (rev >= 1 && rev <= 32) {
        dd.xilinx_rev = static_cast<int32_t>(rev);
        qor_msg(QOR_MSG_LIB_DEBUG, "xilinx rev set to %d (0x%x)\n", dd.xilinx_rev, rev);
    } else {
        dd.xilinx_rev = 0;
        qor_msg(QOR_MSG_LIB_DEBUG, "no xilinx rev from IOCTL, setting to 0\n");
    }
    dd.register_wrap = check_register_wrap(dev);
    store(dev);
}

void program_geometry(DaxDev *dev, Dependent &dd) {
    qor_msg(QOR_MSG_LIB_INFO, "setting device defaults....\n");
    // The camera's own size must be handed over before hactv and vactv replace width and height
    // below. With width 1024 and hactv 1000, the camera width is 1024 and the frame width 1000;
    // with the region of interest disabled, both stay 1024.
    dax_set_cam_width(dev, dd.width);
    dax_set_cam_height(dev, dd.height);
    dax_set_depth_extdepth_dpath(dev, dd.depth, dd.extdepth, dd.cl_data_path);
    bool roi = (dd.cl_cfg & kClCfgRoiDisable) == 0;
    if (roi && dd.hactv > 0) dd.width = dd.hactv;
    if (roi && dd.vactv > 0) dd.height = dd.vactv;
    dax_set_width(dev, dd.width);
    dax_set_height(dev, dd.height);
    check_roi(dev, &dd, roi);
    // A running simulator board never gets this far, so the bits below are set only for other
    // boards whose record has sim_enable.
    if (dd.sim_enable == 0) return;
    uint32_t roictl = qor_reg_read(dev, kRoiCtl);
    // A nonzero sim_ctl supplies its own bits and only the data bit is added; the sync bit is a
    // default for a zero sim_ctl. Both are merged into what the register already holds, so the
    // region-of-interest bits survive.
    roictl |= dd.sim_ctl ? dd.sim_ctl | kRoiCtlSimData : kRoiCtlSimData | kRoiCtlSimSync;
    qor_msg(QOR_MSG_LIB_INFO, "setting simulator bits in roictl %x\n", roictl);
    qor_reg_write(dev, kRoiCtl, roictl);
}

// The simulator's pixel clock is set only with the simulator: on other designs its offset
// belongs to the region-of-interest control, which the geometry step has just programmed.
void program_generic_simulator(DaxDev *dev, const Dependent &dd) {
    if (dev->devid == kFoi || !dd.genericsim) return;
    qor_msg(QOR_MSG_LIB_INFO, "setting up for simulator....\n");
    qor_reg_write(dev, kGenSimLineDelay, static_cast<uint32_t>(dd.line_delay));
    qor_reg_write(dev, kGenSimFrameDelay, static_cast<uint32_t>(dd.frame_delay));
    // The size registers take the last index rather than the count: a width of 640 is written as
    // 639.
    qor_reg_write(dev, kGenSimWidth, static_cast<uint32_t>(dd.sim_width - 1));
    qor_reg_write(dev, kGenSimHeight, static_cast<uint32_t>(dd.sim_height - 1));
    qor_reg_write(dev, kGenSimConfig, static_cast<uint32_t>(dd.genericsim));
    qor_msg(QOR_MSG_LIB_DEBUG, "SIM_CFG %x\n", dd.genericsim);
    static const char *const kClocks[] = {"5", "10", "20"};
    // The speed is both the index into kClocks and the register value. Outside 0 to 2 the clock
    // register is left as it was, though the other simulator registers have been written.
    if (dd.sim_speed < 0 || dd.sim_speed > 2) return;
    qor_msg(QOR_MSG_LIB_INFO, "starting pixel clock at %sMhz\n", kClocks[dd.sim_speed]);
    qor_reg_write(dev, kGenSimPixelClock, static_cast<uint32_t>(dd.sim_speed));
}

// Who times the exposure, and the configuration register that follows from it.
void program_configuration(DaxDev *dev, Dependent &dd) {
    uint32_t cfg = dd.inv_shutter ? kDaxCfgInvShutter : 0;
    int method = dd.camera_shutter_timing;
    // This has to be settled before the exposure is touched, because dax_set_exposure looks at
    // mode_cntl_norm to decide whether the grabber times a kAiaMcl camera. A value given in the
    // record, even 0, is kept.
    if (dd.mode_cntl_norm == DAX_UNSET)
        dd.mode_cntl_norm = method == kAiaMcl || method == kAiaMcl100us || method == kAiaTrig
                                ? kModeCntlGrabberExposure
                                : 0;
    if (method == kAiaMcl || method == kAiaMcl100us) {
        // Two zero limits mean that none were given, so the upper one is opened to 25500.
        if (dd.shutter_speed_min == 0 && dd.shutter_speed_max == 0) dd.shutter_speed_max = 25500;
        int exposure = dax_get_exposure(dev);
        // An exposure out of range goes to the minimum, not to the nearest limit: with limits 100
        // and 25500, 30000 becomes 100.
        if (exposure < dd.shutter_speed_min || exposure > dd.shutter_speed_max)
            dax_set_exposure(dev, dd.shutter_speed_min);
    }
    // The flag is set in the record first, so the next line picks it up for the register as well.
    if (method == kAiaSer) dd.trig_pulse = 1;
    if (dd.trig_pulse) cfg |= kDaxCfgTrig;
    if (dd.dis_shutter) cfg |= kDaxCfgDisShutter;
    if (dd.enable_dalsa) cfg |= kDaxCfgEnDalsa;
    qor_msg(QOR_MSG_LIB_DEBUG, "CONFIG %x\n", cfg);
    // The register is written whole, so a bit not collected above is cleared.
    qor_reg_write(dev, kDaxCfg, cfg);
}

bool wants_mode16(const DaxDev *dev, const Dependent &dd) {
    if (!fiber_camera_board(dev->devid)) return false;
    // An explicit mode16 overrides the derived answer, but only on a board that passed the test
    // above.
    if (dd.mode16 != DAX_UNSET) return dd.mode16 != 0;
    // With the low bit of cl_cfg clear, a path of 0x07 or 0x17 gives true, while 0x13 gives false
    // because it is not below 0x10 and its low digit is not 7.
    return (dd.cl_cfg & 1) == 0 && (dd.cl_data_path < 0x10 || (dd.cl_data_path & 0xf) == 7);
}

void program_util3(DaxDev *dev, const Dependent &dd) {
    uint32_t util3 =
        (dd.inv_ptrig ? kDaxUtil3PtrigInv : 0) | (dd.inv_fvalid ? kDaxUtil3FvInvert : 0);
    if (wants_mode16(dev, dd)) util3 |= kDaxUtil3Mode16;
    qor_msg(QOR_MSG_LIB_DEBUG, "UTIL3 %x\n", util3);
    qor_reg_write(dev, kDaxUtil3, util3);
}

// Writes the same register as program_configuration and replaces its value, so it must run after
// that step. Here the trigger bit is set for every exposure method except kAiaMcl.
void program_irc160(DaxDev *dev, const Dependent &dd) {
    qor_msg(QOR_MSG_LIB_INFO, "doing old initcam method for IRC160");
    uint32_t cfg = dd.inv_shutter ? kDaxCfgInvShutter : 0;
    if (dd.camera_shutter_timing != kAiaMcl) cfg |= kDaxCfgTrig;
    qor_reg_write(dev, kDaxCfg, cfg);
    qor_msg(QOR_MSG_LIB_DEBUG, "CONFIG %x", cfg);
}

// The record keeps the low eight bits of what was written. Both board branches end their data path
// here, ahead of the entry point's last store, so the driver's copy has the value too.
void keep_data_path(DaxDev *dev, Dependent &dd, uint32_t path) {
    qor_reg_write(dev, kDataPath, path);
    dd.datapath_reg = static_cast<uint8_t>(path);
}

void program_camera_link(DaxDev *dev, Dependent &dd, const DaxInitInfo *ei) {
    qor_msg(QOR_MSG_LIB_DEBUG, "camera link cfg register %x\n", dd.cl_cfg);
    qor_reg_write(dev, kClCfg, static_cast<uint32_t>(dd.cl_cfg));
    qor_msg(QOR_MSG_LIB_DEBUG, "camera link cfg2 register %x\n", dd.cl_cfg2);
    qor_reg_write(dev, kClCfg2, static_cast<uint32_t>(dd.cl_cfg2));
    qor_msg(QOR_MSG_LIB_DEBUG, "camera link data_path register %x\n", dd.cl_data_path);
    qor_reg_write(dev, kClDataPath, static_cast<uint32_t>(dd.cl_data_path));
    // A zero hmax leaves the register as it stands rather than writing 0.
    if (dd.cl_hmax) {
        qor_msg(QOR_MSG_LIB_DEBUG, "camera link hmax register %x\n", dd.cl_hmax);
        qor_reg_write(dev, kClHmax, static_cast<uint32_t>(dd.cl_hmax));
    }
    uint32_t path = 0;
    bool bayer = dd.swinterlace == kBggr || dd.swinterlace == kIllunisBggr;
    // A Bayer format suppresses the extended-depth bit: depth 10 sets it, but depth 10 with kBggr
    // does not.
    if (dd.depth >= 9 && !bayer) path |= kDataPathExtDepth;
    if (dd.camera_shutter_timing == kAiaMcl100us) path |= kDataPathDecade0 | kDataPathDecade1;
    if (dd.fv_once) path |= kDataPathContinuous;
    if (dd.trigdiv) qor_reg_write(dev, kLhsPeriod, static_cast<uint32_t>(dd.trigdiv));
    // Only the record changes here; program_byte_swap puts hwpad into its register later, so it
    // must run after this step.
    if (dd.rgb30 && dev->devid <= 146) dd.hwpad = dd.rgb30;
    keep_data_path(dev, dd, path);
    dax_enable_framesync(dev, dev->dd_p->framesync_mode);
    if (ei && is_set(ei->mgtspeed))
        qor_reg_write(dev, kClMgtSpeed, static_cast<uint32_t>(ei->mgtspeed));
}

// An asynchronous design takes its pixel clock from a selector; the others run on the camera's.
void program_pixel_clock(DaxDev *dev, Dependent &dd) {
    if (!async_bitfile(dev)) {
        // No register is written for these designs; the record just gets a usable speed in place
        // of a zero or negative one.
        if (dd.pclock_speed <= 0) dd.pclock_speed = 5;
        return;
    }
    uint32_t select;
    // Everything up to 5 is treated as 5 and selects 6; 10 selects 5 and 20 selects 4. Any other
    // speed is reported and leaves both the register and the record alone.
    if (dd.pclock_speed <= 5) {
        dd.pclock_speed = 5;
        select = 6;
    } else if (dd.pclock_speed == 10) {
        select = 5;
    } else if (dd.pclock_speed == 20) {
        select = 4;
    } else {
        qor_msg(QOR_MSG_CAM_WARN, "invalid pclock_speed value for async\n");
        return;
    }
    qor_reg_write(dev, kRoiCtl, qor_reg_read(dev, kRoiCtl) | select);
}

// The data path of a board that is not Camera Link: pixel size and packing from the depths.
uint32_t depth_data_path(const Dependent &dd, uint32_t path) {
    // Dual channel decides the path alone: the depths and the Bayer format are not looked at.
    if (dd.dual_channel) {
        qor_msg(QOR_MSG_LIB_INFO, "setting dual channel\n");
        return (path & (kDataPathContinuous | kDataPathInterlaced)) | kDataPathExtDepth |
               kDataPathRes1;
    }
    if (dd.swinterlace == kBggr) return path | 2;
    if (dd.swinterlace == kBggrDual || dd.swinterlace == kBggrWord) return path | 3;
    // An extdepth of 8 takes this bit away again: depth 10 with extdepth 8 ends with at most the
    // continuous and interlaced bits. An extdepth not listed, such as 12, adds nothing to it.
    if (dd.depth > 8) path |= kDataPathExtDepth;
    switch (dd.extdepth) {
    case 8:
        return path & (kDataPathContinuous | kDataPathInterlaced);
    case 10:
        return path | 2;
    case 14:
        return path | 6;
    case 16:
        return path | 4;
    default:
        return path;
    }
}

void program_other_board(DaxDev *dev, Dependent &dd) {
    if (dd.camera_shutter_timing == kDalsaContinuous) dd.continuous = 1;
    uint32_t path =
        (dd.fv_once ? kDataPathContinuous : 0) | (dd.interlace ? kDataPathInterlaced : 0);
    qor_msg(QOR_MSG_LIB_DEBUG, "data_path register %x\n", path);
    program_pixel_clock(dev, dd);
    uint32_t roictl = 0;
    if (dd.double_rate) roictl |= kRoiCtlDoubleRate;
    if (dd.camera_shutter_timing == kDalsaLineScan) roictl |= kRoiCtlDalsaLineScan;
    // Read and merged, because the geometry and the pixel clock have already set bits in this
    // register.
    if (roictl) qor_reg_write(dev, kRoiCtl, qor_reg_read(dev, kRoiCtl) | roictl);
    path = depth_data_path(dd, path);
    // The decade bits must be added after depth_data_path, whose dual-channel and 8-bit branches
    // drop all but the continuous and interlaced bits.
    if (dd.camera_shutter_timing == kAiaMcl100us) path |= kDataPathDecade0 | kDataPathDecade1;
    qor_msg(QOR_MSG_LIB_DEBUG, "DATA_PATH %x\n", path);
    keep_data_path(dev, dd, path);
}

// Shift and mask bring a pixel of extdepth bits to the bottom of the word.
void derive_shift_mask(DaxDev *dev, Dependent &dd) {
    bool dvc = dax_is_dvc(dev);
    if (dvc) {
        qor_msg(QOR_MSG_LIB_INFO, "auto-setting shift for dvc\n");
        dd.shift = dev->devid == 21 ? (16 - dd.extdepth) | 0x10 : dd.extdepth == 12 ? 2 : 0;
    } else {
        // For an extdepth of 12 this gives (16 - 12) | 0x10, that is 0x14.
        dd.shift = (16 - dd.extdepth) | 0x10;
    }
    // Any mask other than 0xffff was chosen by the record and is kept; only the shift is derived
    // then.
    if (dd.mask != 0xffff) {
        qor_msg(QOR_MSG_LIB_INFO, "auto-set shift to %02x (AIA/swap)\n", dd.shift);
        return;
    }
    // A depth of 24 is masked as 8 bits, giving 0xff; a depth of 10 gives 0xffff >> 6, that is
    // 0x3ff. Other depths must not exceed 16, or the shift count would be negative.
    int bits = dd.depth == 24 ? 8 : dd.depth;
    dd.mask = 0xffff >> (16 - bits);
    if (dvc)
        qor_msg(QOR_MSG_LIB_INFO, "auto-setting mask for dvc\n");
    else
        qor_msg(QOR_MSG_LIB_INFO, "auto-set shift/mask to %02x/%02x (AIA/swap)\n", dd.shift,
                dd.mask);
}

bool rs232_board(uint32_t id) {
    return id == 48 || id == 72 || id == 76 || id == 144 || id == 146 || id == 158;
}

void program_utility(DaxDev *dev, Dependent &dd) {
    // Camera Link boards get neither shift nor mask, and their record fields stay as they are.
    if (!dax_is_cameralink(dev)) {
        if (dd.shift == DAX_UNSET) derive_shift_mask(dev, dd);
        qor_msg(QOR_MSG_LIB_DEBUG, "DAX_SHIFT %x\n", dd.shift);
        qor_reg_write(dev, kShift, static_cast<uint32_t>(dd.shift));
        qor_msg(QOR_MSG_LIB_DEBUG, "DAX_MASK %x\n", dd.mask);
        qor_reg_write(dev, kMask, static_cast<uint32_t>(dd.mask));
    }
    // Bits are only added to the record's own util2 and the sum is stored back in it, so running
    // again on the same record keeps bits whose option has since been switched off.
    auto util2 = static_cast<uint32_t>(dd.util2);
    if (dd.photo_trig) util2 |= kUtil2PhotoTrigger;
    if (dd.fieldid_trig) util2 |= kUtil2FieldIdTrigger;
    if (dd.acquire_mult) util2 |= kUtil2AcquireMultiple;
    // On these boards serial_mode 1 takes precedence, and sel_mc4 is then ignored.
    if (dd.serial_mode == 1 && rs232_board(dev->devid))
        util2 |= kUtil2Mc4;
    else if (dd.sel_mc4)
        util2 |= kUtil2SelMc4;
    if (dd.mc4) util2 |= kUtil2Mc4;
    if (dd.dbl_trig) util2 |= kUtil2DoubleTrigger;
    if (dd.pulnix) util2 |= kUtil2Pulnix;
    dd.util2 = static_cast<int32_t>(util2);
    qor_msg(QOR_MSG_LIB_DEBUG, "DAX_UTIL2 %x\n", util2);
    qor_reg_write(dev, kUtil2, util2);
}

void program_byte_swap(DaxDev *dev, Dependent &dd) {
    // Without a setting the host decides: no swap on a little-endian machine, swap on a big-endian
    // one.
    if (dd.byteswap == DAX_UNSET)
        dd.byteswap = qor_little_endian() ? 0 : 1;
    else
        qor_msg(QOR_MSG_LIB_DEBUG, "byteswap %d, forcing %s\n", dd.byteswap,
                dd.byteswap ? "ON" : "OFF");
    // The pad count sits just above the swap bit: hwpad 3 with swapping on gives 6 | 1, that is 7.
    uint32_t swap = (dd.byteswap ? 1u : 0u) | static_cast<uint32_t>(dd.hwpad) << 1;
    if (dd.shortswap) swap |= kByteSwapShort;
    if (dd.disable_mdout) swap |= kByteSwapNoModeOutputs;
    if (dd.gendata) swap |= kByteSwapGenerateData;
    if (dd.skip) swap |= kByteSwapSkip;
    qor_msg(QOR_MSG_LIB_DEBUG, "PAD_SWAP %x\n", swap);
    qor_reg_write(dev, kByteSwap, swap);
}

void program_line_and_timeouts(DaxDev *dev, Dependent &dd) {
    if (dd.fixedlen) {
        qor_msg(QOR_MSG_LIB_DEBUG, "FIXEDLEN %x\n", dd.fixedlen);
        qor_reg_write(dev, kFixedLen, static_cast<uint32_t>(dd.fixedlen));
    }
    // Only the configuration step gives an unset mode control its value, and a running
    // simulator skips that step: its camera control lines then stay low.
    if (dd.mode_cntl_norm == DAX_UNSET) dd.mode_cntl_norm = 0;
    qor_msg(QOR_MSG_LIB_DEBUG, "MODE_CNTL %x\n", dd.mode_cntl_norm);
    qor_reg_write(dev, kModeCntl, static_cast<uint32_t>(dd.mode_cntl_norm));
    qor_reset_serial(dev);
    // Only the low byte is used as the character to wait for; an unset field turns waiting off and
    // passes 0.
    bool waitc = is_set(static_cast<int32_t>(dd.serial_waitc));
    dax_set_waitchar(dev, waitc ? 1 : 0, waitc ? static_cast<int>(dd.serial_waitc & 0xff) : 0);
    // A timeout from the user is applied as given; otherwise the record gets 0 and the timeout is
    // worked out automatically. The separate timeout field below goes to the driver only when set.
    if (is_set(dd.user_timeout)) {
        dax_set_timeout(dev, dd.user_timeout);
    } else {
        dd.user_timeout = 0;
        dax_auto_set_timeout(dev);
    }
    if (is_set(dd.timeout)) qor_set_rtimeout(dev, dd.timeout);
}

// Talks to the camera: its program and parameters, its serial list, the FPGA commands, the
// frame period and the driver's DMA actions. Only a failed program download fails the whole.
int program_camera_side(DaxDev *dev, Dependent &dd, DaxInitInfo *ei) {
    check_terminator(dd.serial_term);
    // Any one of the three fields forces single mode, but the download below needs camera_download
    // itself to match and a file to be named.
    if (dd.camera_shutter_timing == kSpecInst || dd.camera_shutter_speed == kSpecInst ||
        dd.camera_download == kSpecInst)
        dd.force_single = 1;
    if (dd.camera_download == kSpecInst && dd.camera_download_file[0]) {
        int r = specinst_download(dev, dd.camera_download_file);
        // The parameters are sent only after a successful download. A failure in either returns at
        // once, before the serial list, the frame period and the DMA actions.
        if (r == 0 && dd.camera_command_file[0])
            r = specinst_setparams(dev, dd.camera_command_file);
        if (r != 0) return r;
    }
    if (ei && ei->serial_init[0]) serial_init(dev, &dd, ei);
    if (dd.xilinx_init[0]) send_xilinx_commands(dev, dd.xilinx_init);
    if (dd.frame_timing != 0 && is_set(dd.frame_timing))
        dax_set_frame_period(dev, dd.frame_period, dd.frame_timing);
    bool have = ei != nullptr;
    // Without init info, or with the field unset, DMA start defaults to always and the first flush
    // to once, while the end-of-DMA action is left untouched.
    qor_startdma_action(dev, have && is_set(ei->startdma) ? ei->startdma : kActionAlways);
    if (have && is_set(ei->enddma)) qor_enddma_action(dev, static_cast<uint32_t>(ei->enddma));
    qor_set_firstflush(dev, have && is_set(ei->flushdma) ? ei->flushdma : kActionOnce);
    return 0;
}

} // namespace

// Returns -1 for a null handle or record, the error code of a failed camera download, and
// otherwise 0. The init info may be null; the steps that use it test for that.
extern "C" int dax_initcam_reset_camera(DaxDev *dev, Dependent *given, DaxInitInfo *ei) {
    if (!dev || !given) return -1;
    Dependent *dd = dax::bind_record(dev, given);
    read_revision(dev, *dd);
    dax_set_baud(dev, dd->serial_baud);
    // A cl_data_path of 0x17 with cl_cfg 2 marks the channel as dual; with cl_cfg 3 it does not.
    if (dax_is_cameralink(dev) && (dd->cl_data_path & 0x10) && !(dd->cl_cfg & 1))
        dd->dual_channel = 1;
    bool simulating = running_simulator(dev, *dd);
    if (!simulating) program_geometry(dev, *dd);
    store(dev);
    qor_msg(QOR_MSG_LIB_INFO, "setting registers....\n");
    program_generic_simulator(dev, *dd);
    if (!simulating) program_configuration(dev, *dd);
    program_util3(dev, *dd);
    if (dev->devid != kFoi) dax_set_fval_done(dev, dd->fval_done);
    if (dd->camera_download == kIrc160) program_irc160(dev, *dd);
    if (dax_is_cameralink(dev))
        program_camera_link(dev, *dd, ei);
    else
        program_other_board(dev, *dd);
    store(dev);
    if (rev_known(*dd)) program_utility(dev, *dd);
    program_byte_swap(dev, *dd);
    program_line_and_timeouts(dev, *dd);
    // The default exposure, gain and black level may go out as serial commands, so this follows
    // the step that resets the serial line and sets its wait character. It runs for a simulator
    // too.
    dax_set_defaults(dev);
    check_camera_values(dev, dd);
    do_xregwrites(dev, dd);
    if (!simulating) {
        int r = program_camera_side(dev, *dd, ei);
        // The header type is not set after a failed download, but the registers and the stored
        // record remain.
        if (r != 0) return r;
    }
    if (dd->header_type)
        dax_set_header_type(dev, dd->header_type, dd->irig_slave, dd->irig_offset, dd->irig_raw);
    return 0;
}
