// The serial device controller and the named fields on top of it, against a register device
// that hangs on a hand-driven bus as well: what the controller writes, the chip holds.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "abi/register_map.h"
#include "libqor.h"
#include "sim/peripheral_controls.h"
#include "support/capture.h"
#include "support/message_log.h"
#include "support/virtual_board.h"

namespace {

// The library calls here take this full address, which the busy message below prints as 01010070;
// the board description and the simulator controls name the same controller by its offset, 0x70.
constexpr uint32_t kBase = qor::regs::kClsimSerialDevBase;
// Must match the select value written out in the serial_device line of SetUp, and kSelect + 1 must
// stay unused there, since one test reads it as an empty bus.
constexpr int kSelect = 3;
constexpr uint32_t kAddress = 0x20;

class SerialDevice : public VirtualBoardTest {
  protected:
    void SetUp() override {
        VirtualBoardTest::SetUp();
        use_boards("board: dax\ndevice_id: 155\ntwo_wire: 0 0x20 registers\n"
                   "serial_device: 0x70 3 two_wire 0 0x20\n");
        dev_.reset(qor_open_device("dax", 0, 0, 0));
        // A fatal failure in SetUp keeps gtest from running the test body, so no test goes on with
        // a null handle.
        ASSERT_TRUE(dev_);
    }
    QorDev *dev() { return dev_.get(); }
    std::vector<uint8_t> chip() { return qorsim::two_wire_registers("dax0", 0, kAddress).value(); }
    void fill(const std::vector<uint8_t> &bytes) {
        ASSERT_TRUE(qorsim::set_two_wire_registers("dax0", 0, kAddress, 0, bytes));
    }
    std::vector<uint8_t> noise() {
        // The fixed seed gives the same 256 bytes on each call, so a failure repeats exactly.
        std::mt19937 gen(7);
        std::vector<uint8_t> v(256);
        for (uint8_t &b : v)
            b = static_cast<uint8_t>(gen());
        return v;
    }

    Handle dev_;
};

TEST_F(SerialDevice, ByteRegistersRoundTripThroughTheController) {
    ASSERT_EQ(qor_serial_dev_reg_write(dev(), kBase, kSelect, 0x12, 0xAB), 0);
    EXPECT_EQ(chip()[0x12], 0xAB);
    fill({0x5A});
    EXPECT_EQ(qor_serial_dev_reg_read(dev(), kBase, kSelect, 0), 0x5A);
    // Nothing answers another select value: the bus floats high.
    EXPECT_EQ(qor_serial_dev_reg_read(dev(), kBase, kSelect + 1, 0), 0xFF);
}

TEST_F(SerialDevice, BlocksMoveConsecutiveRegisters) {
    const uint8_t out[5] = {1, 2, 3, 4, 5};
    ASSERT_EQ(qor_serial_dev_reg_write_block(dev(), kBase, kSelect, 0x80, 5, out), 5);
    std::vector<uint8_t> c = chip();
    EXPECT_EQ(std::vector<uint8_t>(c.begin() + 0x80, c.begin() + 0x85),
              std::vector<uint8_t>(out, out + 5));
    // The sixth byte is a sentinel: a read of five registers must leave 0xEE in place.
    uint8_t in[6] = {0, 0, 0, 0, 0, 0xEE};
    ASSERT_EQ(qor_serial_dev_reg_read_block(dev(), kBase, kSelect, 0x80, 5, in), 5);
    EXPECT_EQ(std::memcmp(in, out, 5), 0);
    EXPECT_EQ(in[5], 0xEE);
}

TEST_F(SerialDevice, SetBitsKeepsTheOtherBitsUnlessTheMaskIsWhole) {
    fill({0xF0});
    // The value and the mask are both given unshifted: 0xF0 loses bits 0x7 << 1 = 0x0E and gains
    // 0x5 << 1 = 0x0A, which makes 0xFA. The call returns the new register value.
    EXPECT_EQ(qor_serial_dev_set_bits(dev(), kBase, kSelect, 0, 0x5, 1, 0x7), 0xFA);
    EXPECT_EQ(chip()[0], 0xFA);
    EXPECT_EQ(qor_serial_dev_set_bits(dev(), kBase, kSelect, 0, 0x3C, 0, 255), 0x3C);
    EXPECT_EQ(chip()[0], 0x3C);
}

// Each field is written over a register file of noise: the chip must hold the field's bits
// where the description puts them and every other bit as it was; reading gives the value back.
TEST_F(SerialDevice, FieldsLandWhereTheirDescriptionPutsThem) {
    // Entries are first register, lowest bit, width and name. The lowest bit counts from bit 0 of
    // the last register covered: n1 (7, 6, 7) takes the low five bits of register 7 and the top
    // two of register 8.
    const QorRegDescription fields[] = {
        {7, 5, 3, "hs_div"},      {7, 6, 7, "n1"},      {8, 4, 10, "rfreq_int"},
        {9, 0, 28, "rfreq_frac"}, {135, 7, 1, "reset"}, {137, 4, 1, "freeze"},
        {20, 0, 8, "byte"},       {30, 0, 16, "word"},  {40, 3, 32, "wide"},
        {50, 0, 32, "long"},      {60, 2, 13, "odd"},   {70, 0, 1, "bit0"},
    };
    for (const QorRegDescription &f : fields) {
        SCOPED_TRACE(f.name);
        // The arithmetic is 64-bit because a 32-bit field needs a shift by 32, and "wide",
        // starting at bit 3, reaches across five registers.
        uint64_t mask = (uint64_t{1} << f.width) - 1;
        // For n1 this keeps 0xFE & 0x7F = 0x7E, so the model below expects 0x1F in the low bits of
        // register 7 and binary 10 at the top of register 8.
        uint32_t value = static_cast<uint32_t>(0xDEADBEEFCAFEull & mask);
        std::vector<uint8_t> before = noise();
        fill(before);
        ASSERT_EQ(qor_set_two_wire_value(dev(), &f, kBase, kSelect, value), 0);
        // The expected register file: the field's bits replaced, big-endian across registers.
        int last = (f.lsb + f.width - 1) / 8;
        std::vector<uint8_t> expected = before;
        uint64_t acc = 0;
        for (int i = 0; i <= last; ++i)
            acc = acc << 8 | before[f.reg + i];
        acc = (acc & ~(mask << f.lsb)) | (uint64_t{value} << f.lsb);
        // The lowest byte belongs to the last register, so the bytes are peeled off backwards.
        for (int i = last; i >= 0; --i, acc >>= 8)
            expected[f.reg + i] = static_cast<uint8_t>(acc);
        // Comparing the whole register file also catches stray writes to neighbouring registers.
        EXPECT_EQ(chip(), expected);
        EXPECT_EQ(qor_get_two_wire_value(dev(), &f, kBase, kSelect), value);
    }
}

TEST_F(SerialDevice, FieldsWiderThanThirtyTwoBitsAreRefused) {
    const QorRegDescription wide = {0, 0, 33, "wide"};
    fill(noise());
    std::vector<uint8_t> before = chip();
    MessageLog log;
    // A refused read returns 0, which a field can also hold, so the message is what tells them
    // apart.
    EXPECT_EQ(qor_get_two_wire_value(dev(), &wide, kBase, kSelect), 0u);
    EXPECT_EQ(qor_set_two_wire_value(dev(), &wide, kBase, kSelect, 1), -1);
    EXPECT_EQ(log.text(), "Unable to use register description > 32 bits wide \n"
                          "Unable to use register description > 32 bits wide \n");
    EXPECT_EQ(chip(), before);
}

TEST_F(SerialDevice, DumpsPrintFieldsAndTheRegistersTheyCover) {
    // The entry with zero width and a null name ends the table.
    const QorRegDescription table[] = {
        {2, 0, 8, "two"}, {5, 4, 12, "five_six"}, {0, 0, 0, nullptr}};
    fill({0, 0, 0x2A, 0, 0, 0x12, 0x34});
    CaptureStream fields(stdout);
    ASSERT_EQ(qor_two_wire_reg_dump(dev(), table, kBase, kSelect), 0);
    // five_six drops the low four bits of 0x1234, leaving 123; the raw dump shows both registers
    // whole.
    EXPECT_EQ(fields.finish(), "two                 : 2a\nfive_six            : 123\n");
    CaptureStream raw(stdout);
    ASSERT_EQ(qor_two_wire_reg_dump_raw(dev(), table, kBase, kSelect), 0);
    EXPECT_EQ(raw.finish(), "2                   : 2a\n5                   : 12\n"
                            "6                   : 34\n");
}

TEST_F(SerialDevice, AControllerThatStaysBusyIsReportedNotWaitedForForever) {
    qorsim::set_serial_device_stuck("dax0", 0x70, true);
    MessageLog log;
    // A failed read gives -1, distinct from the 0xFF of a select value nobody answers.
    EXPECT_EQ(qor_serial_dev_reg_read(dev(), kBase, kSelect, 0), -1);
    EXPECT_EQ(qor_serial_dev_reg_write(dev(), kBase, kSelect, 0, 1), -1);
    EXPECT_EQ(log.text(), "serial device controller at 01010070 still busy after 200 ms\n"
                          "serial device controller at 01010070 still busy after 200 ms\n");
    // The refused write of 1 must not have reached the chip.
    EXPECT_EQ(chip()[0], 0);
}

// The same chip answers on its bus: what one master wrote, the other reads.
TEST_F(SerialDevice, TheBusAndTheControllerReachTheSameChip) {
    ASSERT_EQ(qor_serial_dev_reg_write(dev(), kBase, kSelect, 0x44, 0x91), 0);
    uint8_t b = 0;
    ASSERT_EQ(qor_two_wire_read(dev(), qor_open_two_wire(dev(), 0), kAddress, 0x44, 1, &b), 1);
    EXPECT_EQ(b, 0x91);
    ASSERT_EQ(qor_two_wire_write_byte(dev(), qor_open_two_wire(dev(), 0), kAddress, 0x45, 0x19), 0);
    EXPECT_EQ(qor_serial_dev_reg_read(dev(), kBase, kSelect, 0x45), 0x19);
}

} // namespace
