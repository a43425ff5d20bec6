// Several threads sending commands on one handle at once, as event threads do beside the
// application. Also run under ThreadSanitizer.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "abi/driver_abi.h"
#include "libqor.h"
#include "support/capture.h"
#include "support/virtual_board.h"

namespace {

using namespace qor::abi;

class ConcurrencyTest : public VirtualBoardTest {};

TEST_F(ConcurrencyTest, CommandsFromSeveralThreadsOnOneHandle) {
    QorDev *dev = qor_open_channel("dax", 0, 1);
    ASSERT_NE(dev, nullptr);
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            uint32_t desc = 0x04010100 + 4 * t;
            for (int i = 0; i < kRounds; ++i) {
                RegRequest w{
                    .value = static_cast<uint64_t>(t * 100000 + i), .address = desc, .extra = 0};
                RegRequest r{.value = 0, .address = desc, .extra = 0};
                if (qor_ioctl(dev, command_word(14, 16, kSetFlag), &w) != 0 ||
                    qor_ioctl(dev, command_word(15, 16, kGetFlag | kSetFlag), &r) != 0 ||
                    r.value != w.value)
                    ++failures;
            }
        });
    }
    for (auto &th : threads)
        th.join();
    EXPECT_EQ(failures, 0);
    qor_close(dev);
}

// Two threads each OR their own bit into one register and take it out again, thousands of
// times; the driver does each step whole, so neither ever loses the other's bit.
TEST_F(ConcurrencyTest, ReadModifyWriteFromTwoThreadsLosesNoBits) {
    QorDev *dev = qor_open_channel("dax", 0, 0);
    ASSERT_NE(dev, nullptr);
    constexpr uint32_t kDesc = 0x04010070;
    constexpr int kRounds = 5000;
    std::atomic<int> lost{0};
    auto worker = [&](uint32_t bit, uint32_t sticky) {
        for (int i = 0; i < kRounds; ++i) {
            if (!(qor_reg_or(dev, kDesc, bit) & bit)) ++lost;
            if (qor_reg_and(dev, kDesc, ~bit) & bit) ++lost;
        }
        qor_reg_or(dev, kDesc, sticky);
    };
    std::thread a(worker, 0x1u, 0x100u);
    std::thread b(worker, 0x2u, 0x200u);
    a.join();
    b.join();
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(qor_reg_read(dev, kDesc), 0x300u);
    qor_close(dev);
}

// The text each thread asked for, checked by the output function on the thread that emits it.
thread_local std::string expected_text;
std::atomic<int> foreign_texts{0};

// The yield gives the other threads the moment to overwrite the text if it lay in a buffer
// they share.
int check_own_text(void *, int, const char *text) {
    std::this_thread::yield();
    if (expected_text != text) ++foreign_texts;
    return 0;
}

// Event threads report while the application does: each message must carry its own caller's
// text, never one another thread formatted at the same moment.
TEST(MessagesFromThreads, EachMessageCarriesItsOwnText) {
    QorMsgHandle h;
    qor_msg_init(&h);
    qor_msg_set_function(&h, check_own_text);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&h, t] {
            for (int i = 0; i < 2000; ++i) {
                expected_text = "thread " + std::to_string(t) + " message " + std::to_string(i);
                qor_msg_output(&h, QOR_MSG_LIB_ERROR, "thread %d message %d", t, i);
                errno = EIO;
                expected_text += ": " + std::string(std::strerror(EIO)) + "\n";
                qor_msg_output_printf_perror(&h, QOR_MSG_LIB_ERROR, "thread %d message %d", t, i);
            }
        });
    }
    for (auto &th : threads)
        th.join();
    EXPECT_EQ(foreign_texts, 0);
    EXPECT_EQ(std::strncmp(qor_msg_last_error(), "thread ", 7), 0);
}

// Tracing is switched on and off, and registers marked, while another thread reads registers.
TEST_F(ConcurrencyTest, RegisterTraceSwitchedWhileAnotherThreadReads) {
    QorDev *dev = qor_open_channel("dax", 0, 0);
    ASSERT_NE(dev, nullptr);
    CaptureStream out(stdout);
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop)
            qor_reg_read(dev, 0x01010004);
    });
    for (int i = 0; i < 2000; ++i) {
        qor_set_dump_reg_address(0x01010004, 1, i % 2);
        qor_set_dump_reg_access(i % 3 != 0);
        qor_set_dump_ir_access(i % 5 == 0);
    }
    stop = true;
    reader.join();
    qor_set_dump_reg_access(0);
    std::istringstream printed(out.finish());
    for (std::string line; std::getline(printed, line);)
        EXPECT_EQ(line.rfind("0: reg read  01010004 ", 0), 0u) << "whole trace lines: " << line;
    qor_close(dev);
}

} // namespace
