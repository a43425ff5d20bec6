// The camera interface model: what a board reports it was told through its window, switch and
// data-path registers, at the widths those registers have.

#include <gtest/gtest.h>

#include "abi/register_map.h"
#include "libqor.h"
#include "sim/qorsim.h"
#include "support/virtual_board.h"

namespace {

using namespace qor::regs;

// Writes registers through libqor handles and then asks the simulator, by board name, what its
// camera interface now holds. The board opened as "dax" with index 0 is the one the model calls
// "dax0", and index 1 is "dax1".
class CameraInterfaceTest : public VirtualBoardTest {};

TEST_F(CameraInterfaceTest, WindowCountsHoldSixteenBitsAndNeighboursStayApart) {
    Handle dev(qor_open("dax", 0));
    ASSERT_TRUE(dev);
    // Only the low 16 bits stay: 0x1FFFF becomes 0xFFFF and 0x12345 becomes 0x2345. The checks
    // come after all the writes, so a count that spilled into a neighbour would show.
    qor_reg_write(dev.get(), kHskip, 0x1FFFF);
    qor_reg_write(dev.get(), kHactv, 0x12345);
    qor_reg_write(dev.get(), kVskip, 7);
    qor_reg_write(dev.get(), kVactv, 479);
    qor_reg_write(dev.get(), kRoiCtl, 0xFF);
    // This one register value sets both the taps and the bits per pixel checked below.
    qor_reg_write(dev.get(), kClDataPath, 0x79);
    auto ci = qorsim::camera_interface("dax0");
    ASSERT_TRUE(ci);
    EXPECT_EQ(ci->hskip, 0xFFFFu);
    EXPECT_EQ(ci->hactv, 0x2345u);
    EXPECT_EQ(ci->vskip, 7u);
    EXPECT_EQ(ci->vactv, 479u);
    EXPECT_EQ(ci->taps, 8u);
    EXPECT_EQ(ci->bits_per_pixel, 10u);
    EXPECT_EQ(qor_reg_read(dev.get(), kHactv), 0x2345u);
}

TEST_F(CameraInterfaceTest, EachKindOfBoardHasItsOwnWindowSwitch) {
    Handle cl(qor_open("dax", 0));
    Handle other(qor_open("dax", 1));
    ASSERT_TRUE(cl && other);
    EXPECT_TRUE(qorsim::camera_interface("dax0")->camera_link);
    EXPECT_FALSE(qorsim::camera_interface("dax1")->camera_link);
    EXPECT_TRUE(qorsim::camera_interface("dax0")->window_on) << "Camera Link crops from power-up";
    EXPECT_FALSE(qorsim::camera_interface("dax1")->window_on);

    // Both boards get the same two writes and end up opposite: the Camera Link board obeys the
    // disable bit in kClCfg, the other the enable bit in kRoiCtl.
    qor_reg_or(cl.get(), kClCfg, kClCfgRoiDisable);
    qor_reg_or(cl.get(), kRoiCtl, kRoiCtlRoiEnable);
    qor_reg_or(other.get(), kClCfg, kClCfgRoiDisable);
    qor_reg_or(other.get(), kRoiCtl, kRoiCtlRoiEnable);
    EXPECT_FALSE(qorsim::camera_interface("dax0")->window_on);
    EXPECT_TRUE(qorsim::camera_interface("dax1")->window_on);
}

TEST_F(CameraInterfaceTest, OnlyBoardsOfTheSetHaveAnInterface) {
    for (const char *name : {"dax9", "dax", "fox0", ""})
        EXPECT_FALSE(qorsim::camera_interface(name)) << name;
}

} // namespace
