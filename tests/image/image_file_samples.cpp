// Writes one file of every kind the library saves into a directory, each with a companion
// ".expect" file that holds what a correct reader must see: "L width height" or "RGB width
// height" on a line, then the pixels top row first (colour as red, green, blue). The reader
// check opens the files with independent readers and compares every pixel.

#include <cstdio>
#include <string>
#include <vector>

#include "libdax.h"

namespace {

using Bytes = std::vector<unsigned char>;

std::string dir;
int failures = 0;

void expect(const std::string &name, const char *mode, int w, int h, const Bytes &pixels) {
    std::string path = dir + "/" + name + ".expect";
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        ++failures;
        return;
    }
    std::fprintf(f, "%s %d %d\n", mode, w, h);
    std::fwrite(pixels.data(), 1, pixels.size(), f);
    std::fclose(f);
}

void check(int rc, const std::string &name) {
    if (rc == 0) return;
    std::fprintf(stderr, "writing %s failed: %d\n", name.c_str(), rc);
    ++failures;
}

Bytes grey_image(int w, int h, int seed) {
    Bytes b(size_t(w * h));
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = static_cast<unsigned char>(seed + 37 * i);
    return b;
}

// Memory holds blue, green, red; readers give red, green, blue.
Bytes as_rgb(const unsigned char *bgr, int w, int h, int pitch) {
    Bytes rgb;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned char *p = bgr + 3 * (y * pitch + x);
            rgb.insert(rgb.end(), {p[2], p[1], p[0]});
        }
    return rgb;
}

Bytes colour_image(int w, int h) {
    Bytes b(size_t(3 * w * h));
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = static_cast<unsigned char>(11 + 53 * i);
    return b;
}

std::string at(const std::string &name) { return dir + "/" + name; }

void grey_files() {
    for (int w : {1, 4, 7}) {
        Bytes img = grey_image(w, 5, w);
        std::string ras = "grey_w" + std::to_string(w) + ".ras";
        check(dvu_write_rasfile(at(ras).c_str(), img.data(), w, 5), ras);
        expect(ras, "L", w, 5, img);
        std::string bmp = "grey_w" + std::to_string(w) + ".bmp";
        check(dvu_write_bmp(at(bmp).c_str(), img.data(), w, 5), bmp);
        expect(bmp, "L", w, 5, img);
    }
    Bytes wide = grey_image(9, 3, 3), rows;
    for (int y = 0; y < 3; ++y)
        rows.insert(rows.end(), &wide[size_t(9 * y)], &wide[size_t(9 * y + 5)]);
    check(dvu_write_image(at("grey_pitched.ras").c_str(), wide.data(), 5, 3, 9), "pitched");
    expect("grey_pitched.ras", "L", 5, 3, rows);
}

// 12-bit samples scaled to bytes: sample * 255 / 4096, rounded.
void deep_file() {
    std::vector<unsigned short> words(size_t(5 * 4));
    Bytes bytes;
    for (size_t i = 0; i < words.size(); ++i) {
        words[i] = static_cast<unsigned short>(i * 215);
        bytes.push_back(static_cast<unsigned char>((words[i] * 255 + 2048) / 4096));
    }
    check(dvu_write_rasfile16(at("deep12.ras").c_str(), words.data(), 5, 4, 12), "deep12");
    expect("deep12.ras", "L", 5, 4, bytes);
}

void colour_files() {
    for (int w : {1, 2, 3, 5, 6}) {
        Bytes img = colour_image(w, 4);
        std::string bmp = "colour_w" + std::to_string(w) + ".bmp";
        check(dvu_write_bmp_24(at(bmp).c_str(), img.data(), w, 4), bmp);
        expect(bmp, "RGB", w, 4, as_rgb(img.data(), w, 4, w));
    }
    for (int w : {1, 2, 3, 5, 6}) {
        Bytes img = colour_image(w, 3);
        std::string ras = "colour_w" + std::to_string(w) + ".ras";
        check(dvu_write_rasfile24(at(ras).c_str(), img.data(), w, 3), ras);
        expect(ras, "RGB", w, 3, as_rgb(img.data(), w, 3, w));
    }
    Bytes pitched = colour_image(7, 3);
    check(dvu_write_image24(at("colour_pitched.ras").c_str(), pitched.data(), 4, 3, 7),
          "pitched24");
    expect("colour_pitched.ras", "RGB", 4, 3, as_rgb(pitched.data(), 4, 3, 7));
    Bytes squares(size_t(3 * 130 * 70));
    dax_dmy_data(squares.data(), 130, 70, 24);
    check(dvu_write_bmp_24(at("test_image.bmp").c_str(), squares.data(), 130, 70), "squares");
    expect("test_image.bmp", "RGB", 130, 70, as_rgb(squares.data(), 130, 70, 130));
}

// The rectangle of columns 3..9 and rows 2..5 of a 12 x 8 window: odd width, padded rows.
void window_file() {
    Bytes img = grey_image(12, 8, 99), rect;
    DvuWin *win = dvu_init_window(img.data(), 3, 2, 7, 4, 12, 8, 8);
    for (int y = 2; y < 6; ++y)
        rect.insert(rect.end(), &img[size_t(12 * y + 3)], &img[size_t(12 * y + 10)]);
    check(win ? dvu_write_window(at("window.ras").c_str(), win) : -1, "window");
    expect("window.ras", "L", 7, 4, rect);
    dvu_free_window(win);
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    dir = argv[1];
    grey_files();
    deep_file();
    colour_files();
    window_file();
    return failures ? 1 : 0;
}
