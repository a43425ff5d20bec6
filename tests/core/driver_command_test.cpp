// The driver command channel: command words framed into request blocks as the virtual board
// receives them, the raw form and failures through the fault hook.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "abi/driver_abi.h"
#include "libqor.h"
#include "sim/qorsim.h"
#include "support/trace_reader.h"
#include "support/virtual_board.h"

namespace {

using namespace qor::abi;

// These tests follow a command from its packed word to the request block the board receives. The
// word holds code, size and direction flags, from which qor_ioctl fills the block, while the raw
// form qor_ioctl_nt takes code, buffers and sizes separately. The fixture turns the trace on,
// opens dax0 channel 1, and lets received() return what was logged after the open's own commands.
// Further tests make chosen commands fail through the fault hook and check that closed connections
// and the dummy device are refused.
class DriverCommandTest : public VirtualBoardTest {
  protected:
    void SetUp() override {
        VirtualBoardTest::SetUp();
        trace_ = path("trace.txt");
        // This must come before the open, because received() skips the first three entries and
        // relies on their being in the file.
        setenv("QORSIM_TRACE", trace_.c_str(), 1);
        dev_.reset(qor_open_channel("dax", 0, 1));
        ASSERT_TRUE(dev_);
    }
    // The commands the board received since the open.
    std::vector<TracedCommand> received() {
        std::vector<TracedCommand> all = read_trace(trace_);
        return {all.begin() + 3, all.end()}; // the open sends 33, 33, 79
    }
    std::string trace_;
    Handle dev_;
};

// The trace records buffer pointers as 64-bit numbers, so the expected addresses are converted to
// the same form.
uint64_t addr(const void *p) { return reinterpret_cast<uintptr_t>(p); }

// The code sits in the low bits, the size starts at bit 10 and the flags are at the top. In
// 0x0300403a the low part 0x3a is code 58, 0x4000 shifted right by 10 is size 16, and 0x03000000
// is both flags.
TEST(CommandWord, DecodesCodeSizeAndFlags) {
    EXPECT_EQ(word_code(0x0300403a), 58u);
    EXPECT_EQ(word_size(0x0300403a), 16u);
    EXPECT_EQ(word_code(0x030060c5), 197u);
    EXPECT_EQ(word_size(0x030060c5), 24u);
    EXPECT_EQ(command_word(153, 1, kGetFlag), 0x01000499u);
    EXPECT_EQ(command_word(144, 16, kSetFlag), 0x02004090u);
    EXPECT_EQ(QOR_CMD_GET_FLAG, kGetFlag);
    EXPECT_EQ(QOR_CMD_SET_FLAG, kSetFlag);
}

TEST(CommandTable, CodesNamesAndSizesAreConsistent) {
    // Starting at 0 and demanding a strict rise rules out a zero code, duplicates and entries out
    // of order.
    uint32_t previous = 0;
    for (const CommandInfo &c : kCommands) {
        EXPECT_GT(c.code, previous) << c.name;
        EXPECT_LE(c.code, kMaxCode);
        previous = c.code;
    }
    EXPECT_STREQ(find_command(33)->name, "QOR_CMD_GET_DEVICE_ID");
    EXPECT_STREQ(find_command(73)->name, "QORG_TIMECOUNT");
    EXPECT_EQ(find_command(172)->out_size, 4456);
    EXPECT_EQ(find_command(29)->in_size, kVariableSize);
    EXPECT_EQ(find_command(12), nullptr);
}

TEST_F(DriverCommandTest, BlocksCarryTheFlagsOfTheCommandWord) {
    RegRequest wait{};
    uint32_t load_mode = 0x20;
    RegRequest reg{.value = 0, .address = 0x01010002, .extra = 0};
    uint32_t id = 0;
    qor_ioctl(dev_.get(), 0x0300403a, &wait);      // both flags: serial wait
    qor_ioctl(dev_.get(), 0x02001015, &load_mode); // set only
    EXPECT_EQ(qor_ioctl(dev_.get(), command_word(15, 16, kGetFlag | kSetFlag), &reg), 0);
    EXPECT_EQ(qor_ioctl(dev_.get(), command_word(33, 4, kGetFlag), &id), 0);
    EXPECT_EQ(id, 52u);

    std::vector<TracedCommand> got = received();
    ASSERT_EQ(got.size(), 4u);
    // The set flag makes the buffer the input and the get flag makes it the output; with both, one
    // pointer serves as each. The word 0x02001015 has code 21, size 4 and the set flag alone, so
    // its output size and pointer are 0.
    struct {
        uint32_t code, in_size, out_size;
        uint64_t in_ptr, out_ptr;
    } expected[] = {{58, 16, 16, addr(&wait), addr(&wait)},
                    {21, 4, 0, addr(&load_mode), 0},
                    {15, 16, 16, addr(&reg), addr(&reg)},
                    {33, 0, 4, 0, addr(&id)}};
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].code, expected[i].code);
        EXPECT_EQ(got[i].in_size, expected[i].in_size) << got[i].code;
        EXPECT_EQ(got[i].out_size, expected[i].out_size) << got[i].code;
        EXPECT_EQ(got[i].in_ptr, expected[i].in_ptr) << got[i].code;
        EXPECT_EQ(got[i].out_ptr, expected[i].out_ptr) << got[i].code;
        EXPECT_EQ(got[i].tag, 1u) << "tag is the channel";
        EXPECT_EQ(got[i].unit, 0u);
        EXPECT_EQ(got[i].channel, 1u);
    }
    EXPECT_EQ(got[3].bytes_returned, 4u);
}

TEST_F(DriverCommandTest, UnknownCommandsFailWithANegativeStatus) {
    uint32_t v = 0;
    EXPECT_LT(qor_ioctl(dev_.get(), command_word(999, 4, kSetFlag), &v), 0);
    EXPECT_LT(qor_ioctl(dev_.get(), command_word(48, 4, kGetFlag), &v), 0)
        << "the driver's register trace buffer: the virtual board keeps none";
}

TEST_F(DriverCommandTest, RawFormTagsTheConnectionAndReturnsTheCount) {
    uint32_t id = 0;
    int count = -1;
    EXPECT_EQ(qor_ioctl_nt(dev_.get(), 33, nullptr, 0, &id, 4, &count), 0);
    EXPECT_EQ(id, 52u);
    EXPECT_EQ(count, 4);
    std::vector<TracedCommand> got = received();
    ASSERT_EQ(got.size(), 1u);
    // Here the tag is the connection number in fd, where qor_ioctl puts the channel.
    EXPECT_EQ(got[0].tag, dev_->fd);
}

TEST_F(DriverCommandTest, RawFormLeavesTheCountWhenTheTransportFails) {
    qorsim::inject_fault({.code = 33, .mode = qorsim::FaultMode::Once, .status = kStatusIo});
    uint32_t id = 0;
    // No reply to this command has 1234 bytes, so finding it unchanged shows that a failed
    // transport does not write the count. The fault is then used up, and the next call stores 4.
    int count = 1234;
    EXPECT_EQ(qor_ioctl_nt(dev_.get(), 33, nullptr, 0, &id, 4, &count), kStatusIo);
    EXPECT_EQ(count, 1234);
    EXPECT_EQ(errno, EIO) << "failures carry the system error for the reports";
    EXPECT_EQ(qor_ioctl_nt(dev_.get(), 33, nullptr, 0, &id, 4, &count), 0);
    EXPECT_EQ(count, 4);
}

TEST_F(DriverCommandTest, FaultModesFailTheChosenCommands) {
    uint32_t id = 0;
    auto read_id = [&] { return qor_ioctl(dev_.get(), command_word(33, 4, kGetFlag), &id); };
    // The rule counts matching commands and fires on the third alone, so the fourth read succeeds
    // again.
    qorsim::inject_fault({.board = "dax0", .code = 33, .mode = qorsim::FaultMode::Nth, .nth = 3});
    EXPECT_EQ(read_id(), 0);
    EXPECT_EQ(read_id(), 0);
    EXPECT_EQ(read_id(), kStatusIo);
    EXPECT_EQ(read_id(), 0);
    qorsim::clear_faults();
    // A rule applies only if each field it gives matches. The reads go to dax0 channel 1, so
    // neither of these two touches them.
    qorsim::inject_fault({.board = "dax1", .code = 33}); // another board
    qorsim::inject_fault({.channel = 0, .code = 33});    // another channel
    EXPECT_EQ(read_id(), 0);
    // Without a mode the fault stays in force and fails each read with the given status.
    qorsim::inject_fault({.code = 33, .status = -7});
    EXPECT_EQ(read_id(), -7);
    EXPECT_EQ(read_id(), -7);
}

TEST_F(DriverCommandTest, ClosedConnectionsRefuseRequests) {
    // The number is copied first because the handle is gone after the reset.
    uint32_t fd = dev_->fd;
    dev_.reset();
    RequestBlock block{};
    block.code = 33;
    EXPECT_LT(qor_mac_ioctl(fd, &block), 0);
    EXPECT_LT(qor_mac_close(fd), 0);
}

// The dummy device holds a file descriptor where a live handle holds its connection, and the
// raw forms send whatever that field holds. However many live connections are open, none may
// answer to the dummy's descriptor: its commands fail in the transport and reach no board.
TEST_F(DriverCommandTest, DummyDeviceCommandsNeverReachALiveBoard) {
    Handle dummy(qor_open("dmy", 0));
    ASSERT_TRUE(dummy);
    std::vector<Handle> live;
    // Opens connections until one has a number above the dummy's descriptor, so that rising
    // numbers would have to pass the value that must not be given out. The limit of 64 ends the
    // loop if that never happens.
    while (live.size() < 64 && (live.empty() || live.back()->fd <= dummy->fd)) {
        live.emplace_back(qor_open_channel("dax", 0, 0));
        ASSERT_TRUE(live.back());
        EXPECT_NE(live.back()->fd, dummy->fd);
    }
    // Taken after the live opens, since those add their own entries to the trace.
    size_t before = read_trace(trace_).size();
    uint32_t id = 0;
    int count = -1;
    EXPECT_LT(qor_ioctl_nt(dummy.get(), 33, nullptr, 0, &id, 4, &count), 0);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(count, -1);
    // Sending a message to the dummy reports success, so only the unchanged trace size shows that
    // nothing reached a board.
    EXPECT_EQ(qor_send_msg(dummy.get(), 0, "hello", 5), 0);
    EXPECT_EQ(read_trace(trace_).size(), before) << "a dummy command reached a board";
}

} // namespace
