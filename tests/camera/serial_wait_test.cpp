// A reader asleep in a serial wait while the camera answers: the wait character ends the wait
// as soon as the reply's last byte arrives, long before the count the reader asked for.

#include <gtest/gtest.h>

#include <future>
#include <string>

#include "libdax.h"
#include "sim/qorsim.h"
#include "support/serial_channel.h"

namespace {

class SerialWaitTest : public VirtualBoardTest {};

TEST_F(SerialWaitTest, TheWaitCharacterWakesAReaderWhenTheReplyEnds) {
    use_boards("board: dax\ndevice_id: 52\ncamera: 0 ascii\ncamera_setting: 0 EXP 2500\n");
    SerialChannel c = open_serial_channel(0, 0);
    ASSERT_TRUE(c.dev);
    ASSERT_EQ(dax_set_waitchar(c.get(), 1, '\r'), 0);
    dax_serial_check_enabled(c.get());
    // A limit no test run reaches: the wait can only end by the character.
    auto reader =
        std::async(std::launch::async, [&] { return dax_serial_wait(c.get(), 600000, 1000); });
    while (qorsim::blocked_serial_waiters("dax0", 0) == 0)
        std::this_thread::yield();
    dax_serial_command(c.get(), "EXP?");
    EXPECT_EQ(reader.get(), 5) << "the reply \"2500\\r\" and not a byte more";
    char buf[8];
    EXPECT_EQ(dax_serial_read(c.get(), buf, 7), 5);
    EXPECT_STREQ(buf, "2500\r");
}

TEST_F(SerialWaitTest, WithoutTheWaitCharacterTheReaderWaitsForItsCount) {
    use_boards("board: dax\ndevice_id: 52\ncamera: 0 ascii\ncamera_setting: 0 EXP 2500\n");
    SerialChannel c = open_serial_channel(0, 0);
    ASSERT_TRUE(c.dev);
    dax_set_waitchar(c.get(), 0, '\r');
    dax_serial_check_enabled(c.get());
    auto reader =
        std::async(std::launch::async, [&] { return dax_serial_wait(c.get(), 600000, 10); });
    while (qorsim::blocked_serial_waiters("dax0", 0) == 0)
        std::this_thread::yield();
    dax_serial_command(c.get(), "EXP?");
    dax_serial_command(c.get(), "EXP?");
    EXPECT_EQ(reader.get(), 10) << "two replies fill the count";
}

} // namespace
