/*
 * Assembles bitfile images in memory and puts them on disk. build_bitfile lays down a preamble,
 * four lettered text fields, a lettered data field and the trailing bytes, taking each part from
 * BitfileContent as it stands, so that a test can make the parts disagree. config_stream makes
 * repeatable bytes to serve as data, and write_bitfile stores a finished vector.
 */
#include "support/bitfile_builder.h"

#include <filesystem>
#include <fstream>
#include <random>

namespace {

const uint8_t kVendorPreamble[13] = {0x00, 0x09, 0x0F, 0xF0, 0x0F, 0xF0, 0x0F,
                                     0xF0, 0x0F, 0xF0, 0x00, 0x00, 0x01};
const uint8_t kAlternatePreamble[13] = {0x00, 0x0E, 0x0D, 0x0F, 0x0A, 0x00, 0x0F,
                                        0x0E, 0x08, 0x08, 0x0A, 0x00, 0x01};

// The two-byte length goes high byte first and counts the NUL when there is one: "2v1000fg456"
// with its NUL is 12 bytes, announced as 00 0C.
void put_text(std::vector<uint8_t> &out, char letter, const std::string &text, bool nul) {
    size_t n = text.size() + (nul ? 1 : 0);
    out.push_back(static_cast<uint8_t>(letter));
    out.push_back(static_cast<uint8_t>(n >> 8));
    out.push_back(static_cast<uint8_t>(n));
    out.insert(out.end(), text.begin(), text.end());
    if (nul) out.push_back(0);
}

} // namespace

std::vector<uint8_t> build_bitfile(const BitfileContent &content) {
    const uint8_t *preamble = content.alternate_preamble ? kAlternatePreamble : kVendorPreamble;
    std::vector<uint8_t> out(preamble, preamble + 13);
    const std::string *texts[] = {&content.design, &content.part, &content.date, &content.time};
    for (int i = 0; i < 4; ++i)
        put_text(out, content.letters[static_cast<size_t>(i)], *texts[i], content.terminate_texts);
    uint32_t size =
        content.announce_data_size ? static_cast<uint32_t>(content.data.size()) : content.data_size;
    out.push_back(static_cast<uint8_t>(content.letters[4]));
    // Four bytes, highest first: a size of 1000 goes out as 00 00 03 E8.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(size >> shift));
    out.insert(out.end(), content.data.begin(), content.data.end());
    out.insert(out.end(), content.extra.begin(), content.extra.end());
    return out;
}

std::vector<uint8_t> config_stream(size_t n, unsigned seed, const std::vector<uint8_t> &marker) {
    std::mt19937 gen(seed);
    std::vector<uint8_t> v(n);
    for (uint8_t &b : v)
        b = static_cast<uint8_t>(gen());
    // The port looks for the marker anywhere; keep the random bytes from making one up.
    for (uint8_t &b : v)
        if (!marker.empty() && b == marker[0]) b = static_cast<uint8_t>(b ^ 0x01);
    // Planted after the pass above, which would otherwise flip the marker's own first byte. A
    // stream shorter than 16 bytes plus the marker gets only the part that fits.
    for (size_t i = 0; i < marker.size() && 16 + i < n; ++i)
        v[16 + i] = marker[i];
    return v;
}

void write_bitfile(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::filesystem::path p(path);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}
