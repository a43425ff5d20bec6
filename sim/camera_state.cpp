/*
 * Turns the decimal texts in a camera's SettingStore into the numbers the image side uses. Each
 * key is read on its own and checked by number(), so one bad text costs only its own setting.
 */
#include "camera_state.h"

#include <charconv>

namespace qorsim {
namespace {

// Bounds keep the brightness arithmetic inside 64 bits: a 16-bit value times gain times
// exposure.
constexpr uint32_t kMaxGain = 100000;         // 1000 times brighter
// The largest product, 65535 * 100000 * 1000000000, is about 6.6e18, still below the signed 64-bit
// limit of 9.2e18.
constexpr uint32_t kMaxExposure = 1000000000; // 1000 s
constexpr uint32_t kMaxBinning = 64;

std::optional<uint32_t> number(std::string_view text, uint32_t lowest, uint32_t highest) {
    uint32_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The whole text must be digits: "12x" stops before the end and is refused, as are an empty
    // text and a value too big for 32 bits.
    if (ec != std::errc() || end != text.data() + text.size() || v < lowest || v > highest)
        return std::nullopt;
    return v;
}

} // namespace

CameraState read_camera_state(SettingStore &store) {
    CameraState s;
    if (auto e = store.get(kStateExposureUs)) s.exposure_us = number(*e, 0, kMaxExposure);
    if (auto g = store.get(kStateGain)) s.gain = number(*g, 0, kMaxGain).value_or(100);
    if (auto b = store.get(kStateBinning)) {
        std::string_view text = *b;
        size_t x = text.find('x');
        auto h = x == text.npos ? std::nullopt : number(text.substr(0, x), 1, kMaxBinning);
        auto v = x == text.npos ? std::nullopt : number(text.substr(x + 1), 1, kMaxBinning);
        // Both factors count or neither does: "2x4" gives 2 by 4, while "2x" or "0x4" leaves 1 by
        // 1.
        if (h && v) s.bin_h = *h, s.bin_v = *v;
    }
    return s;
}

} // namespace qorsim
