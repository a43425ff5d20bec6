// Several threads sending commands on one handle at once, as event threads do beside the
// application. Also run under ThreadSanitizer.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/driver_abi.h"
#include "libqor.h"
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

} // namespace
