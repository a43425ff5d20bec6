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
                RegRequest w{.value = static_cast<uint64_t>(t * 100000 + i), .address = desc, .extra = 0};
                RegRequest r{.value = 0, .address = desc, .extra = 0};
                if (qor_ioctl(dev, command_word(14, 16, kSetFlag), &w) != 0 ||
                    qor_ioctl(dev, command_word(15, 16, kGetFlag | kSetFlag), &r) != 0 ||
                    r.value != w.value)
                    ++failures;
            }
        });
    }
    for (auto &th : threads) th.join();
    EXPECT_EQ(failures, 0);
    qor_close(dev);
}

} // namespace
