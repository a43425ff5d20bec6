// The polling display of the time the microcontroller sends, beside the computer's clock: a
// diagnostic for checking that the IRIG input is decoded and stamped as expected. Current
// firmware sends time packets; older firmware sends the seconds as hexadecimal digits, least
// significant first, ended by a 0 byte.

#include <cctype>
#include <cstdio>
#include <ctime>

#include "board/spi_internal.h"
#include "libqor.h"

namespace {

constexpr int kBytesPerPoll = 16;
constexpr int kIdlePollMs = 10;
constexpr unsigned char kPacketStart = 0x82;
constexpr uint64_t kDataMask = (uint64_t{1} << 56) - 1;

struct Poll {
    uint64_t time = 0;
    bool packet = false; // the new format
    bool end = false;    // a 0 byte ended the display
};

int hex_value(int c) {
    if (std::isdigit(c)) return c - '0';
    return std::tolower(c) - 'a' + 10;
}

// Reads one poll's bytes: a packet, or hexadecimal digits of the old format.
Poll read_poll(QorDev *dev) {
    Poll p;
    for (int i = 0, shift = 0; i < kBytesPerPoll && !qor_spi_fifo_empty(dev); ++i) {
        int b = qor_spi_get_byte(dev);
        if (b < 0) break;
        if (b == 0) {
            p.end = true;
            break;
        }
        if (b == kPacketStart) {
            p.time = qor_spi_get_time_pkt(dev);
            p.packet = true;
            if (p.time == 0) std::printf("Searching for timestamp packet version...\n");
            break;
        }
        if (std::isxdigit(b) && shift < 64) {
            p.time |= static_cast<uint64_t>(hex_value(b)) << shift;
            shift += 4;
        }
    }
    return p;
}

void print_fields(uint32_t w) {
    std::printf("IRIG-B BCD values:  seconds %d minutes %d hours %d day-of-year %d year %d\n",
                w & 0x3F, w >> 6 & 0x3F, w >> 12 & 0x1F, w >> 17 & 0x1FF, w >> 26 & 0x3F);
}

void show(QorDev *dev, int loop, const Poll &p) {
    static char board_text[64], computer_text[64];
    uint64_t value = p.time & kDataMask;
    time_t board = static_cast<time_t>(value);
    time_t computer = time(nullptr);
    if (!ctime_r(&board, board_text) || !ctime_r(&computer, computer_text)) {
        std::printf("Flushing SPI fifo...\n");
        qor_spi_flush_fifo(dev);
        return;
    }
    std::printf("\n\nPolling loop %d (%s spi format; press Control-C to end loop)\n\n", loop,
                p.packet ? "new" : "old");
    if (p.time >> 56 == qor::spi::kTimeFields)
        print_fields(static_cast<uint32_t>(value));
    else
        std::printf("IRIG-B seconds:    %010d;  TZ corrected:  %s", static_cast<int>(value),
                    board_text);
    std::printf("Computer seconds:  %010d;  TZ corrected:  %s", static_cast<int>(computer),
                computer_text);
    std::fflush(stdout);
}

} // namespace

extern "C" int qor_spi_display_time(QorDev *dev, int loops) {
    if (!dev) return -1;
    for (int loop = 1; loops == 0 || loop <= loops; ++loop) {
        if (qor_spi_fifo_empty(dev)) {
            qor_msleep(kIdlePollMs);
            continue;
        }
        Poll p = read_poll(dev);
        if (p.end) break;
        if (p.time != 0) show(dev, loop, p);
        if (!p.packet) qor_spi_flush_fifo(dev);
    }
    return 0;
}
