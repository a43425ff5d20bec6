// The SPI link to the on-board microcontroller: three byte-wide registers, byte escaping, and
// packets with two XOR check bytes. The microcontroller sits on the far side of two small
// FIFOs; the host polls their status bits. A stuck FIFO or a microcontroller that never
// answers must not hang the caller, so every poll gives up after QOR_SPI_WAIT_MS.

#include <cstdio>
#include <ctime>

#include "abi/register_map.h"
#include "board/spi_internal.h"
#include "libqor.h"

namespace {

using namespace qor::regs;
using namespace qor::timecode;

// Carries single bytes, text and checked packets between the host and the microcontroller. Sending
// a packet copies it, appends the two check bytes, then sends an unescaped start byte followed by
// the escaped contents; receiving undoes the escapes byte by byte and compares the check bytes.
// All waiting goes through wait_status, and a timeout there ends the packet in progress. Register
// addresses depend on the handle's spi_reg_base, which must be set before the first access.
constexpr int kPutStepUs = 10;
constexpr int kSendStepUs = 9;
constexpr int kGetStepUs = 10;

double now_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Polls the status register until `ready` holds, sleeping `step_us` between polls; false
// (reported) once QOR_SPI_WAIT_MS has passed. Time is measured, not counted in steps, as a
// loaded machine sleeps far longer than asked.
template <class Ready> bool wait_status(QorDev *dev, int step_us, Ready ready, const char *what) {
    double give_up = now_ms() + QOR_SPI_WAIT_MS;
    // The status is read again after every sleep and before the deadline is tested, so an overlong
    // sleep does not turn a ready FIFO into a timeout.
    while (!ready(static_cast<uint32_t>(qor_spi_get_stat(dev)))) {
        if (now_ms() > give_up) {
            std::fprintf(stderr, "SPI link: %s for %d ms; giving up\n", what, QOR_SPI_WAIT_MS);
            return false;
        }
        qor_usleep(step_us);
    }
    return true;
}

bool wait_transmit_room(QorDev *dev) {
    return wait_status(
        dev, kSendStepUs, [](uint32_t s) { return (s & kSpiStatusTransmitFull) == 0; },
        "transmit FIFO full");
}

bool send_escaped(QorDev *dev, unsigned char b) {
    // A zero goes out as kEscape, kEscapedZero and an escape byte is doubled, so no data byte
    // travels as a plain zero. Each of the two bytes waits for its own room in the FIFO.
    if (b == 0 || b == kEscape) {
        if (!wait_transmit_room(dev)) return false;
        qor_spi_put_byte(dev, kEscape);
        b = b == 0 ? kEscapedZero : kEscape;
    }
    if (!wait_transmit_room(dev)) return false;
    qor_spi_put_byte(dev, b);
    return true;
}

// The length check prints its first lines as lines of their own; the check-byte failure
// prints the same texts run together.
void dump_head(const unsigned char *buf, const char *line_end) {
    std::printf("\nPacket dump:%s", line_end);
    std::printf("\tcmd 0x%x len %d ", buf[0], buf[1]);
}

} // namespace

// With no base the register number is used as it is. Otherwise its low four bits are added to the
// base, bits 4 to 7 are dropped and the higher bits kept: base 0x80 and reg 0x1234 give 0x1284.
uint32_t qor::spi::register_at(const QorDev *dev, uint32_t reg) {
    if (dev->spi_reg_base == 0) return reg;
    return (dev->spi_reg_base + (reg & 0xF)) | (reg & ~0xFFu);
}

extern "C" QorDev *qor_spi_open(const char *name, int unit, uint32_t spi_base) {
    std::printf("Trying FEX unit %d\n", unit);
    QorDev *dev = qor_open(name, unit);
    if (!dev) return nullptr;
    dev->spi_reg_base = spi_base;
    if (qor_spi_get_stat(dev) & kSpiStatusNotMaster)
        std::fprintf(stderr, "Warning:  SPI unit is not master device; may be read-only\n");
    return dev;
}

extern "C" void qor_spi_close(QorDev *dev) { qor_close(dev); }

extern "C" uint32_t qor_spi_reg_read(QorDev *dev, uint32_t reg) {
    return qor_reg_read(dev, qor::spi::register_at(dev, reg));
}

extern "C" void qor_spi_reg_write(QorDev *dev, uint32_t reg, uint32_t value) {
    qor_reg_write(dev, qor::spi::register_at(dev, reg), value);
}

extern "C" void qor_spi_flush_fifo(QorDev *dev) {
    qor_spi_reg_write(dev, kSpiStatus, kSpiStatusFlush);
    qor_spi_reg_write(dev, kSpiStatus, 0);
}

extern "C" int qor_spi_get_stat(QorDev *dev) {
    return static_cast<int>(qor_spi_reg_read(dev, kSpiStatus) & 0xFF);
}

extern "C" int qor_spi_fifo_empty(QorDev *dev) {
    return (qor_spi_get_stat(dev) & kSpiStatusReceiveEmpty) ? 1 : 0;
}

// Does not look at the FIFO, so the caller has to make sure there is room first.
extern "C" int qor_spi_put_byte(QorDev *dev, int b) {
    qor_spi_reg_write(dev, kSpiData, static_cast<uint32_t>(b) & 0xFF);
    return b;
}

// Sends the text without escapes and waits for an empty FIFO before each byte. On a timeout the
// earlier bytes have already gone out.
extern "C" const char *qor_spi_putstr(QorDev *dev, const char *text) {
    for (const char *p = text; *p; ++p) {
        if (!wait_status(
                dev, kPutStepUs, [](uint32_t s) { return (s & kSpiStatusTransmitEmpty) != 0; },
                "transmit FIFO not empty"))
            return nullptr;
        qor_spi_put_byte(dev, static_cast<unsigned char>(*p));
    }
    return text;
}

extern "C" int qor_spi_send_binary(QorDev *dev, int b) {
    return send_escaped(dev, static_cast<unsigned char>(b)) ? 0 : -1;
}

extern "C" int qor_spi_get_byte(QorDev *dev) {
    if (!wait_status(
            dev, kGetStepUs, [](uint32_t s) { return (s & kSpiStatusReceiveEmpty) == 0; },
            "no byte from the microcontroller"))
        return -1;
    int b = static_cast<int>(qor_spi_reg_read(dev, kSpiData) & 0xFF);
    qor_spi_reg_write(dev, kSpiReceiveAck, 0);
    return b;
}

extern "C" int qor_spi_get_byte_nointr(QorDev *dev) { return qor_spi_get_byte(dev); }

extern "C" int qor_spi_get_binary(QorDev *dev, unsigned char *b) {
    int c = qor_spi_get_byte(dev);
    // A plain zero is as much a failure as a timeout, since zeros are expected in escaped form.
    if (c <= 0) return -1;
    if (c == kEscape) {
        c = qor_spi_get_byte(dev);
        if (c == kEscapedZero)
            c = 0;
        else if (c != kEscape)
            return -1;
    }
    *b = static_cast<unsigned char>(c);
    return 0;
}

// The complement of the XOR of the bytes at even offsets; no polynomial CRC is involved.
extern "C" unsigned char qor_crc16_lowbyte(const unsigned char *buf, int count) {
    unsigned char x = 0;
    for (int i = 0; i < count; i += 2)
        x ^= buf[i];
    return static_cast<unsigned char>(~x);
}

extern "C" unsigned char qor_crc16_highbyte(const unsigned char *buf, int count) {
    unsigned char x = 0;
    // With an odd count the loop also takes in buf[count], which in a packet is the low check
    // byte, so that byte must be stored before this is called. For the hex bytes 10 01 05 the low
    // byte is ~(10 ^ 05) = EA and the high byte ~(01 ^ EA) = 14.
    for (int i = 1; i < count + 1; i += 2)
        x ^= buf[i];
    return static_cast<unsigned char>(~x);
}

extern "C" int qor_spi_send_packet(QorDev *dev, const unsigned char *pkt) {
    int n = pkt[1];
    if (n > QOR_SPI_MAX_DATA) {
        std::fprintf(stderr,
                     "qor_spi_send_packet: length %d is more than the %d the "
                     "microcontroller takes\n",
                     n, QOR_SPI_MAX_DATA);
        return -1;
    }
    unsigned char buf[QOR_SPI_PKT_BYTES];
    for (int i = 0; i < n + 2; ++i)
        buf[i] = pkt[i];
    buf[n + 2] = qor_crc16_lowbyte(buf, n + 2);
    buf[n + 3] = qor_crc16_highbyte(buf, n + 2);
    if (!wait_transmit_room(dev)) return -1;
    qor_spi_put_byte(dev, kPacketStart);
    for (int i = 0; i < n + 4; ++i)
        if (!send_escaped(dev, buf[i])) return -1;
    return 0;
}

// The first byte read is taken as the command, with no search for a start byte. A return of 0 is a
// good packet without data; failures are -1.
extern "C" int qor_spi_get_pkt(QorDev *dev, unsigned char *buf) {
    if (qor_spi_get_binary(dev, &buf[0]) != 0 || qor_spi_get_binary(dev, &buf[1]) != 0) return -1;
    int n = buf[1];
    if (n > QOR_SPI_MAX_DATA) {
        std::printf("Packet length check failed\n");
        dump_head(buf, "\n");
        std::printf("\n\n");
        return -1;
    }
    for (int i = 2; i < n + 4; ++i)
        if (qor_spi_get_binary(dev, &buf[i]) != 0) return -1;
    if (buf[n + 2] == qor_crc16_lowbyte(buf, n + 2) && buf[n + 3] == qor_crc16_highbyte(buf, n + 2))
        return n;
    std::printf("crc check failed");
    dump_head(buf, "");
    for (int i = 2; i < n + 4; ++i)
        std::printf(" pkt[%d] 0x%x ", i, buf[i]);
    std::printf("\n");
    return -1;
}

extern "C" uint64_t qor_spi_get_time_pkt(QorDev *dev) {
    static unsigned char buf[QOR_SPI_PKT_BYTES];
    int n = qor_spi_get_pkt(dev, buf);
    if (n < 0 || !qor::spi::is_time_packet(buf[0])) return 0;
    uint64_t value = 0;
    // Up to seven data bytes fill bits 0 to 55, lowest byte first, and the command byte goes into
    // bits 56 to 63. Two data bytes 0x34, 0x12 give 0x1234 in the low bits, with zeros up to bit
    // 55.
    for (int i = 0; i < n && i < 7; ++i)
        value |= static_cast<uint64_t>(buf[2 + i]) << (8 * i);
    return value | static_cast<uint64_t>(buf[0]) << 56;
}
