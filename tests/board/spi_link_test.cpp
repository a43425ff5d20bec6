// The SPI link to the timecode microcontroller, end to end against the virtual one: what it
// received on the wire, the settings it keeps, the time packets it sends from the board's IRIG
// source, and the host's handling of refusals, garbled packets and silence.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "libqor.h"
#include "sim/qorsim.h"
#include "support/capture.h"
#include "support/virtual_board.h"

namespace {

constexpr uint32_t kUnit = 0x60; // the general-purpose board's link
// 2026-12-15 19:30:45 UTC: no byte of it, or of its packets, is an ACK or a NAK.
constexpr uint64_t kSeconds = 1797363045;

std::string hex(const std::vector<uint8_t> &bytes) {
    std::string out;
    char b[4];
    for (uint8_t v : bytes) {
        std::snprintf(b, sizeof b, "%s%02X", out.empty() ? "" : " ", v);
        out += b;
    }
    return out;
}

class SpiLink : public VirtualBoardTest {
  protected:
    void open(const std::string &extra = "") {
        use_boards("board: fex\ndevice_id: 65\n" + extra);
        CaptureStream out(stdout);
        dev_.reset(qor_spi_open("fex", 0, 0));
        opened_ = out.finish();
        ASSERT_TRUE(dev_);
    }
    QorDev *dev() { return dev_.get(); }
    qorsim::TimecodeUnit unit() { return qorsim::timecode_unit("fex0", kUnit).value(); }
    // The bytes the microcontroller receives while `action` runs, in hexadecimal.
    std::string wire(const std::function<void()> &action) {
        size_t before = unit().received.size();
        action();
        std::vector<uint8_t> all = unit().received;
        return hex(std::vector<uint8_t>(all.begin() + static_cast<long>(before), all.end()));
    }
    void hold_clock(uint64_t seconds, uint32_t clocks = 0, uint32_t rate = 1000000) {
        ASSERT_TRUE(qorsim::set_irig_time("fex0", {seconds, clocks, rate, false}));
    }
    // The next time packet, after its start byte.
    uint64_t next_time_packet() {
        EXPECT_EQ(qor_spi_get_byte(dev()), 0x82);
        return qor_spi_get_time_pkt(dev());
    }

    Handle dev_;
    std::string opened_;
};

struct WireCase {
    const char *what;
    std::function<int(QorDev *)> command;
    const char *bytes;
};

// Every command's packet as the microcontroller received it, escapes and check bytes included.
TEST_F(SpiLink, CommandsPutTheirPacketsOnTheWire) {
    open();
    const WireCase cases[] = {
        {"seconds offset 2", [](QorDev *d) { return qor_set_timecode_seconds_offset(d, 2); },
         "82 06 01 02 FB 05"},
        {"disable year", [](QorDev *d) { return qor_disable_timecode_programmable_year(d); },
         "82 0A 5C 7A F5 FF"},
        {"enable output", [](QorDev *d) { return qor_set_timecode_enable(d, 1); },
         "82 01 01 01 FF 01"},
        {"disable output", [](QorDev *d) { return qor_set_timecode_enable(d, 0); },
         "82 01 01 5C 7A FE 5C 7A"},
        {"year 2024", [](QorDev *d) { return qor_enable_timecode_programmable_year(d, 2024); },
         "82 09 02 E8 07 1E FA"},
        {"offset 0x5C", [](QorDev *d) { return qor_set_timecode_seconds_offset(d, 0x5C); },
         "82 06 01 5C 5C A5 5B"},
        {"raw on", [](QorDev *d) { return qor_set_timecode_raw(d, 1); },
         "82 04 01 01 FA 04 82 06 01 5C 7A F9 07"},
        {"raw off", [](QorDev *d) { return qor_set_timecode_raw(d, 0); },
         "82 04 01 5C 7A FB 05 82 06 01 01 F8 06"},
        {"external clock", [](QorDev *d) { return qor_set_msp430_clock(d, 1, 32768); },
         "82 01 01 5C 7A FE 5C 7A 82 02 05 01 5C 7A 80 5C 7A 5C 7A 7C 86 82 01 01 01 FF 01"},
        {"internal clock", [](QorDev *d) { return qor_set_msp430_clock(d, 0, 8000000); },
         "82 01 01 5C 7A FE 5C 7A 82 02 05 5C 7A 5C 7A 12 7A 5C 7A EF 6F 82 01 01 01 FF 01"},
    };
    for (const WireCase &c : cases) {
        CaptureStream out(stdout);
        int rc = -2;
        std::string bytes = wire([&] { rc = c.command(dev()); });
        out.finish();
        EXPECT_EQ(bytes, c.bytes) << c.what;
        EXPECT_EQ(rc, 0) << c.what;
    }
    EXPECT_EQ(unit().naks, 0u);
}

TEST_F(SpiLink, SingleBytesAreEscaped) {
    open();
    const std::pair<int, const char *> cases[] = {
        {0x00, "5C 7A"}, {0x5C, "5C 5C"}, {0x82, "82"}, {0x7A, "7A"}};
    for (const auto &[byte, bytes] : cases)
        EXPECT_EQ(wire([&, b = byte] { EXPECT_EQ(qor_spi_send_binary(dev(), b), 0); }), bytes)
            << byte;
}

// Text goes out as it is, unescaped, and the firmware ignores bytes outside its packets.
TEST_F(SpiLink, TextGoesOutUnescaped) {
    open();
    const char *text = "\\zA";
    EXPECT_EQ(wire([&] { EXPECT_EQ(qor_spi_putstr(dev(), text), text); }), "5C 7A 41");
    EXPECT_EQ(unit().acks + unit().naks, 0u);
    EXPECT_EQ(qor_spi_fifo_empty(dev()), 1);
}

// The settings the microcontroller took are the ones the commands carried.
TEST_F(SpiLink, TheMicrocontrollerKeepsWhatItWasSent) {
    open();
    CaptureStream out(stdout);
    ASSERT_EQ(qor_set_timecode_raw(dev(), 1), 0);
    ASSERT_EQ(qor_set_timecode_seconds_offset(dev(), 17), 0);
    ASSERT_EQ(qor_enable_timecode_programmable_year(dev(), 2030), 0);
    ASSERT_EQ(qor_set_msp430_clock(dev(), 1, 4000000), 0);
    std::string printed = out.finish();
    qorsim::TimecodeUnit u = unit();
    EXPECT_TRUE(u.raw);
    EXPECT_EQ(u.offset, 17u);
    EXPECT_TRUE(u.year_on);
    EXPECT_EQ(u.year, 2030u);
    EXPECT_EQ(u.clock_source, 1u);
    EXPECT_EQ(u.clock_hz, 4000000u);
    EXPECT_TRUE(u.output_on); // the clock command leaves the output on
    EXPECT_EQ(printed, "Got ACK; command succeeded.\n"
                       "\nSet msp430 clock source to 1 and hz rate to 4000000:\n\n"
                       "Got ACK; command succeeded.\n");
    ASSERT_EQ(qor_disable_timecode_programmable_year(dev()), 0);
    EXPECT_FALSE(unit().year_on);
}

// Values the firmware cannot take are refused: the NAK is reported and the call fails.
TEST_F(SpiLink, RefusedCommandsReportTheNak) {
    open();
    struct Case {
        const char *what;
        std::function<int(QorDev *)> command;
        const char *out, *err;
    };
    const Case cases[] = {
        {"enable 2", [](QorDev *d) { return qor_set_timecode_enable(d, 2); }, "",
         "qor_set_timecode_enable 2 failed on NAK\n"},
        {"year 1999", [](QorDev *d) { return qor_enable_timecode_programmable_year(d, 1999); },
         "Got NAK; command fault.\n", ""},
        {"raw 3", [](QorDev *d) { return qor_set_timecode_raw(d, 3); }, "Got NAK; command fault.\n",
         ""},
        {"external clock at 0 Hz", [](QorDev *d) { return qor_set_msp430_clock(d, 1, 0); },
         "\nSet msp430 clock source to 1 and hz rate to 0:\n\nGot NAK; command fault.\n", ""},
    };
    for (const Case &c : cases) {
        CaptureStream out(stdout), err(stderr);
        EXPECT_EQ(c.command(dev()), -1) << c.what;
        EXPECT_EQ(err.finish(), c.err) << c.what;
        EXPECT_EQ(out.finish(), c.out) << c.what;
    }
    EXPECT_EQ(unit().naks, 4u);
    EXPECT_FALSE(unit().year_on);
}

// Illegal clock settings never reach the link; the external source takes any rate.
TEST_F(SpiLink, IllegalClockSettingsSendNothing) {
    open();
    struct Case {
        int source;
        uint32_t hz;
        const char *printed;
    };
    const Case cases[] = {
        {0, 32768,
         "\nSet msp430 clock source to 0 and hz rate to 32768:\n\nIllegal internal clock_hz "
         "value.  Must be one of:\n1000000, 8000000, 12000000 or 16000000.\n"},
        {2, 8000000,
         "\nSet msp430 clock source to 2 and hz rate to 8000000:\n\nIllegal clock_sel value: "
         "must be 0 for internal or 1 for external clock.\n"},
    };
    for (const Case &c : cases) {
        CaptureStream out(stdout);
        std::string bytes =
            wire([&] { EXPECT_EQ(qor_set_msp430_clock(dev(), c.source, c.hz), -1); });
        EXPECT_EQ(out.finish(), c.printed);
        EXPECT_EQ(bytes, "");
    }
}

TEST_F(SpiLink, CheckBytesFollowTheirPositions) {
    const unsigned char offset[] = {0x06, 0x01, 0x02, 0xFB};
    EXPECT_EQ(qor_crc16_lowbyte(offset, 3), 0xFB);
    EXPECT_EQ(qor_crc16_highbyte(offset, 3), 0x05);
    const unsigned char year_off[] = {0x0A, 0x00, 0xF5};
    EXPECT_EQ(qor_crc16_lowbyte(year_off, 2), 0xF5);
    EXPECT_EQ(qor_crc16_highbyte(year_off, 2), 0xFF);
}

// Time packets carry the source's time with the unit's offset and year, as seconds since the
// epoch or as IRIG-B fields; a held source sends one a second, so a new second brings the next.
TEST_F(SpiLink, TimePacketsCarryTheSourcesTime) {
    open();
    hold_clock(kSeconds);
    ASSERT_EQ(qor_set_timecode_enable(dev(), 1), 0);
    EXPECT_EQ(next_time_packet(), uint64_t{3} << 56 | kSeconds);
    EXPECT_EQ(qor_spi_fifo_empty(dev()), 1);

    CaptureStream out(stdout);
    ASSERT_EQ(qor_set_timecode_raw(dev(), 1), 0);
    ASSERT_EQ(qor_set_timecode_seconds_offset(dev(), 5), 0);
    out.finish();
    hold_clock(kSeconds + 1);
    // 19:30:51 on day 349 of (20)26.
    uint64_t fields = 51 | 30 << 6 | 19 << 12 | 349 << 17 | uint64_t{26} << 26;
    EXPECT_EQ(next_time_packet(), uint64_t{5} << 56 | fields);

    CaptureStream again(stdout);
    ASSERT_EQ(qor_set_timecode_raw(dev(), 0), 0);
    again.finish();
    ASSERT_EQ(qor_set_timecode_seconds_offset(dev(), 5), 0);
    ASSERT_EQ(qor_enable_timecode_programmable_year(dev(), 2030), 0);
    hold_clock(kSeconds + 2);
    // The same day and time in 2030, five seconds on.
    EXPECT_EQ(next_time_packet(), uint64_t{3} << 56 | 1923593452);
}

TEST_F(SpiLink, NothingIsSentWhileTheOutputIsOff) {
    open();
    hold_clock(kSeconds);
    ASSERT_EQ(qor_set_timecode_enable(dev(), 0), 0);
    hold_clock(kSeconds + 1);
    EXPECT_EQ(qor_spi_fifo_empty(dev()), 1);
    EXPECT_EQ(qor_spi_fifo_empty(dev()), 1);
}

// Garbled packets from the microcontroller: -1, the dump where the packet got that far, and
// no read past the caller's buffer (which ASan guards at its end).
TEST_F(SpiLink, GarbledPacketsAreRefused) {
    struct Case {
        const char *fault;
        const char *dump;
    };
    const Case cases[] = {
        {"bad_check", "crc check failed\nPacket dump:\tcmd 0x3 len 4  pkt[2] 0x65  pkt[3] 0x95 "
                      " pkt[4] 0x21  pkt[5] 0x6b  pkt[6] 0xb8  pkt[7] 0x4 \n"},
        {"long_packet", "Packet length check failed\n\nPacket dump:\n\tcmd 0x3 len 61 \n\n"},
        {"bad_escape", ""},
        {"raw_zero", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fault);
        open(std::string("timecode_fault: 0x60 ") + c.fault + "\n");
        qor_spi_flush_fifo(dev()); // what the last case left behind
        hold_clock(kSeconds);
        ASSERT_EQ(qor_set_timecode_enable(dev(), 1), 0);
        ASSERT_EQ(qor_spi_get_byte(dev()), 0x82);
        std::vector<unsigned char> buf(QOR_SPI_PKT_BYTES);
        CaptureStream out(stdout);
        EXPECT_EQ(qor_spi_get_pkt(dev(), buf.data()), -1);
        EXPECT_EQ(out.finish(), c.dump);
        dev_.reset();
    }
}

TEST_F(SpiLink, AGarbledTimePacketReadsAsNoTime) {
    open("timecode_fault: 0x60 bad_check\n");
    hold_clock(kSeconds);
    ASSERT_EQ(qor_set_timecode_enable(dev(), 1), 0);
    CaptureStream out(stdout);
    EXPECT_EQ(next_time_packet(), 0u);
}

// A microcontroller that never answers: each call reports and fails within the link's limit.
TEST_F(SpiLink, ASilentMicrocontrollerEndsEachCall) {
    open("timecode_fault: 0x60 silent\n");
    struct Case {
        const char *what;
        std::function<int(QorDev *)> call;
        const char *err_contains;
    };
    const Case cases[] = {
        {"enable", [](QorDev *d) { return qor_set_timecode_enable(d, 1); },
         "timeout waiting for ACK or NAK; qor_set_timecode_enable 1 failed\n"},
        {"offset", [](QorDev *d) { return qor_set_timecode_seconds_offset(d, 2); },
         "timeout waiting for ACK or NAK; qor_set_timecode_seconds_offset failed\n"},
        {"byte", [](QorDev *d) { return qor_spi_get_byte(d); },
         "SPI link: no byte from the microcontroller for 1000 ms; giving up\n"},
        {"flash loader", [](QorDev *d) { return qor_spi_invoke_flash_loader(d); },
         "no byte from the microcontroller"},
    };
    for (const Case &c : cases) {
        CaptureStream out(stdout), err(stderr);
        EXPECT_EQ(c.call(dev()), -1) << c.what;
        out.finish();
        EXPECT_NE(err.finish().find(c.err_contains), std::string::npos) << c.what;
    }
    EXPECT_GT(unit().received.size(), 0u);
}

TEST_F(SpiLink, TheVersionQueryAnswersTheFirmwaresVersion) {
    open("timecode_version: 0x2a\n");
    EXPECT_EQ(qor_get_timecode_version(dev()), 0x2a);
    EXPECT_TRUE(unit().output_on);
    EXPECT_NE(hex(unit().received).find("81 82 01 01 01 FF 01"), std::string::npos);
}

TEST_F(SpiLink, TheFlashLoaderStartsOnAnAcknowledgedAttention) {
    open();
    CaptureStream out(stdout);
    EXPECT_EQ(qor_spi_invoke_flash_loader(dev()), 0);
    EXPECT_EQ(out.finish(), "Attention msp430:\nFlash programming mode started.\n");
    EXPECT_EQ(unit().attentions, 2u);
    EXPECT_EQ(hex(unit().received), "80 80");
}

TEST_F(SpiLink, AFlashLoaderRefusalEndsTheAttempts) {
    open("timecode_fault: 0x60 nak\n");
    CaptureStream out(stdout);
    EXPECT_EQ(qor_spi_invoke_flash_loader(dev()), -1);
    EXPECT_EQ(out.finish(), "Attention msp430:\nExpected ACK (0x90) got NAK (0xa0)\n"
                            "Flash programming mode faulted.  Insure that firmware is properly "
                            "loaded.\n");
}

TEST_F(SpiLink, OpeningNamesTheUnitAndWarnsWhenNotMaster) {
    open();
    EXPECT_EQ(opened_, "Trying FEX unit 0\n");
    EXPECT_EQ(dev()->spi_reg_base, 0u);
    dev_.reset();
    use_boards("board: fex\ndevice_id: 65\ntimecode_fault: 0x60 not_master\n");
    CaptureStream out(stdout), err(stderr);
    Handle d(qor_spi_open("fex", 0, 0));
    out.finish();
    ASSERT_TRUE(d);
    EXPECT_NE(err.finish().find("Warning:  SPI unit is not master device; may be read-only\n"),
              std::string::npos);
}

TEST_F(SpiLink, OversizedPacketsAreNotSent) {
    open();
    std::vector<unsigned char> pkt(QOR_SPI_PKT_BYTES + 8, 1);
    pkt[1] = 61;
    CaptureStream err(stderr);
    EXPECT_EQ(wire([&] { EXPECT_EQ(qor_spi_send_packet(dev(), pkt.data()), -1); }), "");
    EXPECT_NE(err.finish().find("length 61"), std::string::npos);
}

// The display prints each time packet beside the computer's clock, and ends after its polls.
TEST_F(SpiLink, TheDisplayShowsTheTimePackets) {
    open();
    hold_clock(kSeconds);
    ASSERT_EQ(qor_set_timecode_enable(dev(), 1), 0);
    CaptureStream out(stdout);
    EXPECT_EQ(qor_spi_display_time(dev(), 3), 0);
    std::string shown = out.finish();
    EXPECT_NE(shown.find("\n\nPolling loop 1 (new spi format; press Control-C to end loop)\n\n"
                         "IRIG-B seconds:    1797363045;  TZ corrected:  "),
              std::string::npos)
        << shown;
    EXPECT_NE(shown.find("Computer seconds:  "), std::string::npos);
    EXPECT_EQ(shown.find("Polling loop 2"), std::string::npos);
}

TEST_F(SpiLink, TheDisplayShowsRawFields) {
    open();
    hold_clock(kSeconds);
    CaptureStream out(stdout);
    ASSERT_EQ(qor_set_timecode_raw(dev(), 1), 0);
    ASSERT_EQ(qor_set_timecode_enable(dev(), 1), 0);
    EXPECT_EQ(qor_spi_display_time(dev(), 1), 0);
    EXPECT_NE(out.finish().find("IRIG-B BCD values:  seconds 45 minutes 30 hours 19 "
                                "day-of-year 349 year 26\n"),
              std::string::npos);
}

// Older firmware sends the seconds as hexadecimal digits, least significant first.
TEST_F(SpiLink, TheDisplayReadsTheOldFormat) {
    open();
    qorsim::timecode_arrive("fex0", kUnit, {'5', '6', '5', '9', '1', '2', 'b', '6'});
    CaptureStream out(stdout);
    EXPECT_EQ(qor_spi_display_time(dev(), 1), 0);
    EXPECT_NE(out.finish().find("Polling loop 1 (old spi format; press Control-C to end loop)\n\n"
                                "IRIG-B seconds:    1797363045;"),
              std::string::npos);
    EXPECT_EQ(qor_spi_fifo_empty(dev()), 1);
}

// A 0 byte ends the display, whatever polls are left; other packets are searched past.
TEST_F(SpiLink, TheDisplayEndsOnAZeroAndSkipsOtherPackets) {
    open();
    // A packet of command 7 with no data, then the end.
    qorsim::timecode_arrive("fex0", kUnit, {0x82, 0x07, 0x5C, 0x7A, 0xF8, 0xFF, 0x00});
    CaptureStream out(stdout);
    EXPECT_EQ(qor_spi_display_time(dev(), 0), 0);
    EXPECT_EQ(out.finish(), "Searching for timestamp packet version...\n");
}

// Made-up replies: whatever arrives, a packet read stays within the caller's buffer.
TEST_F(SpiLink, AReceivedPacketNeverOverrunsItsBuffer) {
    open();
    const std::vector<std::vector<uint8_t>> replies = {
        {0x03, 60}, {0x03, 0x5C, 0x5C}, {0x5C, 0x7A, 0x3C}, {0x03, 0x04, 0x5C, 0x41}};
    for (const std::vector<uint8_t> &r : replies) {
        qor_spi_flush_fifo(dev());
        std::vector<uint8_t> bytes = r;
        bytes.resize(200, 0x41); // enough for the longest packet, so no read waits
        qorsim::timecode_arrive("fex0", kUnit, bytes);
        std::vector<unsigned char> buf(QOR_SPI_PKT_BYTES);
        CaptureStream out(stdout);
        int n = qor_spi_get_pkt(dev(), buf.data());
        out.finish();
        EXPECT_GE(n, -1);
        EXPECT_LE(n, QOR_SPI_MAX_DATA);
    }
}

// Description lines for the timecode units, and the ones refused.
TEST_F(SpiLink, DescriptionLinesSetTheSourceAndTheFaults) {
    open("irig_time: 1000 250 1000 hold\n");
    qorsim::IrigTime t = qorsim::irig_time("fex0").value();
    EXPECT_EQ(t.seconds, 1000u);
    EXPECT_EQ(t.clocks, 250u);
    EXPECT_EQ(t.clock_rate, 1000u);
    EXPECT_FALSE(t.running);
    for (const char *bad : {"irig_time: 1000 5\n", "irig_time: 1000 1000 1000\n",
                            "timecode_fault: 0x60 loud\n", "timecode_version: 128\n"}) {
        use_boards(std::string("board: fex\ndevice_id: 65\n") + bad);
        CaptureStream err(stderr);
        EXPECT_EQ(qor_open_quiet("fex", 0), nullptr) << bad;
        EXPECT_NE(err.finish().find("bad "), std::string::npos) << bad;
    }
}

} // namespace
