// The simulator's pixel clock. The PCI board derives it from a synthesizer whose VCO runs at
// n x 3.5 MHz (n from 229 to 511) and whose output, VCO / (2 d) for d of 1, 2, 4 or 8, is
// 3.5 times the pixel clock; the synthesizer takes a 14-bit word (n in the low nine bits, the
// divider code above them) shifted in through the PLL control register, most significant bit
// first, and latched by the load bit. The PCIe board carries an Si570 instead, on channel 0.

#include <cmath>
#include <cstdio>

#include "board/cl_simulator_internal.h"

namespace {

using namespace qor::clsim;

constexpr float kMinKept = 20.0f, kMaxKept = 85.0f;
constexpr double kMinLoadable = 19.9, kMaxLoadable = 85.1;
constexpr double kOutputPerPixelClock = 3.5;
constexpr int kMinN = 229, kMaxN = 511;
constexpr double kStepMhz = 1.75; // the output for n = 1, d = 1
constexpr double kTolerance = 0.0009;
constexpr uint32_t kPcieSimulatorId = 155;

constexpr uint32_t kPllData = 0x40;
constexpr uint32_t kPllClock = 0x80;
constexpr uint32_t kPllLoad = 0x01;
constexpr int kWordBits = 14;

struct Divider {
    int d;
    uint32_t code;
};
constexpr Divider kDividers[] = {{1, 0x600}, {2, 0x000}, {4, 0x200}, {8, 0x400}};

struct Setting {
    int n = 0;
    Divider divider{};
    double output = 0;
    uint32_t word() const { return static_cast<uint32_t>(n) | divider.code; }
};

// The first candidate closest to the target: ties go to the smaller n, then the smaller d.
Setting closest(double target) {
    Setting best;
    double best_error = 100;
    for (int n = kMinN; n <= kMaxN; ++n) {
        for (const Divider &div : kDividers) {
            double output = n * kStepMhz / div.d;
            double error = std::fabs(output - target);
            if (error < best_error) {
                best_error = error;
                best = {n, div, output};
            }
        }
    }
    return best;
}

void load_word(DaxDev *dev, uint32_t word) {
    qor_reg_write(dev, PLL_CONTROL_REG, 0);
    for (int bit = kWordBits - 1; bit >= 0; --bit) {
        uint32_t data = (word >> bit & 1) ? kPllData : 0;
        qor_reg_write(dev, PLL_CONTROL_REG, data);
        qor_reg_write(dev, PLL_CONTROL_REG, data | kPllClock);
    }
    qor_reg_write(dev, PLL_CONTROL_REG, kPllLoad);
    qor_reg_write(dev, PLL_CONTROL_REG, 0);
}

void keep_clock(DaxDev *dev, double mhz) {
    if (!dev->dd_p || mhz < kMinKept || mhz > kMaxKept) return;
    dev->dd_p->cls.pixel_clock = static_cast<float>(mhz);
    qor_set_dependent(dev, dev->dd_p);
}

// The PCIe board's Si570 sits behind the serial device controller at interface offset 0x70,
// device select 0; its nominal start-up frequency is 125 MHz on the boards with PROM part 14.
constexpr uint32_t kSi570Base = 0x70;
constexpr int kSi570Device = 0;
constexpr double kMhz = 1e6;
constexpr double kLargestMhzValue = 100;
constexpr double kNominalAsMhzBelow = 2000;
constexpr int kPart125MHz = 14;

double si570_nominal_hz(DaxDev *dev) {
    double &nominal = dev->dd_p->cls.si570_nominal;
    if (nominal > 0 && nominal < kNominalAsMhzBelow) nominal *= kMhz;
    if (nominal == 0) {
        uint32_t status = 0;
        nominal = (qor_flash_prom_detect(dev, &status) == kPart125MHz ? 125 : 100) * kMhz;
    }
    return nominal;
}

} // namespace

extern "C" {

int dax_cls_set_si570_clock(DaxDev *dev, double freq) {
    if (!dev || !dev->dd_p) return -1;
    if (freq < kLargestMhzValue) freq *= kMhz;
    double nominal = si570_nominal_hz(dev);
    std::printf("DEBUG target %lf nominal %lf\n", freq, nominal);
    return qor_si570_set_clock(dev, kSi570Base, kSi570Device, nullptr, nominal, freq);
}

void dax_cls_set_clock(DaxDev *dev, double mhz) {
    if (!dev) return;
    keep_clock(dev, mhz);
    if (mhz == 0) {
        qor_reg_write(dev, PLL_CONTROL_REG, 0);
        return;
    }
    if (dev->devid == kPcieSimulatorId) {
        if (dev->channel_no == 0 && dev->dd_p)
            dax_cls_set_si570_clock(dev, dev->dd_p->cls.pixel_clock);
        return;
    }
    if (mhz < kMinLoadable || mhz > kMaxLoadable) {
        std::printf("Error, %3.4f is not in range of 20 to 85 MHz\n", mhz);
        return;
    }
    Setting s = closest(kOutputPerPixelClock * mhz);
    double achieved = s.output / kOutputPerPixelClock;
    if (std::fabs(achieved - mhz) > kTolerance)
        std::printf("req:%3.4f got:%3.4f err:%3.4f ecl:%3.4f vco:%3.4f m:%d n:%d h:%04x\n", mhz,
                    achieved, achieved - mhz, s.output, s.output * 2 * s.divider.d, s.n,
                    s.divider.d, s.word());
    load_word(dev, s.word());
}

} // extern "C"
