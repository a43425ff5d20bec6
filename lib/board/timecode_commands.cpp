// The timecode microcontroller's commands: each is one packet, answered by ACK or NAK. The
// microcontroller may have time packets queued ahead of its answer, so the host reads past
// other bytes to the answer, but only so far: a microcontroller that never answers ends the
// command after QOR_SPI_REPLY_BYTES bytes or one byte wait without a byte.

#include <cstdio>
#include <initializer_list>
#include <vector>

#include "board/spi_internal.h"
#include "libqor.h"

namespace {

using namespace qor::spi;

enum class Reply { Ack, Nak, None };

constexpr int kLoaderAttempts = 20;
constexpr int kLoaderPauseMs = 100;
constexpr int kVersionPauseMs = 2000;
constexpr int kVersionMask = 0x7F;
constexpr uint32_t kInternalRates[] = {1000000, 8000000, 12000000, 16000000};

// Reads to the answer; every other byte goes to `other`, when given.
Reply read_reply(QorDev *dev, void (*other)(int) = nullptr) {
    for (int i = 0; i < QOR_SPI_REPLY_BYTES; ++i) {
        int b = qor_spi_get_byte(dev);
        if (b < 0) return Reply::None;
        if (b == QOR_SPI_ACK) return Reply::Ack;
        if (b == QOR_SPI_NAK) return Reply::Nak;
        if (other) other(b);
    }
    return Reply::None;
}

bool send(QorDev *dev, unsigned char command, std::initializer_list<unsigned char> data) {
    std::vector<unsigned char> pkt{command, static_cast<unsigned char>(data.size())};
    pkt.insert(pkt.end(), data);
    return qor_spi_send_packet(dev, pkt.data()) == 0;
}

// The exchange of the commands that report a NAK as a command fault.
int exchange(QorDev *dev, const char *name, unsigned char command,
             std::initializer_list<unsigned char> data) {
    if (!dev || !send(dev, command, data)) return -1;
    switch (read_reply(dev)) {
    case Reply::Ack:
        return 0;
    case Reply::Nak:
        std::printf("Got NAK; command fault.\n");
        return -1;
    case Reply::None:
        break;
    }
    std::fprintf(stderr, "timeout waiting for ACK or NAK; %s failed\n", name);
    return -1;
}

int report_outcome(Reply r, const char *name) {
    if (r == Reply::Ack) {
        std::printf("Got ACK; command succeeded.\n");
        return 0;
    }
    if (r == Reply::Nak)
        std::printf("Got NAK; command fault.\n");
    else
        std::fprintf(stderr, "timeout waiting for ACK or NAK; %s failed\n", name);
    return -1;
}

unsigned char byte_of(uint32_t v, int i) { return static_cast<unsigned char>(v >> (8 * i)); }

bool legal_clock(int source, uint32_t hz) {
    if (source != 0 && source != 1) {
        std::printf("Illegal clock_sel value: must be 0 for internal or 1 for external clock.\n");
        return false;
    }
    if (source == 1) return true;
    for (uint32_t rate : kInternalRates)
        if (hz == rate) return true;
    std::printf("Illegal internal clock_hz value.  Must be one of:\n");
    std::printf("1000000, 8000000, 12000000 or 16000000.\n");
    return false;
}

void print_waiting(int b) { std::printf("Waiting for ACK/NAK got %x\n", b); }

// One knock on the microcontroller's door: the first attention wakes it, the flush drops
// whatever it said then, and the second attention's answer is the one that counts.
int attention(QorDev *dev) {
    std::printf("Attention msp430:\n");
    qor_spi_put_byte(dev, kAttention);
    qor_msleep(kLoaderPauseMs);
    qor_spi_flush_fifo(dev);
    qor_msleep(kLoaderPauseMs);
    qor_spi_put_byte(dev, kAttention);
    qor_msleep(kLoaderPauseMs);
    return qor_spi_get_byte(dev);
}

// 0 on ACK, -1 on NAK or silence (a microcontroller that said nothing at all will not say
// more when asked again), 1 to try again.
int loader_answer(int b) {
    if (b == QOR_SPI_ACK) return 0;
    if (b < 0) return -1;
    if (b == QOR_SPI_NAK) {
        std::printf("Expected ACK (0x90) got NAK (0x%x)\n", b);
        return -1;
    }
    std::printf("Expected ACK (0x90) got 0x%x\n", b);
    return 1;
}

} // namespace

extern "C" int qor_set_timecode_enable(QorDev *dev, int on) {
    if (!dev || !send(dev, kTimecodeEnable, {static_cast<unsigned char>(on)})) return -1;
    switch (read_reply(dev)) {
    case Reply::Ack:
        return 0;
    case Reply::Nak:
        std::fprintf(stderr, "qor_set_timecode_enable %d failed on NAK\n", on);
        return -1;
    case Reply::None:
        break;
    }
    std::fprintf(stderr, "timeout waiting for ACK or NAK; qor_set_timecode_enable %d failed\n", on);
    return -1;
}

extern "C" int qor_set_timecode_raw(QorDev *dev, int on) {
    if (!dev || !send(dev, kRawMode, {static_cast<unsigned char>(on)})) return -1;
    int rc = report_outcome(read_reply(dev), "qor_set_timecode_raw");
    // Each time format goes with its own seconds offset: none for raw fields, one second for
    // seconds since the epoch.
    unsigned char offset = on == 0 ? 1 : 0;
    if (exchange(dev, "qor_set_timecode_raw", kSecondsOffset, {offset}) != 0) rc = -1;
    return rc;
}

extern "C" int qor_set_timecode_seconds_offset(QorDev *dev, int seconds) {
    return exchange(dev, "qor_set_timecode_seconds_offset", kSecondsOffset,
                    {static_cast<unsigned char>(seconds)});
}

extern "C" int qor_enable_timecode_programmable_year(QorDev *dev, int year) {
    uint32_t y = static_cast<uint32_t>(year);
    return exchange(dev, "qor_enable_timecode_programmable_year", kYearOn,
                    {byte_of(y, 0), byte_of(y, 1)});
}

extern "C" int qor_disable_timecode_programmable_year(QorDev *dev) {
    return exchange(dev, "qor_disable_timecode_programmable_year", kYearOff, {});
}

extern "C" int qor_set_msp430_clock(QorDev *dev, int source, uint32_t hz) {
    std::printf("\nSet msp430 clock source to %d and hz rate to %d:\n\n", source,
                static_cast<int>(hz));
    if (!dev || !legal_clock(source, hz)) return -1;
    if (qor_set_timecode_enable(dev, 0) != 0) return -1;
    int rc = -1;
    if (send(dev, kClock,
             {static_cast<unsigned char>(source), byte_of(hz, 0), byte_of(hz, 1), byte_of(hz, 2),
              byte_of(hz, 3)}))
        rc = report_outcome(read_reply(dev, print_waiting), "qor_set_msp430_clock");
    if (qor_set_timecode_enable(dev, 1) != 0) rc = -1;
    qor_spi_flush_fifo(dev);
    return rc;
}

extern "C" int qor_get_timecode_version(QorDev *dev) {
    if (!dev || qor_set_timecode_enable(dev, 0) != 0) return -1;
    // The output must fall quiet, or the answer would be lost among time packets.
    qor_msleep(kVersionPauseMs);
    qor_spi_flush_fifo(dev);
    qor_spi_put_byte(dev, kVersionQuery);
    int b = qor_spi_get_byte(dev);
    qor_set_timecode_enable(dev, 1);
    return b < 0 ? -1 : b & kVersionMask;
}

extern "C" int qor_spi_invoke_flash_loader(QorDev *dev) {
    if (!dev) return -1;
    int rc = -1;
    for (int attempt = 0; attempt < kLoaderAttempts; ++attempt) {
        int answer = loader_answer(attention(dev));
        if (answer <= 0) {
            rc = answer;
            break;
        }
    }
    if (rc == 0)
        std::printf("Flash programming mode started.\n");
    else
        std::printf("Flash programming mode faulted.  Insure that firmware is properly loaded.\n");
    for (int left = 0; left < QOR_SPI_REPLY_BYTES && !qor_spi_fifo_empty(dev); ++left) {
        std::printf("Flushing SPI FIFO (0x%x left in fifo)\n", qor_spi_get_byte(dev));
        qor_spi_flush_fifo(dev);
    }
    return rc;
}
