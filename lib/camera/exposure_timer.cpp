// The grabber's exposure timer: it holds the camera's first control line for count x unit,
// where the count is a byte and the unit one of three decades picked by two data-path bits.
// Long exposures therefore lose their last digits to the decade; the value is rounded to it.
// The last values below each decade boundary (2555 to 2559) round up to a count of 256, which
// the byte cannot hold: the timer takes 255, the nearest it can time.

#include <algorithm>

#include "abi/register_map.h"
#include "camera/serial_internal.h"

using dax::serial::record;
using namespace qor::regs;

namespace {

constexpr int kMaxExposure = 25500; // 255 counts of the longest unit
constexpr int kHundredMicroseconds = 52;

constexpr uint32_t kMaxCount = 255;

struct TimerSetting {
    uint32_t count;
    uint32_t decades;
};

// The value counts milliseconds: the timer runs in 1, 10 or 100 ms units.
TimerSetting millisecond_timer(int value) {
    if (value < 256) return {static_cast<uint32_t>(value), 0};
    if (value < 2560) return {static_cast<uint32_t>((value + 5) / 10), kDataPathDecade0};
    return {static_cast<uint32_t>((value + 50) / 100), kDataPathDecade1};
}

// The value counts 100 us: both decade bits select the 100 us unit.
TimerSetting hundred_microsecond_timer(int value) {
    if (value < 256) return {static_cast<uint32_t>(value), kDataPathDecade0 | kDataPathDecade1};
    if (value < 2560) return {static_cast<uint32_t>((value + 5) / 10), 0};
    return {static_cast<uint32_t>((value + 50) / 100), kDataPathDecade0};
}

} // namespace

extern "C" int dax_set_exposure_mcl(DaxDev *dev, int value) {
    Dependent *dd = record(dev);
    if (!dd) return 0;
    value = std::clamp(value, 0, kMaxExposure);
    dd->shutter_speed = value;
    TimerSetting t;
    if (dd->camera_shutter_timing == kHundredMicroseconds) {
        qor_msg(QOR_MSG_CAM_DEBUG, "dax_set_exposure_mcl(%d) (100US)\n", value);
        t = hundred_microsecond_timer(value);
    } else {
        qor_msg(QOR_MSG_CAM_DEBUG, "dax_set_exposure_mcl(%d)\n", value);
        t = millisecond_timer(value);
    }
    uint32_t path = (dd->datapath_reg & ~(kDataPathDecade0 | kDataPathDecade1)) | t.decades;
    dd->datapath_reg = static_cast<uint8_t>(path);
    qor_reg_write(dev, kShutter, std::min(t.count, kMaxCount));
    qor_reg_write(dev, kDataPath, path);
    return 0;
}
