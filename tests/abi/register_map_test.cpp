// The register map against independent expectations: descriptors compose and decode as the
// driver reads them, and the public register names keep their values.

#include <gtest/gtest.h>

#include "abi/register_map.h"
#include "libqor.h"

namespace {

using namespace qor::regs;

TEST(RegisterMapTest, DescriptorsComposeAndDecodeAsTheDriverReadsThem) {
    struct {
        uint32_t desc, space, width, offset;
    } cases[] = {
        {0x01010002, 1, 1, 0x02}, // the byte-wide interface register at offset 2
        {0x02010010, 1, 2, 0x10}, {0x0301004c, 1, 3, 0x4c},
        {0x040000c4, 0, 4, 0xc4}, {0x0403001c, 3, 4, 0x1c},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.desc);
        EXPECT_EQ(class_of(c.desc), kOrdinaryClass);
        EXPECT_EQ(space_of(c.desc), c.space);
        EXPECT_EQ(width_of(c.desc), c.width);
        EXPECT_EQ(offset_of(c.desc), c.offset);
        EXPECT_EQ(descriptor(c.space, c.width, c.offset), c.desc);
    }
    EXPECT_EQ(interface_register(1, 0x10002), 0x01010002u) << "the offset is taken modulo 64K";
    EXPECT_EQ(interface_register(4, 0x7f), 0x0401007fu);
}

TEST(RegisterMapTest, TheSecondRegionIsAddressedInWords) {
    EXPECT_EQ(second_region(0x10), 0x30000010u);
    EXPECT_EQ(second_region(0x13), 0x30000010u);
    EXPECT_EQ(second_region(0x1FFFFFFF), 0x3FFFFFFCu) << "28 bits of offset";
    EXPECT_EQ(class_of(0x30000010), kSecondRegionClass);
    EXPECT_EQ(region_offset_of(0x30000010), 0x10u);
    EXPECT_EQ(class_of(0x10000004), kIndirectClass);
    EXPECT_EQ(kSecondRegionChannelEnable, 0x30000010u);
}

TEST(RegisterMapTest, PublicRegisterNamesKeepTheirValues) {
    struct {
        const char *name;
        uint32_t value, expected;
    } cases[] = {
        {"WRITECMD", WRITECMD, 0x01000000},
        {"PCI_RELOAD_REG", PCI_RELOAD_REG, 0x01000085},
        {"FLASHROM_DATA", FLASHROM_DATA, 0x04000084},
        {"DMA_INTCFG", DMA_INTCFG, 0x020000c4},
        {"CHAN3", CHAN3, 0x0400007c},
        {"DMA_CUR_ADDR(0)", DMA_CUR_ADDR(0), 0x04030000},
        {"SG_NXT_CNT(3)", SG_NXT_CNT(3), 0x0403007c},
        {"FEX_FUNCT", FEX_FUNCT, 0x01010002},
        {"DAX_CFG", DAX_CFG, 0x01010002},
        {"PLL_CONTROL_REG", PLL_CONTROL_REG, 0x01010020},
        {"REG_16_CHEN", REG_16_CHEN, 0x02010010},
        {"FEX_DIRB", FEX_DIRB, 0x01010007},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.value, c.expected) << c.name;
}

} // namespace
