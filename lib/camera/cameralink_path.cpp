// Which register set a camera channel's geometry goes to. Camera Link boards have a data-path
// register, a configuration register whose ROIDIS bit switches the window off, and a window
// counted in tap groups; the other camera boards switch the window on in ROICTL and count it in
// pixels and lines.

#include <algorithm>
#include <array>

#include "camera/geometry.h"

namespace dax {

namespace {
constexpr std::array<uint32_t, 6> kCameraLinkBoards{52, 145, 146, 147, 157, 158};
// Interface revisions 2 to 32 have the window registers; 0 is unknown and 1 predates them.
constexpr int kFirstWindowRevision = 2;
constexpr int kLastWindowRevision = 32;
} // namespace

bool on_cameralink_path(const DaxDev *dev) {
    if (std::find(kCameraLinkBoards.begin(), kCameraLinkBoards.end(), dev->devid) !=
        kCameraLinkBoards.end())
        return true;
    return dev->dd_p && dev->dd_p->cameralink != 0;
}

bool has_window_registers(const Dependent &dd) {
    return dd.xilinx_rev >= kFirstWindowRevision && dd.xilinx_rev <= kLastWindowRevision;
}

} // namespace dax
