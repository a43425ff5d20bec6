// The driver trace: records the virtual board's driver writes into its ring, fetched with
// driver command 48 and decoded into the lines a field engineer reads.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "abi/trace_ring.h"
#include "libqor.h"
#include "sim/qorsim.h"
#include "support/capture.h"
#include "support/virtual_board.h"

namespace {

using qor::abi::trace_tag;

// A stream in memory whose text is read back once the decoder is done.
class MemoryStream {
  public:
    MemoryStream() : file_(open_memstream(&data_, &size_)) {}
    ~MemoryStream() {
        if (file_) std::fclose(file_);
        std::free(data_);
    }
    FILE *get() { return file_; }
    std::string text() {
        std::fflush(file_);
        return std::string(data_, size_);
    }

  private:
    char *data_ = nullptr;
    size_t size_ = 0;
    FILE *file_;
};

struct Item {
    uint32_t tag;
    uint32_t code;
    std::vector<uint32_t> operands;
};

class DriverTraceTest : public VirtualBoardTest {
  protected:
    void SetUp() override {
        VirtualBoardTest::SetUp();
        use_preset("1");
        dev_.reset(qor_open("dax", 0));
        ASSERT_TRUE(dev_);
        // Only the records a test puts in the ring: the driver's own are paused and the ring
        // starts empty.
        ASSERT_TRUE(qorsim::pause_driver_trace("dax0", true));
        ASSERT_TRUE(qorsim::set_trace_counters("dax0", 0, qor::abi::kTraceRingWord));
        name_regs = 1;
    }

    void inject(const std::vector<Item> &items) {
        for (const Item &i : items)
            ASSERT_TRUE(qorsim::inject_trace_item("dax0", i.tag, i.code, i.operands));
    }

    // Every record written so far, fetched from the driver and decoded from ring index 0.
    std::string decode_all(int *filter = nullptr, int exclude = 0) {
        EXPECT_EQ(qor_get_tracebuf(dev_.get(), trbuf), 0);
        MemoryStream out;
        print_trace_entries(trbuf, out.get(), 0, trbuf[0] / 2, 511, filter, exclude);
        return out.text();
    }

    // One poll of the live reader.
    std::string live_once() {
        MemoryStream out;
        CaptureStream stdout_capture(stdout);
        qor_trace(dev_.get(), out.get(), 0, 1, nullptr, 0);
        EXPECT_EQ(stdout_capture.finish(), "sizeof trbuf = 4096\n");
        return out.text();
    }

    Handle dev_;
};

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        lines.push_back(text.substr(at, nl - at));
        at = nl == std::string::npos ? text.size() : nl + 1;
    }
    return lines;
}

struct DecodeCase {
    const char *what;
    Item item;
    const char *expected;
};

// The tag shows channel 1 and item number 0x123 in every case.
const uint32_t kTag = trace_tag(1, 0x123);

const DecodeCase kDecodeCases[] = {
    {"interrupt start", {kTag, 0x1002, {}}, " 1: 0000123 ISR_START\n"},
    {"buffers started", {kTag, 0x1006, {7}}, " 1: 0000123 START_BUF            : 7    \n"},
    {"grab", {kTag, 0x1007, {12}}, " 1: 0000123 DOGRAB               : 12   \n"},
    {"timeout", {kTag, 0x100F, {5}}, " 1: 0000123 TIMEOUT              : 5       \n"},
    {"scatter-gather load",
     {kTag, 0x104A, {2, 0x1000, 3}},
     " 1: 0000123 LOAD_SG              : 02 00001000 00000003\n"},
    {"transfer count",
     {kTag, 0xDEAD3333, {4, 99, 100, 8}},
     " 1: 0000123 TRANSFERCOUNT        : 4     100   8       \n"},
    {"named byte register write",
     {kTag, 0x1042, {0x01010000, 0x02}},
     " 1: 0000123 DAX_CMD              => 02\n"},
    {"named word register read",
     {kTag, 0x1043, {0x040000c4, 0x1234}},
     " 1: 0000123 DMA_CFG              :  00001234\n"},
    {"unnamed register read",
     {kTag, 0x1043, {0x01010099, 0x5}},
     " 1: 0000123 01010099             :  05\n"},
    {"second memory region",
     {kTag, 0x1042, {0x30000010, 0xab}},
     " 1: 0000123 30000010             => 000000ab\n"},
    {"indirect register",
     {kTag, 0x1043, {0x10000004, 0x7}},
     " 1: 0000123 10000004             :  07\n"},
    {"simulator register",
     {kTag, 0x1042, {0x01010040, 0x80}},
     " 1: 0000123 CLSIM_CFGA           => 80\n"},
    {"serial read as text",
     {kTag, 0x1011, {3, 'O' | 'K' << 8 | '\r' << 16}},
     " 1: 0000123 SER_READ\n3 bytes: <OK\\r>\n"},
    {"serial write cut to 15 bytes",
     {kTag, 0x1012, {20, 0x44434241, 0x48474645, 0x4c4b4a49, 0x004f4e4d}},
     " 1: 0000123 SER_WRITE\n20 bytes: <ABCDEFGHIJKLMNO>\n"},
    {"serial binary as hexadecimal",
     {kTag, 0x1011, {3, 0x00410001}},
     " 1: 0000123 SER_READ\n3 bytes: <01 5b 30 5d 41>\n"},
    {"serial of no bytes", {kTag, 0x1012, {0}}, " 1: 0000123 SER_WRITE\n0 bytes: <>\n"},
    {"wake-up", {kTag, 0x101C, {}}, " 1: 0000123 WAKEUP\n"},
    {"unmap", {kTag, 0x1049, {}}, " 1: 0000123 UNMAP_BUF\n"},
    {"code without a name", {kTag, 0x100A, {}}, " 1: 0000123 0000100a\n"},
    {"foreign code", {trace_tag(15, 0xFFFFFF), 0x2000, {}}, "15: 0ffffff 00002000\n"},
};

TEST_F(DriverTraceTest, EachRecordCodeDecodesToItsLine) {
    for (const DecodeCase &c : kDecodeCases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(qorsim::set_trace_counters("dax0", 0, qor::abi::kTraceRingWord));
        inject({c.item});
        EXPECT_EQ(decode_all(), c.expected);
    }
}

TEST_F(DriverTraceTest, RegisterNamesCanBeSwitchedOff) {
    inject({{kTag, 0x1042, {0x01010000, 0x02}}, {kTag, 0x1043, {0x040000c4, 0x1234}}});
    name_regs = 0;
    EXPECT_EQ(decode_all(), " 1: 0000123 01010000         => 02\n"
                            " 1: 0000123 040000c4         :  00001234\n");
}

// Timestamps print modulo 1000 seconds and the time since the previous one, which carries
// over between items and calls.
TEST_F(DriverTraceTest, TimestampsShowTheTimeSinceThePreviousOne) {
    inject({{kTag, 0x1018, {1000, 0}},
            {kTag, 0x1018, {1001, 250000000}},
            {kTag, 0x100D, {9, 1, 2001, 500000000}},
            {kTag, 0x1008, {3, 1, 2002, 0, 4, 5, 0}},
            {kTag, 0x1025, {0xbeef, 1, 2003, 0}}});
    std::vector<std::string> lines = lines_of(decode_all());
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1],
              " 1: 0000123 TMSTAMP            :                      1.250000 (1.250000)");
    EXPECT_EQ(lines[2], " 1: 0000123 DONE                 : 9                    1.500000 "
                        "(1000.250000)");
    EXPECT_EQ(lines[3],
              " 1: 0000123 WAIT_START           : 3     4     5        2.000000 (0.500000)");
    EXPECT_EQ(lines[4],
              " 1: 0000123 REFTMSTAMP         : 0000beef             3.000000 (1.000000)");
}

// Records between the start and the end of an interrupt are indented, their colons still in
// the column of the others.
TEST_F(DriverTraceTest, RecordsInsideAnInterruptAreIndented) {
    inject({{trace_tag(0, 1), 0x1002, {}},
            {trace_tag(0, 2), 0x100D, {6, 0, 0, 0}},
            {trace_tag(0, 3), 0x1003, {0x1, 0, 0, 0}},
            {trace_tag(0, 4), 0x1006, {1}}});
    std::vector<std::string> lines = lines_of(decode_all());
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], " 0: 0000001 ISR_START");
    EXPECT_TRUE(lines[1].starts_with(" 0: 0000002     DONE             : 6     ")) << lines[1];
    EXPECT_TRUE(lines[2].starts_with(" 0: 0000003     ISR_END          : 00000001 ")) << lines[2];
    EXPECT_EQ(lines[3], " 0: 0000004 START_BUF            : 1    ");
    EXPECT_EQ(lines[1].find(':', 4), lines[3].find(':', 4));
}

// A filter hides items but still steps over their operands, so what follows decodes right.
TEST_F(DriverTraceTest, FiltersShowOrHideCodesAndStillConsumeOperands) {
    inject({{kTag, 0x1012, {8, 0x64636261, 0x68676665}},
            {kTag, 0x1042, {0x01010002, 0x05}},
            {kTag, 0x1007, {3}},
            {kTag, 0x1043, {0x0101000b, 0x03}}});
    int registers[] = {0x1042, 0x1043, 0};
    EXPECT_EQ(decode_all(registers, 0), " 1: 0000123 DAX_CFG              => 05\n"
                                        " 1: 0000123 SERIAL_DATA_STAT     :  03\n");
    EXPECT_EQ(decode_all(registers, 1), " 1: 0000123 SER_WRITE\n8 bytes: <abcdefgh>\n"
                                        " 1: 0000123 DOGRAB               : 3    \n");
}

// Once the ring has wrapped, the live reader starts at the oldest record it keeps, and an
// item's operands continue from the ring's end at its start.
TEST_F(DriverTraceTest, AWrappedRingDecodesOldestFirstAcrossItsEnd) {
    std::vector<Item> fill(509, Item{kTag, 0x1036, {}});
    inject(fill);
    inject({{trace_tag(2, 7), 0x100C, {42, 2, 5, 0}}});
    std::vector<std::string> lines = lines_of(live_once());
    // 514 records written: the first three are overwritten and the oldest kept is index 3.
    ASSERT_EQ(lines.size(), 1u + 506u + 1u);
    EXPECT_EQ(lines[0], "TraceBuf 202 entrys idx 3");
    EXPECT_EQ(lines[1], " 1: 0000123 NO_ACTION");
    EXPECT_TRUE(lines.back().starts_with(" 2: 0000007 LOADED               : 42    "))
        << lines.back();
}

TEST_F(DriverTraceTest, TheLiveReaderDecodesWhatTheDriverWrote) {
    ASSERT_TRUE(qorsim::pause_driver_trace("dax0", false));
    qor_reg_write(dev_.get(), 0x01010002, 0x05);
    (void)qor_reg_read(dev_.get(), 0x0101000b);
    ASSERT_EQ(qor_send_msg(dev_.get(), 0, "ID?\r", 4), 0);
    std::string text = live_once();
    EXPECT_NE(text.find("TraceBuf 9 entrys idx 9\n"), std::string::npos) << text;
    EXPECT_NE(text.find(": 0000000 DAX_CFG              => 05\n"), std::string::npos) << text;
    EXPECT_NE(text.find(": 0000001 SERIAL_DATA_STAT     :  "), std::string::npos) << text;
    EXPECT_NE(text.find(": 0000002 SER_WRITE\n4 bytes: <ID?\\r>\n"), std::string::npos) << text;
}

// A file of snapshots, as the live reader writes them raw, decodes each record once: the first
// snapshot whole, later ones only in what they add.
TEST_F(DriverTraceTest, AFileOfSnapshotsDecodesEachRecordOnce) {
    std::string file = path("trace.raw");
    FILE *raw = std::fopen(file.c_str(), "wb");
    ASSERT_TRUE(raw);
    inject({{kTag, 0x1006, {1}}, {kTag, 0x1042, {0x01010002, 0x05}}});
    {
        CaptureStream quiet(stdout);
        qor_trace(dev_.get(), raw, 1, 1, nullptr, 0);
        inject({{kTag, 0x1007, {2}}});
        qor_trace(dev_.get(), raw, 1, 1, nullptr, 0);
    }
    // A block cut short at the end is not decoded.
    std::fwrite("partial", 1, 7, raw);
    std::fclose(raw);

    FILE *in = std::fopen(file.c_str(), "rb");
    ASSERT_TRUE(in);
    MemoryStream out;
    CaptureStream console(stdout);
    EXPECT_EQ(qor_trace_file(in, out.get(), nullptr, 0), 0);
    EXPECT_EQ(console.finish(), "sizeof trbuf = 4112\n\n");
    std::fclose(in);
    // Each qor_trace run decodes its first snapshot whole; the second holds one new record.
    EXPECT_EQ(out.text(), "TraceBuf 5 entrys idx 5\n"
                          " 1: 0000123 START_BUF            : 1    \n"
                          " 1: 0000123 DAX_CFG              => 05\n"
                          " 1: 0000123 DOGRAB               : 2    \n");
}

struct CorruptCase {
    const char *what;
    uint32_t write_count;
    uint32_t write_pos;
    const char *expected;
};

// Counters a driver cannot have written: nothing is read outside the ring, and the reader says
// why it decoded nothing.
TEST_F(DriverTraceTest, CorruptCountersAreReportedNotFollowed) {
    const CorruptCase cases[] = {
        {"position past the ring", 4000, 5000,
         "TraceBuf 7d0 entrys idx 2499\nTraceBuf write position 2499 lies outside the ring of "
         "511 records; 511 records not decoded\n"},
        {"position before the ring", 0xFFFFFFFF, 0,
         "TraceBuf 7fffffff entrys idx 2147483647\nTraceBuf write position 2147483647 lies "
         "outside the ring of 511 records; 511 records not decoded\n"},
    };
    for (const CorruptCase &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(qorsim::set_trace_counters("dax0", c.write_count, c.write_pos));
        EXPECT_EQ(live_once(), c.expected);
    }
}

TEST_F(DriverTraceTest, ADecodeOutsideTheSnapshotIsRefused) {
    inject({{kTag, 0x1006, {1}}});
    ASSERT_EQ(qor_get_tracebuf(dev_.get(), trbuf), 0);
    MemoryStream out;
    print_trace_entries(trbuf, out.get(), 0, 2, 600, nullptr, 0);
    print_trace_entries(trbuf, out.get(), 511, 2, 511, nullptr, 0);
    EXPECT_EQ(out.text(), "trace: start 0 and ring size 600 do not fit a ring of 511 records\n"
                          "trace: start 511 and ring size 511 do not fit a ring of 511 records\n");
}

// An item whose operand count runs past the records asked for still reads only the ring: its
// serial byte count is cut to 15 bytes and its operands wrap at the ring's end.
TEST_F(DriverTraceTest, AnItemRunningPastTheRecordsStaysInTheRing) {
    ASSERT_TRUE(qorsim::set_trace_record("dax0", 510, kTag, 0x1011));
    ASSERT_TRUE(qorsim::set_trace_record("dax0", 0, 0, 0x7FFFFFFF));
    ASSERT_EQ(qor_get_tracebuf(dev_.get(), trbuf), 0);
    MemoryStream out;
    print_trace_entries(trbuf, out.get(), 510, 1, 511, nullptr, 0);
    EXPECT_EQ(trbuf[1024], 6u); // the item, its count and four data words
    EXPECT_EQ(trbuf[1026], 5u);
    EXPECT_TRUE(out.text().starts_with(" 1: 0000123 SER_READ\n2147483647 bytes: <")) << out.text();
}

TEST_F(DriverTraceTest, FetchingNeedsABufferAndTheDummyDeviceHasNoTrace) {
    EXPECT_EQ(qor_get_tracebuf(dev_.get(), nullptr), -1);
    Handle dummy(qor_open("dmyx", 0));
    ASSERT_TRUE(dummy);
    unsigned int untouched[1028] = {0xabcd};
    EXPECT_EQ(qor_get_tracebuf(dummy.get(), untouched), 0);
    EXPECT_EQ(untouched[0], 0xabcdu);
}

} // namespace
