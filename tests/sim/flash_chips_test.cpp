// The virtual flash chips on their own, driven by bus operations as a port would: command
// sequences, bits that only clear, busy status, the S29GL write-buffer rules and the SPI
// write-enable latch. A stuck chip holds its busy state, so no test waits on a clock.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "sim/flash_chips.h"

namespace {

using qorsim::FlashChip;
using qorsim::FlashChipParams;
using qorsim::FlashChipState;

// A small chip: 4 sectors of 4 KiB.
class ChipTest : public ::testing::Test {
  protected:
    // Builds the chip over the fixture's own state and cells, so a test can inspect the array
    // directly and end an operation through state_. Only the kind of chip and its command
    // addressing vary between tests.
    FlashChip make(qor::prom::Chip kind, uint32_t unlock1, uint32_t unlock2, uint32_t mask) {
        params_.chip = kind;
        params_.size = 0x4000;
        params_.sector = 0x1000;
        params_.unlock1 = unlock1;
        params_.unlock2 = unlock2;
        // Command addresses are compared under this mask: with 0x7FF, 0x5555 becomes 0x555 and
        // 0x2AAA becomes 0x2AA.
        params_.decode_mask = mask;
        params_.manufacturer = 0x01;
        params_.device = 0x4F;
        params_.signature = 0x14;
        // Protection covers addresses below this one, which is the first sector: 0x0100 is refused
        // while 0x1100 can be programmed.
        params_.protect_end = 0x1000;
        return FlashChip{params_, *state_, cells_.data(), protected_};
    }
    // Cells hold the complement of the data, so a cell of 0 reads as an erased 0xFF and a cell of
    // 0xFF reads as 0x00.
    uint8_t byte(uint32_t at) const { return static_cast<uint8_t>(~cells_[at]); }

    FlashChipParams params_;
    std::unique_ptr<FlashChipState> state_ = std::make_unique<FlashChipState>();
    std::vector<uint8_t> cells_ = std::vector<uint8_t>(0x4000, 0); // erased
    bool protected_ = false;
};

// Sends the two unlock cycles, the program command and then the data byte. The chip is left busy
// if it accepts the program, so a caller must end the operation before sending the next command.
void amd_program(FlashChip &c, uint32_t u1, uint32_t u2, uint32_t at, uint8_t v) {
    qorsim::amd_write(c, u1, 0xAA);
    qorsim::amd_write(c, u2, 0x55);
    qorsim::amd_write(c, u1, 0xA0);
    qorsim::amd_write(c, at, v);
}

TEST_F(ChipTest, AmdProgramClearsBitsAndDecodesFewAddressBits) {
    FlashChip c = make(qor::prom::Chip::AmdByteLv, 0x555, 0x2AA, 0x7FF);
    // The 29F010's long unlock addresses reach a part that decodes 11 bits.
    amd_program(c, 0x5555, 0x2AAA, 0x2000, 0xF0);
    // Ends the program at once instead of waiting out its time; a chip still busy would ignore the
    // next command.
    state_->operation = qorsim::kIdle;
    EXPECT_EQ(byte(0x2000), 0xF0);
    amd_program(c, 0x555, 0x2AA, 0x2000, 0x0F);
    state_->operation = qorsim::kIdle;
    // Programming can only clear bits, so 0x0F over 0xF0 leaves their AND, 0x00.
    EXPECT_EQ(byte(0x2000), 0x00);
    // A wrong second cycle arms nothing: the next write is not a program.
    qorsim::amd_write(c, 0x555, 0xAA);
    qorsim::amd_write(c, 0x123, 0x55);
    qorsim::amd_write(c, 0x555, 0xA0);
    qorsim::amd_write(c, 0x2001, 0x00);
    EXPECT_EQ(byte(0x2001), 0xFF);
}

TEST_F(ChipTest, AmdStatusWhileBusyThenArray) {
    FlashChip c = make(qor::prom::Chip::AmdByte, 0x5555, 0x2AAA, 0x7FFF);
    state_->stuck = 1;
    amd_program(c, 0x5555, 0x2AAA, 0x3000, 0x81);
    uint8_t first = qorsim::amd_read(c, 0x3000);
    uint8_t second = qorsim::amd_read(c, 0x3000);
    EXPECT_EQ(first & 0x80, 0x00); // the complement of bit 7 of 0x81
    // Bit 6 changes from one read to the next while the chip is busy, which is how a driver sees
    // that work is still going on.
    EXPECT_NE(first & 0x40, second & 0x40);
    // Commands while busy are ignored.
    amd_program(c, 0x5555, 0x2AAA, 0x3001, 0x00);
    state_->stuck = 0;
    EXPECT_EQ(qorsim::amd_read(c, 0x3000), 0x81);
    EXPECT_EQ(byte(0x3001), 0xFF);
}

TEST_F(ChipTest, AmdSectorEraseAndAutoselect) {
    FlashChip c = make(qor::prom::Chip::AmdByte, 0x5555, 0x2AAA, 0x7FFF);
    cells_[0x1800] = 0xFF; // programmed to 0
    cells_[0x2800] = 0xFF;
    // Five of the six erase cycles: 0x55 goes to the second unlock address, and 0xAA and 0x80 go
    // to the first.
    for (uint8_t v : {0xAA, 0x55, 0x80, 0xAA, 0x55})
        qorsim::amd_write(c, v == 0x55 ? 0x2AAA : 0x5555, v);
    // The sixth cycle picks the sector by any address inside it. 0x1234 selects 0x1000 to 0x1FFF,
    // so the byte at 0x1800 is erased and the one at 0x2800 keeps its 0x00.
    qorsim::amd_write(c, 0x1234, 0x30);
    EXPECT_EQ(byte(0x1800), 0xFF);
    EXPECT_EQ(byte(0x2800), 0x00);
    state_->operation = qorsim::kIdle;
    qorsim::amd_write(c, 0x5555, 0xAA);
    qorsim::amd_write(c, 0x2AAA, 0x55);
    qorsim::amd_write(c, 0x5555, 0x90);
    EXPECT_EQ(qorsim::amd_read(c, 0), 0x01);
    EXPECT_EQ(qorsim::amd_read(c, 1), 0x4F);
    // Reads keep returning the identity bytes until this reset brings the array back.
    qorsim::amd_write(c, 0, 0xF0);
    EXPECT_EQ(qorsim::amd_read(c, 0), 0xFF);
}

TEST_F(ChipTest, WriteProtectLineGuardsTheFirstSegment) {
    protected_ = true;
    FlashChip c = make(qor::prom::Chip::AmdByte, 0x5555, 0x2AAA, 0x7FFF);
    amd_program(c, 0x5555, 0x2AAA, 0x0100, 0x00);
    EXPECT_EQ(byte(0x0100), 0xFF);
    // The read gives array data although the test has not ended any operation, so a refused
    // program does not leave the chip busy.
    EXPECT_EQ(qorsim::amd_read(c, 0x0100), 0xFF);
    amd_program(c, 0x5555, 0x2AAA, 0x1100, 0x00);
    state_->operation = qorsim::kIdle;
    EXPECT_EQ(byte(0x1100), 0x00);
}

class S29glTest : public ChipTest {
  protected:
    void SetUp() override {
        chip_ = std::make_unique<FlashChip>(make(qor::prom::Chip::S29glWord, 0x555, 0x2AA, 0xFFF));
    }
    void unlock() {
        qorsim::s29gl_write(*chip_, 0x555, 0xAA);
        qorsim::s29gl_write(*chip_, 0x2AA, 0x55);
    }
    // Loads words at `at`, then confirms at `confirm`.
    void buffer(uint32_t at, uint16_t count_less_one, const std::vector<uint16_t> &words,
                uint32_t confirm) {
        unlock();
        qorsim::s29gl_write(*chip_, at, 0x25);
        // The chip is told the number of words less one: 2 announces three words.
        qorsim::s29gl_write(*chip_, at, count_less_one);
        for (size_t i = 0; i < words.size(); ++i)
            qorsim::s29gl_write(*chip_, at + static_cast<uint32_t>(i), words[i]);
        // The chip takes this as the confirm only once all announced words are in; sent earlier,
        // it counts as one more word at this address.
        qorsim::s29gl_write(*chip_, confirm, 0x29);
        // Ends the programming, but an abort outlasts it, which the abort test relies on when it
        // calls aborted() afterwards.
        state_->operation = qorsim::kIdle;
    }
    // The chip is addressed in words and the cells in bytes, low byte first: word 0x900 is made of
    // bytes 0x1200 and 0x1201.
    uint16_t word(uint32_t at) {
        return static_cast<uint16_t>(byte(at * 2) | byte(at * 2 + 1) << 8);
    }
    // An aborted chip shows its status, not the erased word, at every address.
    bool aborted() { return qorsim::s29gl_read(*chip_, 0x3000) != 0xFFFF; }

    std::unique_ptr<FlashChip> chip_;
};

TEST_F(S29glTest, WriteBufferProgramsItsWords) {
    buffer(0x900, 2, {0x1234, 0x5678, 0x9ABC}, 0x900);
    EXPECT_EQ(word(0x900), 0x1234);
    EXPECT_EQ(word(0x902), 0x9ABC);
    EXPECT_EQ(word(0x903), 0xFFFF);
    EXPECT_FALSE(aborted());
}

TEST_F(S29glTest, WriteBufferRulesAbortTheLoad) {
    struct Case {
        const char *what;
        uint32_t at;
        uint16_t count;
        std::vector<uint16_t> words;
        uint32_t confirm;
    };
    // Word 0x900 starts a new page, so the second word from 0x8FF falls outside the first one's. A
    // count of 256 announces 257 words. Word 0x1900 is byte 0x3200, in the fourth sector, while
    // word 0x900 is byte 0x1200, in the second. The last row announces four words and sends one,
    // so its confirm arrives as a word far outside the page.
    const Case cases[] = {
        {"a word past the page", 0x8FF, 1, {0x1111, 0x2222}, 0x8FF},
        {"a count above the buffer", 0x900, 256, {0x1111}, 0x900},
        {"a confirm in another sector", 0x900, 0, {0x1111}, 0x1900},
        {"the confirm sent before the last word", 0x900, 3, {0x1111}, 0x1900},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        buffer(c.at, c.count, c.words, c.confirm);
        EXPECT_TRUE(aborted());
        EXPECT_EQ(word(c.at), 0xFFFF);
        // Nothing but the abort reset is taken now.
        unlock();
        // An ordinary single-word program, which must leave word 0x100 erased.
        qorsim::s29gl_write(*chip_, 0x555, 0xA0);
        qorsim::s29gl_write(*chip_, 0x100, 0x0000);
        EXPECT_EQ(word(0x100), 0xFFFF);
        unlock();
        // After an abort the reset needs the unlock cycles before it. It also readies the chip for
        // the next case, as all cases share one chip.
        qorsim::s29gl_write(*chip_, 0x555, 0xF0);
        EXPECT_FALSE(aborted());
    }
}

TEST_F(S29glTest, ReadyLineFollowsTheOperationAndResetEndsIt) {
    state_->stuck = 1;
    buffer(0x900, 0, {0x0000}, 0x900);
    state_->operation = qorsim::kProgramming; // the helper ended it; hold it stuck
    EXPECT_FALSE(qorsim::s29gl_ready(*chip_));
    qorsim::s29gl_hardware_reset(*chip_);
    EXPECT_TRUE(qorsim::s29gl_ready(*chip_));
    // The reset ends even a stuck operation, and the word already programmed stays in the array.
    EXPECT_EQ(qorsim::s29gl_read(*chip_, 0x900), 0x0000);
}

class SpiTest : public ChipTest {
  protected:
    void SetUp() override {
        chip_ = std::make_unique<FlashChip>(make(qor::prom::Chip::SpiFlash, 0, 0, 0));
    }
    // Runs one command between select and deselect and returns the bytes that answer it.
    // spi_transfer returns the byte the chip has ready next, so the result of the last command
    // byte is already the first byte of the answer, and the result of the final transfer is
    // dropped.
    std::vector<uint8_t> transaction(const std::vector<uint8_t> &out, size_t in) {
        qorsim::spi_select(*chip_);
        uint8_t line = 0xFF;
        for (uint8_t b : out)
            line = qorsim::spi_transfer(*chip_, b);
        std::vector<uint8_t> got;
        for (size_t i = 0; i < in; ++i) {
            got.push_back(line);
            line = qorsim::spi_transfer(*chip_, 0);
        }
        qorsim::spi_deselect(*chip_);
        return got;
    }
    std::unique_ptr<FlashChip> chip_;
};

TEST_F(SpiTest, ProgramNeedsWriteEnableAndWrapsInItsPage) {
    // Without the write enable command 0x06 first, the program is ignored.
    transaction({0x02, 0x00, 0x21, 0xFE, 0x11}, 0);
    EXPECT_EQ(byte(0x21FE), 0xFF);
    transaction({0x06}, 0);
    // Bit 1 of the status is the write-enable latch.
    EXPECT_EQ(transaction({0x05}, 1)[0], 0x02);
    // The address goes out high byte first, 0x0021FE. Only two bytes are left in that 256-byte
    // page, so the third lands at 0x2100 and not at 0x2200.
    transaction({0x02, 0x00, 0x21, 0xFE, 0x11, 0x22, 0x33}, 0);
    state_->operation = qorsim::kIdle;
    EXPECT_EQ(byte(0x21FE), 0x11);
    EXPECT_EQ(byte(0x21FF), 0x22);
    EXPECT_EQ(byte(0x2100), 0x33);              // wrapped to the page start
    EXPECT_EQ(transaction({0x05}, 1)[0], 0x00); // the latch is cleared again
    // The fast read 0x0B takes a dummy byte after the address, hence the fifth byte sent.
    EXPECT_EQ(transaction({0x0B, 0x00, 0x21, 0xFE, 0x00}, 2), (std::vector<uint8_t>{0x11, 0x22}));
    EXPECT_EQ(transaction({0xAB, '5', '5', '5'}, 1)[0], 0x14);
}

TEST_F(SpiTest, BusyChipAnswersOnlyItsStatus) {
    state_->stuck = 1;
    transaction({0x06}, 0);
    transaction({0xD8, 0x00, 0x10, 0x00}, 0);
    EXPECT_EQ(transaction({0x05}, 1)[0] & 0x01, 0x01);
    // The same command returned the signature 0x14 from an idle chip; a busy one leaves the line
    // at 0xFF.
    EXPECT_EQ(transaction({0xAB, '5', '5', '5'}, 1)[0], 0xFF);
    state_->stuck = 0;
    state_->busy_until_ns = 0; // the erase time has passed
    // Both bits are clear: the chip is no longer busy, and the erase has used up the write enable.
    EXPECT_EQ(transaction({0x05}, 1)[0], 0x00);
}

} // namespace
