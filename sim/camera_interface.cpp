// The camera interface of a camera board: the block between the camera connector and the DMA
// engine that crops each frame to a window and, on Camera Link boards, takes pixels from the
// connector's taps as the data path says. The host programs it through plain registers, so
// the model needs no hook: what it crops and expects is what the registers hold, at the widths
// the register map gives them (16-bit window counts, 8-bit control registers).
//
// Camera Link boards switch the window off with ROIDIS in CL_CFG (clear after power-up, so
// the window is on); the other camera boards switch it on with ROI_EN in ROICTL.

#include <algorithm>
#include <array>

#include "board_set.h"
#include "camera_interface.h"
#include "qorsim.h"
#include "register_file.h"
#include "register_map.h"

namespace qorsim {
namespace {

using namespace qor::regs;

constexpr std::array<uint32_t, 6> kCameraLinkBoards{52, 145, 146, 147, 157, 158};

bool camera_link(uint32_t devid) {
    return std::find(kCameraLinkBoards.begin(), kCameraLinkBoards.end(), devid) !=
           kCameraLinkBoards.end();
}

uint32_t reg(StateData &state, uint32_t descriptor) {
    return read_register(state, decode_register(descriptor).value());
}

} // namespace

CameraInterface read_camera_interface(uint32_t devid, StateData &state) {
    CameraInterface ci;
    ci.camera_link = camera_link(devid);
    ci.hskip = reg(state, kHskip);
    ci.hactv = reg(state, kHactv);
    ci.vskip = reg(state, kVskip);
    ci.vactv = reg(state, kVactv);
    ci.window_on = ci.camera_link ? (reg(state, kClCfg) & kClCfgRoiDisable) == 0
                                  : (reg(state, kRoiCtl) & kRoiCtlRoiEnable) != 0;
    uint32_t path = reg(state, kClDataPath);
    ci.taps = (path >> kClDataPathTapsShift) + 1;
    ci.bits_per_pixel = (path & kClDataPathBitsMask) + 1;
    return ci;
}

// The exposure timer counts SHUTTER in a unit two data-path bits choose: 1 ms, 10 ms or
// 100 ms, or 100 us with both bits set.
uint32_t timer_unit_us(uint32_t path) {
    switch (path & (kDataPathDecade0 | kDataPathDecade1)) {
    case 0:
        return 1000;
    case kDataPathDecade0:
        return 10000;
    case kDataPathDecade1:
        return 100000;
    default:
        return 100;
    }
}

// The frame period counts microseconds, least significant byte first.
GrabberTiming read_grabber_timing(StateData &state) {
    GrabberTiming t;
    uint32_t path = reg(state, kDataPath);
    bool grabber_exposes =
        (reg(state, kModeCntl) & kModeCntlGrabberExposure) && !(reg(state, DAX_CFG) & kDaxCfgTrig);
    if (grabber_exposes) t.timed_exposure_us = reg(state, kShutter) * timer_unit_us(path);
    t.external_trigger = reg(state, kUtil2) & (kUtil2PhotoTrigger | kUtil2FieldIdTrigger);
    uint32_t util3 = reg(state, kDaxUtil3);
    t.trigger_inverted = util3 & kDaxUtil3TriggerInvert;
    uint32_t period = reg(state, kFramePeriod0) | reg(state, kFramePeriod1) << 8 |
                      reg(state, kFramePeriod2) << 16;
    if (util3 & kDaxUtil3FrameRate) t.frame_period_us = period;
    if (util3 & kDaxUtil3FvAdjust) t.frame_valid_stretch_us = period;
    t.invert = path & kDataPathInvert;
    return t;
}

bool timecode_footer_on(StateData &state) {
    return (reg(state, kByteSwap) & kByteSwapTimecodeFooter) != 0;
}

std::optional<CameraInterface> camera_interface(const std::string &board) {
    std::shared_ptr<Unit> unit = find_named_board(board);
    std::string error;
    UnitState *state = unit ? unit->state(&error) : nullptr;
    if (!state) return std::nullopt;
    UnitState::Lock lock = state->lock();
    return read_camera_interface(unit->description().devid, state->data());
}

} // namespace qorsim
