// The mezzanine id: a plain id, an empty socket, and the extended id read bit by bit from the
// virtual board's extended-id device, including devices that garble or need selecting.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libqor.h"
#include "support/board_access.h"
#include "support/capture.h"
#include "support/virtual_board.h"

namespace {

// Reads the mezzanine id from boards described in small configuration texts and checks the id,
// revision, extended words and printed messages together. read_id makes the call with both output
// streams captured, and the exact text matters: each bitstream warning stands for one failed
// attempt, so the tests can tell how many were made and in what order. The result is kept in the
// handle and handed to the driver, which is why several tests ask again through the same handle or
// another channel.
constexpr char kFirstTime[] = "qor_get_full_board_id: First time since driver load\n";
constexpr char kBitstreamError[] = "Warning: bitstream error during extended board id lookup?\n";
constexpr char kVexa[] = "Warning: attempting to detect vexa.\n";

// qor_set_mezz_id opens the unit's other channels verbosely to hand them the descriptor.
std::string other_channels_opened(int own) {
    std::string lines;
    // Channel 0 has no suffix in its device name. For own = 1 the result names /dev/dax0 and then
    // /dev/dax0_2.
    for (int c = 0; c < 3; ++c) {
        if (c == own) continue;
        lines += c == 0 ? "qor_devname /dev/dax0 unit 0 channel 0\n"
                        : "qor_devname /dev/dax0_" + std::to_string(c) + " unit 0 channel " +
                              std::to_string(c) + "\n";
    }
    return lines;
}

struct BoardId {
    int id = 0;
    int n_extended = 0;
    int rev = 0;
    // Prefilled with a pattern so that a word the library did not write can be told from one it
    // set to zero.
    std::vector<uint32_t> words = std::vector<uint32_t>(32, 0xEEEEEEEE);
    std::string out, err;
};

BoardId read_id(QorDev *dev) {
    BoardId r;
    // Both streams are captured because the first-time notice goes to stdout while warnings and
    // device names go to stderr.
    CaptureStream out(stdout), err(stderr);
    r.id = qor_get_full_board_id(dev, &r.n_extended, &r.rev, r.words.data());
    r.out = out.finish();
    r.err = err.finish();
    return r;
}

class MezzanineTest : public VirtualBoardTest {
  protected:
    Handle open(int channel = 0) {
        Handle h(qor_open_channel("dax", 0, channel));
        EXPECT_TRUE(h);
        return h;
    }
};

TEST_F(MezzanineTest, AnEmptySocketLeavesTheIdUnread) {
    Handle dev = open();
    BoardId r = read_id(dev.get());
    EXPECT_EQ(r.id, 0xFFFF);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(qor_get_board_id(dev.get()), 0xFFFF);
}

TEST_F(MezzanineTest, APlainIdIsGivenToEveryChannel) {
    use_boards("board: dax\ndevice_id: 52\nmezzanine: 2\n");
    Handle dev = open(1);
    BoardId r = read_id(dev.get());
    EXPECT_EQ(r.id, 2) << "the low bits, not an empty socket's 0x02";
    // -1 marks an id without an extended part. An extended id that carries no words reports 0
    // instead.
    EXPECT_EQ(r.n_extended, -1);
    EXPECT_EQ(r.out, "");

    // This handle has not read the socket itself; its id can only come from what the first handle
    // passed to the driver.
    Handle other = open(2);
    EXPECT_EQ(qor_get_mezz_id(other.get()), 0);
    EXPECT_EQ(other->mezz.id, 2) << "the driver has it for every channel";
}

TEST_F(MezzanineTest, TheExtendedIdIsReadOnceAndKeptByTheDriver) {
    // After the keyword come the id, the revision and then the extended words, three of them here.
    // The words 0x00000001 and 0x80000000 have a single bit at opposite ends, so reading the bits
    // in reverse order would be noticed.
    use_boards("board: dax\ndevice_id: 52\n"
               "mezzanine: extended 0x5a3 0x21 0xdeadbeef 0x00000001 0x80000000\n");
    Handle dev = open(1);
    BoardId r = read_id(dev.get());
    EXPECT_EQ(r.id, 0x5a3);
    EXPECT_EQ(r.rev, 0x21);
    ASSERT_EQ(r.n_extended, 3);
    EXPECT_EQ(std::vector<uint32_t>(r.words.begin(), r.words.begin() + 3),
              (std::vector<uint32_t>{0xdeadbeef, 0x00000001, 0x80000000}));
    EXPECT_EQ(r.out, kFirstTime);
    EXPECT_EQ(r.err, other_channels_opened(1));
    EXPECT_EQ(qor_get_board_id(dev.get()), 0x5a3) << "kept in the handle";

    // Another channel, as another process would, gets it from the driver: no read-out.
    Handle other = open(0);
    BoardId again = read_id(other.get());
    EXPECT_EQ(again.id, 0x5a3);
    EXPECT_EQ(again.n_extended, 3);
    EXPECT_EQ(again.words[2], 0x80000000u);
    // Without the first-time line, the answer came from the driver and not from a second read-out.
    EXPECT_EQ(again.out, "");
}

TEST_F(MezzanineTest, TheLongestExtendedIdComesThrough) {
    std::string words;
    std::vector<uint32_t> expected;
    for (uint32_t i = 0; i < 31; ++i) {
        // Multiplication binds before the exclusive or, so the first word is 0x01020304 ^
        // 0xA5A5A5A5 = 0xA4A7A6A1. The varied words would show a slipped bit or a repeated word,
        // and 31 of them leave one entry of the 32 unused.
        expected.push_back(0x01020304u * (i + 1) ^ 0xA5A5A5A5u);
        words += " " + std::to_string(expected.back());
    }
    use_boards("board: dax\ndevice_id: 52\nmezzanine: extended 0xfff 0xff" + words + "\n");
    Handle dev = open();
    BoardId r = read_id(dev.get());
    EXPECT_EQ(r.id, 0xfff);
    EXPECT_EQ(r.rev, 0xff);
    ASSERT_EQ(r.n_extended, 31);
    EXPECT_EQ(std::vector<uint32_t>(r.words.begin(), r.words.begin() + 31), expected);
    EXPECT_EQ(r.words[31], 0u) << "all 32 words of the descriptor are copied";
}

TEST_F(MezzanineTest, AGarbledFirstReadOutIsRetried) {
    use_boards("board: dax\ndevice_id: 52\nmezzanine: extended 0x42 7 0x1234\n"
               "mezzanine_fault: garble_first\n");
    Handle dev = open();
    BoardId r = read_id(dev.get());
    EXPECT_EQ(r.id, 0x42);
    EXPECT_EQ(r.rev, 7);
    EXPECT_EQ(r.n_extended, 1);
    EXPECT_EQ(r.words[0], 0x1234u);
    // A single warning means the second attempt succeeded. The notices for the other channels
    // follow, since the descriptor is handed out after the read-out.
    EXPECT_EQ(r.err, kBitstreamError + other_channels_opened(0));
}

TEST_F(MezzanineTest, ADeviceThatAnswersOnlyWhenSelected) {
    use_boards("board: dax\ndevice_id: 52\nmezzanine: extended 0x77 1\n"
               "mezzanine_fault: needs_select\n");
    Handle dev = open();
    BoardId r = read_id(dev.get());
    EXPECT_EQ(r.id, 0x77);
    EXPECT_EQ(r.n_extended, 0);
    // Two plain attempts fail before the library tries selecting the device, and the next attempt
    // succeeds without a further warning.
    EXPECT_EQ(r.err,
              std::string(kBitstreamError) + kBitstreamError + kVexa + other_channels_opened(0));
    EXPECT_EQ(qor_reg_read(dev.get(), 0x01010084), 1u);
}

TEST_F(MezzanineTest, EveryAttemptFailingEndsWithMinusOne) {
    use_boards("board: dax\ndevice_id: 52\nmezzanine: extended 0x77 1 5\n"
               "mezzanine_fault: garble_all\n");
    Handle dev = open();
    BoardId r = read_id(dev.get());
    EXPECT_EQ(r.id, -1);
    EXPECT_EQ(r.n_extended, -1);
    // The whole sequence: two failed attempts, the switch to selecting, and two more failures. The
    // other channels are opened even so, because the failed result is passed on as well.
    EXPECT_EQ(r.err, std::string(kBitstreamError) + kBitstreamError + kVexa + kBitstreamError +
                         kBitstreamError + other_channels_opened(0));
    EXPECT_EQ(qor_get_board_id(dev.get()), -1) << "not tried again";
}

TEST_F(MezzanineTest, FramingSequencesLeaveThePortParked) {
    use_boards("board: dax\ndevice_id: 52\nmezzanine: extended 1 1\n");
    Handle dev = open();
    CaptureStream out(stdout);
    EXPECT_EQ(qor_extbdid_reset(dev.get()), 0);
    EXPECT_EQ(out.finish(), "") << "the data line is high after the flush";
    EXPECT_EQ(qor_extbdid_stop(dev.get()), 0);
    // The mask keeps the low six bits of the port, and the rest is not compared.
    EXPECT_EQ(qor_reg_read(dev.get(), 0x0101007F) & 0x3F, 0x32u) << "released: data high";
}

} // namespace
