// What the Bayer conversion's files share: the phase of a mosaic and building the tables on
// first use.
#pragma once

namespace dax::bayer {

// Tables are at most 2^16 entries: samples are at most 16 bits.
constexpr int kMaxBits = 16;

// Which colours input pixel (0, 0) carries: row 0 is a red/green row, its first sample green.
struct Phase {
    bool red_first;
    bool green_first;
};

// A conversion's order argument: negative takes the phase of the last set_bayer_parameters,
// otherwise bit 0 is green first and bit 1 red first.
Phase phase_of(int order);

// Builds tables for samples of `bits` bits with the default scales, black 0 and gamma 1, unless
// tables exist.
void ensure_tables(int bits, Phase phase);

} // namespace dax::bayer
