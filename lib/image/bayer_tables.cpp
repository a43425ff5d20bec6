// The colour tables of the Bayer conversion: one table per output colour, indexed by an
// interpolated sample, that fold black level, colour scale and gamma into a single lookup, so
// that converting a pixel costs no arithmetic beyond the averages. The tables, the phase and the
// scales are process-wide: parameters are set before conversions run, which only read them.

#include <algorithm>
#include <cmath>
#include <vector>

#include "image/bayer.h"
#include "libdax.h"

extern "C" {
unsigned char *dax_red_lut = nullptr;
unsigned char *dax_green_lut = nullptr;
unsigned char *dax_blue_lut = nullptr;
int bayer_current_base_size = 0;
int bayer_red_first = 0;
int bayer_green_first = 0;
double bayer_rgb_scale[3] = {1.0, 1.0, 1.0};
double bayer_even_row_scale = 1.0;
double bayer_odd_row_scale = 1.0;
double default_rgb_scale[3] = {1.0, 1.0, 1.0};
}

namespace {

// The tables' memory; the exported pointers point into it for the life of the process.
std::vector<unsigned char> red_table, green_table, blue_table;

void size_tables(int size) {
    for (auto *t : {&red_table, &green_table, &blue_table})
        t->assign(static_cast<size_t>(size), 0);
    dax_red_lut = red_table.data();
    dax_green_lut = green_table.data();
    dax_blue_lut = blue_table.data();
    bayer_current_base_size = size;
}

// Truncates toward zero into a byte; what the power gives for a negative scale (not a number)
// becomes 0, and anything past 255 saturates.
unsigned char to_byte(double x) {
    if (!(x > 0.0)) return 0;
    return x >= 255.0 ? 255 : static_cast<unsigned char>(x);
}

unsigned char table_entry(double above_black, double scale, double power) {
    return to_byte(255.0 * std::pow(scale * above_black / 255.0, power));
}

} // namespace

namespace dax::bayer {

Phase phase_of(int order) {
    if (order < 0) return {bayer_red_first != 0, bayer_green_first != 0};
    return {(order & 2) != 0, (order & 1) != 0};
}

void ensure_tables(int bits, Phase phase) {
    if (bayer_current_base_size != 0) return;
    set_bayer_parameters(bits, default_rgb_scale, 0, phase.red_first, phase.green_first, 1.0);
}

} // namespace dax::bayer

extern "C" {

void set_bayer_parameters(int bits, double *scale, int black, int red_first, int green_first,
                          double gamma) {
    bayer_red_first = red_first;
    bayer_green_first = green_first;
    std::copy(scale, scale + 3, bayer_rgb_scale);
    double power = 1.0 / (gamma <= 0.0 ? 1.0 : gamma);
    int size = 1 << std::clamp(bits, 0, dax::bayer::kMaxBits);
    if (bayer_current_base_size != size || !dax_red_lut) size_tables(size);
    // The sample value of entry i on the 8-bit scale, accumulated as the tables always were.
    double step = 256.0 / size;
    double v = 0.0;
    for (int i = 0; i < size; ++i, v += step) {
        double c = std::max(0.0, v - black);
        red_table[i] = table_entry(c, scale[0], power);
        green_table[i] = table_entry(c, scale[1], power);
        blue_table[i] = table_entry(c, scale[2], power);
    }
}

void dax_set_full_bayer_parameters(int bits, double *scale, int black, int red_first,
                                   int green_first, double gamma) {
    set_bayer_parameters(bits, scale, black, red_first, green_first, gamma);
}

void set_bayer_even_odd_row_scale(double even_scale, double odd_scale) {
    bayer_even_row_scale = even_scale;
    bayer_odd_row_scale = odd_scale;
}

void clear_bayer_parameters(void) {}

// Tables handed out before any were built start at 0: the application fills them.
void get_bayer_luts(unsigned char **red, unsigned char **green, unsigned char **blue) {
    if (bayer_current_base_size == 0) size_tables(256);
    if (red) *red = dax_red_lut;
    if (green) *green = dax_green_lut;
    if (blue) *blue = dax_blue_lut;
}

unsigned char byte_gamma_function(int black, double value, double scale, double gamma) {
    double above_black = std::max(0.0, value - black);
    return to_byte(255.0 * std::pow(above_black * scale / 255.0, 1.0 / gamma));
}

} // extern "C"
