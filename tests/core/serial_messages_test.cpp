// Raw serial messages through the virtual board's serial ports, with a loopback plug or a
// remote unit at the far end.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "abi/driver_abi.h"
#include "libqor.h"
#include "sim/qorsim.h"
#include "support/board_access.h"
#include "support/capture.h"
#include "support/virtual_board.h"

namespace {

// Sends raw messages through a virtual board's serial ports and checks what comes back, what is
// cut and what is reported. Each test passes a board description to use_boards and only then opens
// its handle, so the handle belongs to the board just described. With a loopback plug, bytes from
// qor_send_msg queue up on the same port until qor_get_msg takes them or qor_reset_serial drops
// them, and qor_serial_wait tells how many are waiting. With a remote unit, the qor_get_rci and
// qor_set_rci calls are checked instead.
class SerialMessagesTest : public VirtualBoardTest {};

TEST_F(SerialMessagesTest, ALoopbackPlugReturnsWhatWasSent) {
    use_boards("board: dax\ndevice_id: 52\nserial: 0 loopback\n");
    Handle dev(qor_open("dax", 0));
    ASSERT_TRUE(dev);
    EXPECT_EQ(qor_send_msg(dev.get(), 0, "hello", 5), 0);
    EXPECT_EQ(qor_serial_wait(dev.get(), 1000, 5), 5u);
    char buf[16];
    // The x filling makes a terminator visible: after a read of three bytes into a three-byte
    // limit, buf[3] must still be x.
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(qor_get_msg(dev.get(), buf, 3), 3);
    EXPECT_EQ(std::string(buf, 4), "helx") << "a full buffer is not terminated";
    // A short read leaves the rest queued, so the two remaining letters come now. With room to
    // spare the text is terminated, and the count leaves the terminator out.
    EXPECT_EQ(qor_get_msg(dev.get(), buf, sizeof buf), 2);
    EXPECT_STREQ(buf, "lo");
    // An empty queue gives 0 and still writes a terminator, which replaces the "lo" of the read
    // before.
    EXPECT_EQ(qor_get_msg(dev.get(), buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
}

TEST_F(SerialMessagesTest, LongMessagesAreCutTo2048BytesWithAReport) {
    use_boards("board: dax\ndevice_id: 52\nserial: 0 loopback\n");
    Handle dev(qor_open("dax", 0));
    ASSERT_TRUE(dev);
    std::string message(3000, 'a');
    for (size_t i = 0; i < message.size(); ++i)
        message[i] = static_cast<char>('a' + i % 26);
    CaptureStream err(stderr);
    // Cutting the message is not an error to the caller: the result is still 0, and only the line
    // on stderr tells of it. That line names the 3000 bytes asked for, not the 2048 kept.
    EXPECT_EQ(qor_send_msg(dev.get(), 0, message.data(), 3000), 0);
    EXPECT_EQ(err.finish(), "Error writing 3000 bytes to serial buffer\n");
    std::string back(4096, '\0');
    int n = qor_get_msg(dev.get(), back.data(), 4096);
    EXPECT_EQ(n, 2048);
    EXPECT_EQ(back.substr(0, 2048), message.substr(0, 2048));
}

TEST_F(SerialMessagesTest, TheReceivePortFollowsTheBoard) {
    // A board with a port per channel reads the handle's own; others have only port 0.
    use_boards("board: dax\ndevice_id: 52\nserial: 0 loopback\nserial: 1 loopback\n"
               "board: dax\ndevice_id: 16\nchannels: 2\nserial: 0 loopback\nserial: 1 loopback\n");
    // Both handles are opened on channel 1. Unit 0 reads port 1 and gets "one", while unit 1,
    // described with two channels, reads port 0 and gets "zero".
    struct {
        int unit;
        const char *expect;
    } cases[] = {{0, "one"}, {1, "zero"}};
    for (const auto &c : cases) {
        Handle dev(qor_open_channel("dax", c.unit, 1));
        ASSERT_TRUE(dev);
        qor_send_msg(dev.get(), 0, "zero", 4);
        qor_send_msg(dev.get(), 1, "one", 3);
        char buf[16];
        qor_get_msg(dev.get(), buf, sizeof buf);
        EXPECT_STREQ(buf, c.expect) << "unit " << c.unit;
        // Port 0 is read by number here. For unit 0 the first read emptied port 1, so the four
        // bytes of "zero" are still there; for unit 1 that read already took them.
        EXPECT_EQ(qor_get_msg_unit(dev.get(), buf, sizeof buf, 0), c.unit == 0 ? 4 : 0);
    }
}

TEST_F(SerialMessagesTest, WaitingResettingAndTheDummyDevice) {
    use_boards("board: dax\ndevice_id: 52\nserial: 0 loopback\n");
    Handle dev(qor_open("dax", 0));
    ASSERT_TRUE(dev);
    uint32_t space = 0;
    EXPECT_EQ(qor_ioctl(dev.get(), 0x0100109e, &space), 0);
    EXPECT_EQ(space, 4096u) << "the plug takes every byte at once";
    qor_send_msg(dev.get(), 0, "abc", 3);
    // The result is the number of bytes waiting, 3, and not the 1 asked for.
    EXPECT_EQ(qor_serial_wait(dev.get(), 0, 1), 3u);
    EXPECT_EQ(qor_reset_serial(dev.get()), 0);
    EXPECT_EQ(qor_serial_wait(dev.get(), 0, 0), 0u) << "the reset dropped what was waiting";

    uint32_t saved = qor_msg_get_level(qor_msg_default_handle());
    qor_msg_add_level(qor_msg_default_handle(), QOR_MSG_LIB_DEBUG);
    CaptureStream err(stderr);
    qor_serial_wait(dev.get(), 20, 2);
    // The level belongs to the default message handle and not to this device, so it is put back as
    // soon as the wait has logged its line.
    qor_msg_set_level(qor_msg_default_handle(), saved);
    EXPECT_EQ(err.finish(), "qor_serial_wait(20, 2) 0\n") << "nothing came within the limit";

    qor_send_msg(dev.get(), 0, "abc", 3);
    // The fault hits one wait command only. The next wait finds all three bytes, so a failed wait
    // takes nothing from the queue.
    qorsim::inject_fault({.code = qor::abi::QOR_CMD_SERIAL_WAIT, .mode = qorsim::FaultMode::Once});
    EXPECT_EQ(qor_serial_wait(dev.get(), 0, 5), 0u)
        << "a failed wait reports nothing waiting, not the count it asked for";
    EXPECT_EQ(qor_serial_wait(dev.get(), 0, 0), 3u);

    Handle dummy(qor_open("dmy", 0));
    // The old text shows that a read of 0 bytes still writes a terminator.
    char buf[8] = "keep";
    EXPECT_EQ(qor_send_msg(dummy.get(), 0, "x", 1), 0);
    EXPECT_EQ(qor_get_msg(dummy.get(), buf, sizeof buf), 0) << "no driver behind it";
    EXPECT_STREQ(buf, "");
}

TEST_F(SerialMessagesTest, RemoteUnitChannels) {
    use_boards("board: dax\ndevice_id: 52\nserial: 0 remote 7\n");
    Handle dev(qor_open("dax", 0));
    ASSERT_TRUE(dev);
    EXPECT_EQ(qor_get_rci_dma(dev.get(), 0), 7);
    EXPECT_EQ(qor_set_rci_dma(dev.get(), 0, 4), 0);
    EXPECT_EQ(qor_get_rci_dma(dev.get(), 0), 4);
    // The two getters agree as long as the channel has one digit; the next step makes them differ.
    EXPECT_EQ(qor_get_rci_chan(dev.get(), 0), 4);

    // The message holds one digit: channel 12 reaches the remote unit as 'D 1'.
    qor_set_rci_dma(dev.get(), 0, 12);
    EXPECT_EQ(qor_get_rci_dma(dev.get(), 0), 1);
    EXPECT_EQ(qor_get_rci_chan(dev.get(), 0), 12) << "the driver keeps the whole number";

    // Numbers are kept per unit: 9 for unit 3 leaves the 12 of unit 0 alone, and unit 3 needs no
    // remote in the board description.
    EXPECT_EQ(qor_set_rci_chan(dev.get(), 3, 9), 0);
    EXPECT_EQ(qor_get_rci_chan(dev.get(), 3), 9);
    EXPECT_EQ(qor_get_rci_chan(dev.get(), 0), 12);
    EXPECT_LT(qor_set_rci_chan(dev.get(), 99, 1), 0) << "no such remote unit";
}

} // namespace
