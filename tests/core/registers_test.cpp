// Register access on the virtual board: registers hold what was written at the width the
// descriptor gives, the read-modify-write commands act on the board, the shortcuts reach the
// registers they name, and failures are reported.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "abi/driver_abi.h"
#include "libqor.h"
#include "sim/qorsim.h"
#include "support/board_access.h"
#include "support/capture.h"
#include "support/virtual_board.h"

namespace {

// Gives each test channel 1 of board 0. GoogleTest destroys the fixture object after TearDown, so
// dev_ is released then unless the test has called close_channel earlier.
class RegistersTest : public VirtualBoardTest {
  protected:
    void SetUp() override {
        VirtualBoardTest::SetUp();
        dev_.reset(qor_open_channel("dax", 0, 1));
        ASSERT_TRUE(dev_);
    }
    QorDev *dev() { return dev_.get(); }
    // After this dev() returns null, so the test must open a handle of its own before touching a
    // register again.
    void close_channel() { dev_.reset(); }
    Handle dev_;
};

TEST_F(RegistersTest, RegistersHoldWhatWasWrittenAtTheirWidth) {
    // The top byte of the descriptor is the width, the next one the space and the low 16 bits the
    // offset. Bytes lie low end first: 0x11223344 at 0x40 puts 0x44 at 0x40 and 0x1122 at 0x42.
    qor_reg_write(dev(), 0x04010040, 0x11223344);
    EXPECT_EQ(qor_reg_read(dev(), 0x04010040), 0x11223344u);
    EXPECT_EQ(qor_reg_read(dev(), 0x01010040), 0x44u) << "byte view of the low byte";
    EXPECT_EQ(qor_reg_read(dev(), 0x02010042), 0x1122u) << "16-bit view of the high half";
    EXPECT_EQ(qor_reg_read(dev(), 0x0301004c), 0u);

    // The value is cut to 0xab and replaces only the second byte, 0x33, of the word at 0x40. The
    // three-byte write below likewise drops its top 0xff.
    qor_reg_write(dev(), 0x01010041, 0x1ab); // a byte register keeps its byte only
    EXPECT_EQ(qor_reg_read(dev(), 0x04010040), 0x1122ab44u);
    qor_reg_write(dev(), 0x0301004c, 0xffabcdef);
    EXPECT_EQ(qor_reg_read(dev(), 0x0401004c), 0x00abcdefu);

    // The spaces are separate: the same offset elsewhere is untouched.
    EXPECT_EQ(qor_reg_read(dev(), 0x04000040), 0u);
    EXPECT_EQ(qor_reg_read(dev(), 0x04030040), 0u);
}

TEST_F(RegistersTest, RegistersAreTheBoardsNotTheHandles) {
    // Channel 2 of the same board 0, so a value written through one handle must show through the
    // other.
    Handle other(qor_open_channel("dax", 0, 2));
    ASSERT_TRUE(other);
    qor_reg_write(dev(), 0x04000010, 0xcafe);
    EXPECT_EQ(qor_reg_read(other.get(), 0x04000010), 0xcafeu);
    Handle dual(qor_open("dax", 1));
    EXPECT_EQ(qor_reg_read(dual.get(), 0x04000010), 0u) << "another board";
}

TEST_F(RegistersTest, InterfaceShortcutsTakeTheOffsetModulo64K) {
    // 0x10002 modulo 0x10000 is offset 2, and the value 0x1a5 is cut to its low byte, 0xa5.
    qor_intfc_write(dev(), 0x10002, 0x1a5);
    EXPECT_EQ(qor_reg_read(dev(), 0x01010002), 0xa5u);
    uint32_t v = qor_intfc_read(dev(), 0x10002);
    EXPECT_EQ(v, 0xa5u);
    EXPECT_LT(v, 256u);

    // Offset 0x20010 comes down to 0x10 and 0x12345 to 0x2345. The four-byte read that follows
    // also shows that the cut-off 1 did not spill into the upper half.
    qor_intfc_write_short(dev(), 0x20010, 0x12345);
    EXPECT_EQ(qor_reg_read(dev(), 0x04010010), 0x2345u);
    EXPECT_EQ(qor_intfc_read_short(dev(), 0x10), 0x2345u);

    qor_intfc_write_32(dev(), 0x30020, 0xdeadbeef);
    EXPECT_EQ(qor_reg_read(dev(), 0x04010020), 0xdeadbeefu);
    EXPECT_EQ(qor_intfc_read_32(dev(), 0x20), 0xdeadbeefu);
    EXPECT_EQ(qor_intfc_read(dev(), 0x21), 0xbeu);
}

TEST_F(RegistersTest, SecondRegionWordsByOffset) {
    qor_bar1_write(dev(), 0x13, 0x600df00d);
    EXPECT_EQ(qor_reg_read(dev(), 0x30000010), 0x600df00du) << "0x13 is the word at 0x10";
    EXPECT_EQ(qor_bar1_read(dev(), 0x10), 0x600df00du);
    // The next word is still zero, so the low two bits of 0x13 were dropped and nothing was
    // written across the word boundary.
    EXPECT_EQ(qor_bar1_read(dev(), 0x14), 0u);
}

TEST_F(RegistersTest, ReadModifyWriteIsDoneOnTheBoard) {
    // OR and AND return the value after the change: 0xf0 | 0x0f00 is 0x0ff0, and that & 0x0f0f is
    // 0x0f00.
    qor_reg_write(dev(), 0x04010050, 0xf0);
    EXPECT_EQ(qor_reg_or(dev(), 0x04010050, 0x0f00), 0x0ff0u);
    EXPECT_EQ(qor_reg_and(dev(), 0x04010050, 0x0f0f), 0x0f00u);
    EXPECT_EQ(qor_reg_read(dev(), 0x04010050), 0x0f00u);
    // A byte register keeps its width through an OR.
    EXPECT_EQ(qor_reg_or(dev(), 0x01010051, 0x1ff), 0xffu);
    // Byte 0x51 is bits 8 to 15 of this word. It held 0x0f and became 0xff; the ninth bit of 0x1ff
    // must not reach byte 0x52.
    EXPECT_EQ(qor_reg_read(dev(), 0x04010050), 0xff00u);

    // 0x0c with 0x05 set is 0x0d, and clearing 0x05 leaves 0x08; clearing 0x03 from that changes
    // nothing and setting it gives 0x0b. Both calls return a status, 0 for success, and not the
    // new value as OR and AND do.
    qor_reg_write(dev(), 0x04010054, 0x0c);
    EXPECT_EQ(qor_reg_setclear(dev(), 0x04010054, 0x05), 0);
    EXPECT_EQ(qor_reg_read(dev(), 0x04010054), 0x08u) << "set, then clear: the bits end clear";
    EXPECT_EQ(qor_reg_clearset(dev(), 0x04010054, 0x03), 0);
    EXPECT_EQ(qor_reg_read(dev(), 0x04010054), 0x0bu) << "clear, then set: the bits end set";
}

TEST_F(RegistersTest, FunctionAndPllBitsKeepTheLowByte) {
    // Each row starts from a known byte. In the first, 0x21 | 0x104 is 0x125, of which 0x25 is
    // kept; in the second, taking 0x21 out of 0x25 leaves 0x04.
    struct {
        uint32_t (*change)(QorDev *, uint32_t);
        uint32_t desc, before, bits, after;
    } cases[] = {{qor_set_funct_bit, 0x01010002, 0x21, 0x104, 0x25},
                 {qor_clr_funct_bit, 0x01010002, 0x25, 0x21, 0x04},
                 {qor_set_pllct_bit, 0x01010020, 0x80, 0x01, 0x81},
                 {qor_clr_pllct_bit, 0x01010020, 0x81, 0x80, 0x01}};
    for (const auto &c : cases) {
        qor_reg_write(dev(), c.desc, c.before);
        EXPECT_EQ(c.change(dev(), c.bits), c.after);
        EXPECT_EQ(qor_reg_read(dev(), c.desc), c.after);
    }
    EXPECT_EQ(qor_reg_read(dev(), 0x01010003), 0u) << "the neighbour is untouched";
}

TEST_F(RegistersTest, SecondIndirectPathReachesTheBankExtraSelects) {
    int bank = 1;
    EXPECT_EQ(qor_ind_2_write(dev(), 0x20, 0xabcd, &bank), 0xabcdu);
    EXPECT_EQ(bank, 1) << "the driver hands the word back";
    // The same address in bank 0 still reads zero, so the word passed by pointer really selects
    // separate storage.
    int other_bank = 0;
    EXPECT_EQ(qor_ind_2_read(dev(), 0x20, &other_bank), 0u);
    bank = 1;
    EXPECT_EQ(qor_ind_2_read(dev(), 0x20, &bank), 0xabcdu);
    EXPECT_EQ(qor_ind_2_read(dev(), 0x21, nullptr), 0u) << "bank 0 without a pointer";

    int bad_bank = 7;
    EXPECT_EQ(qor_ind_2_write(dev(), 0x20, 1, &bad_bank), 0xFFFFFFFFu);
    EXPECT_EQ(bad_bank, 7) << "a failure leaves the word";
    // The status comes back in place of the data, so it is cast to int before it is compared.
    EXPECT_EQ(static_cast<int>(qor_ind_2_read(dev(), 0x20, &bad_bank)), qor::abi::kStatusInvalid);
    EXPECT_EQ(bad_bank, 7);
}

TEST_F(RegistersTest, ChannelEnablesUseTheChannelModulo32) {
    // 33 modulo 32 is channel 1, which is bit 1, or 0x2. The mask calls that follow change only
    // the bits they name: 0x2 | 0x8001 is 0x8003.
    EXPECT_EQ(qor_enable_channel(dev(), 33), 0);
    EXPECT_EQ(qor_reg_read(dev(), REG_16_CHEN), 0x2u);
    qor_enable_channels(dev(), 0x8001);
    EXPECT_EQ(qor_reg_read(dev(), REG_16_CHEN), 0x8003u);
    qor_disable_channel(dev(), 1);
    EXPECT_EQ(qor_reg_read(dev(), REG_16_CHEN), 0x8001u);
    qor_disable_channels(dev(), 0x8000);
    EXPECT_EQ(qor_reg_read(dev(), REG_16_CHEN), 0x1u);
}

TEST_F(RegistersTest, The32ChannelBoardKeepsItsEnablesInTheSecondRegion) {
    // The preset is chosen before the handle is opened, so that the open finds the 32-channel
    // board.
    use_preset("io32");
    Handle io(qor_open("fex", 0));
    ASSERT_TRUE(io);
    qor_enable_channel(io.get(), 31);
    // 36 modulo 32 is 4, so this adds 0x10 to the 0x80000000 of channel 31.
    qor_enable_channel(io.get(), 36);
    EXPECT_EQ(qor_reg_read(io.get(), 0x30000010), 0x80000010u);
    EXPECT_EQ(qor_reg_read(io.get(), REG_16_CHEN), 0u);
    qor_disable_channels(io.get(), 0x10);
    EXPECT_EQ(qor_bar1_read(io.get(), 0x10), 0x80000000u);
}

TEST_F(RegistersTest, FailuresAreReported) {
    // A failed read returns the status where the register value would be; the calls in the table
    // below report on stderr instead.
    qorsim::inject_fault({.code = 15, .status = qor::abi::kStatusIo});
    EXPECT_EQ(static_cast<int>(qor_reg_read(dev(), 0x04010000)), qor::abi::kStatusIo);

    // Each code is the command that the call in its row sends. The fault is good for one command,
    // so a code that does not match its call would leave the expected report missing.
    struct {
        uint32_t code;
        std::function<void()> call;
        const char *report;
    } cases[] = {
        {14, [&] { qor_reg_write(dev(), 0x04010000, 1); }, "write: "},
        {93, [&] { qor_reg_or(dev(), 0x04010000, 1); }, "qor_ioctl(QOR_REG_OR): "},
        {94, [&] { qor_reg_and(dev(), 0x04010000, 1); }, "qor_ioctl(QOR_REG_AND): "},
        {182, [&] { EXPECT_NE(qor_reg_setclear(dev(), 0x04010000, 1), 0); },
         "qor_ioctl(QOR_REG_BIT_SETCLEAR): "},
        {181, [&] { EXPECT_NE(qor_reg_clearset(dev(), 0x04010000, 1), 0); },
         "qor_ioctl(QOR_REG_BIT_CLEARSET): "},
    };
    for (const auto &c : cases) {
        qorsim::inject_fault({.code = c.code, .mode = qorsim::FaultMode::Once});
        CaptureStream err(stderr);
        c.call();
        EXPECT_EQ(err.finish(), std::string(c.report) + std::strerror(EIO) + "\n") << c.code;
    }
}

// With no board behind it the dummy keeps nothing: a read after a write gives 0, while the
// changing calls return their own argument. So setclear gives 6 here, where on the board it gives
// 0 for success.
TEST_F(RegistersTest, TheDummyDeviceReadsZeroAndEchoes) {
    Handle dummy(qor_open("dmy", 0));
    ASSERT_TRUE(dummy);
    QorDev *d = dummy.get();
    qor_reg_write(d, 0x04010000, 5);
    EXPECT_EQ(qor_reg_read(d, 0x04010000), 0u);
    EXPECT_EQ(qor_reg_or(d, 0x04010000, 0x30), 0x30u);
    EXPECT_EQ(qor_reg_and(d, 0x04010000, 0x0f), 0x0fu);
    EXPECT_EQ(qor_reg_setclear(d, 0x04010000, 6), 6);
    EXPECT_EQ(qor_reg_clearset(d, 0x04010000, 9), 9);
    int extra = 42;
    EXPECT_EQ(qor_ind_2_write(d, 1, 77, &extra), 77u);
    EXPECT_EQ(qor_ind_2_read(d, 1, &extra), 0u);
    EXPECT_EQ(extra, 42);
}

// Two programs set and clear their own bits of one register through the driver, thousands of
// times at once; each step is whole, so neither resurrects a bit the other cleared nor loses
// one the other set.
TEST_F(RegistersTest, ReadModifyWriteIsAtomicAcrossProcesses) {
    constexpr int kRounds = 5000;
    constexpr uint32_t kDesc = 0x04010060;
    // Each side ends with its bit clear and its sticky bit set, so the final word is known however
    // the two loops interleave.
    auto work = [](QorDev *d, uint32_t bit, uint32_t sticky) {
        for (int i = 0; i < kRounds; ++i) {
            qor_reg_or(d, kDesc, bit);
            qor_reg_and(d, kDesc, ~bit);
        }
        qor_reg_or(d, kDesc, sticky);
    };
    // Fork only while this process runs no board thread: a thread caught inside the allocator
    // at the fork would leave the child's allocator locked for good.
    close_channel();
    // The child sends one byte once its channel is open. The parent starts its loop only after
    // that, so a child that cannot open is noticed.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        QorDev *d = qor_open_channel("dax", 0, 2);
        char go = 1;
        // The child leaves through _exit and uses no test macros: its exit code is its only
        // verdict, and the parent's test run must not continue in it.
        if (!d || write(ready[1], &go, 1) != 1) _exit(1);
        work(d, 0x00010000, 0x01000000);
        _exit(0);
    }
    // The parent's own copy of the write end must go before the read. While it is open, a child
    // that exits without writing would leave the read waiting forever instead of returning 0.
    close(ready[1]);
    char go = 0;
    ASSERT_EQ(read(ready[0], &go, 1), 1) << "the child could not open its channel";
    close(ready[0]);
    Handle parent(qor_open_channel("dax", 0, 1));
    ASSERT_TRUE(parent);
    work(parent.get(), 0x1, 0x100);
    int status = 0;
    // The child's last OR must be done before the register is read. Then only the two sticky bits
    // remain: 0x01000000 | 0x100 is 0x01000100.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(qor_reg_read(parent.get(), kDesc), 0x01000100u);
}

} // namespace
