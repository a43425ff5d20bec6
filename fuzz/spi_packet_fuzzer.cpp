// Fuzz target for what the timecode microcontroller sends as the SPI link reads it. Whatever
// bytes arrive, a packet read, a time packet read and a poll of the time display must end with
// a result inside their bounds, never a crash, an overrun or a wait past the link's limit.
//
// The bytes come from the virtual microcontroller of a general-purpose board, as if it had
// sent them, padded so that every read finds a byte at once: a read that waited for the
// link's limit would cost a second per input.

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "libqor.h"
#include "sim/qorsim.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kUnit = 0x60;
// The most a packet read takes: every byte of the longest packet escaped.
constexpr size_t kPacketReadMost = 2 * QOR_SPI_PKT_BYTES;
constexpr size_t kInputMost = 256;
constexpr uint8_t kFiller = 0x41;

struct Board {
    fs::path dir;
    QorDev *dev = nullptr;
    Board() {
        char tmpl[] = "/tmp/spi-packet-fuzz-XXXXXX";
        if (!mkdtemp(tmpl)) std::abort();
        dir = tmpl;
        std::ofstream(dir / "boards") << "board: fex\ndevice_id: 65\n";
        setenv("QORSIM", (dir / "boards").c_str(), 1);
        setenv("QORSIM_DIR", (dir / "state").c_str(), 1);
        if (!std::freopen("/dev/null", "w", stdout)) std::abort();
        dev = qor_spi_open("fex", 0, 0);
        if (!dev) std::abort();
    }
    ~Board() {
        qor_spi_close(dev);
        fs::remove_all(dir);
    }
    void arrive(const uint8_t *data, size_t size, size_t padding) {
        qor_spi_flush_fifo(dev);
        std::vector<uint8_t> bytes(data, data + std::min(size, kInputMost));
        bytes.resize(bytes.size() + padding, kFiller);
        qorsim::timecode_arrive("fex0", kUnit, bytes);
    }
};

void check(bool ok) {
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static Board board;
    board.arrive(data, size, kPacketReadMost);
    std::vector<unsigned char> buf(QOR_SPI_PKT_BYTES);
    int n = qor_spi_get_pkt(board.dev, buf.data());
    check(n >= -1 && n <= QOR_SPI_MAX_DATA);
    board.arrive(data, size, kPacketReadMost);
    uint64_t t = qor_spi_get_time_pkt(board.dev);
    check(t == 0 || t >> 56 == 3 || t >> 56 == 5);
    // A poll reads up to 16 bytes and one packet; a 0 byte ends the display early.
    board.arrive(data, size, kPacketReadMost + 16);
    check(qor_spi_display_time(board.dev, 1) == 0);
    return 0;
}
