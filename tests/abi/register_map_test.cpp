// The register map against independent expectations: descriptors compose and decode as the
// driver reads them, the public register names keep their values, and the name table, dump
// lists and bit tables hold what the register dump and the trace decoder will print.

#include <gtest/gtest.h>

#include <set>
#include <span>
#include <string>
#include <vector>

#include "abi/register_labels.h"
#include "libqor.h"

namespace {

using namespace qor::regs;
// The register map's entry, not the C interface's table entry of the same name.
using qor::regs::RegisterLabel;

// A descriptor some board decodes: an ordinary register of width 1 to 4 in a space that
// exists, or a word of the second region.
bool decodable(uint32_t desc) {
    // The class is settled first because the space and width tests below apply to ordinary
    // registers; a second-region word needs just a multiple of 4, as 0x30000010 has with its
    // region offset 0x10.
    if (class_of(desc) == kSecondRegionClass) return region_offset_of(desc) % 4 == 0;
    uint32_t space = space_of(desc);
    uint32_t width = width_of(desc);
    // The last condition bounds the end of the access rather than its start, so a 4-byte register
    // at kSpaceSize - 2 is refused although its first byte lies inside the space.
    return class_of(desc) == kOrdinaryClass &&
           (space == kBaseSpace || space == kInterfaceSpace || space == kDmaSpace) && width >= 1 &&
           width <= 4 && offset_of(desc) + width <= kSpaceSize;
}

// Table order and duplicates are kept, because callers compare whole lists, index by position and
// count repeats.
std::vector<std::string> labels(std::span<const BitLabel> bits) {
    std::vector<std::string> out;
    for (const BitLabel &b : bits)
        out.push_back(b.label);
    return out;
}

// Each literal is taken apart and then rebuilt from the expected fields, so the decoders and
// descriptor() are each held to the literal and not merely to one another. In 0x0403001c the top
// byte gives width 4, the next byte space 3 and the low half offset 0x1c.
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
    // An ordinary offset is not rounded to its width: 0x7f with width 4 stays 0x7f, whereas
    // second_region() drops the low two bits.
    EXPECT_EQ(interface_register(4, 0x7f), 0x0401007fu);
}

TEST(RegisterMapTest, TheSecondRegionIsAddressedInWords) {
    EXPECT_EQ(second_region(0x10), 0x30000010u);
    // 0x13 falls in the word that starts at 0x10, so it gives the same descriptor as the line
    // above.
    EXPECT_EQ(second_region(0x13), 0x30000010u);
    // Keeping 28 bits of 0x1FFFFFFF leaves 0x0FFFFFFF, rounding down to a word leaves 0x0FFFFFFC,
    // and the class in the top nibble makes it 0x3FFFFFFC.
    EXPECT_EQ(second_region(0x1FFFFFFF), 0x3FFFFFFCu) << "28 bits of offset";
    EXPECT_EQ(class_of(0x30000010), kSecondRegionClass);
    EXPECT_EQ(region_offset_of(0x30000010), 0x10u);
    EXPECT_EQ(class_of(0x10000004), kIndirectClass);
    EXPECT_EQ(kSecondRegionChannelEnable, 0x30000010u);
}

// Expected values are written as plain literals instead of being composed with descriptor(), so a
// change in the composing code shows here as well. SG_NXT_CNT starts at 0x1c and steps by 0x20 per
// channel, which puts channel 3 at 0x1c + 3 * 0x20 = 0x7c.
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

TEST(RegisterMapTest, TheNameTableListsEveryChannelThenTheBaseInterfaceAndSimulator) {
    // A wrong size has to end the test here, since the fixed indexes below, up to 103, would read
    // past the end of a shorter table.
    ASSERT_EQ(kRegisterNames.size(), 104u);
    EXPECT_STREQ(kRegisterNames[0].label, "DMA_CUR_ADDR");
    EXPECT_EQ(kRegisterNames[0].descriptor, 0x04030000u);
    // Four channels of eight registers fill entries 0 to 31, so this is the last register of
    // channel 3. The anchors after it mark where later groups begin, and an entry added or removed
    // earlier shifts them.
    EXPECT_STREQ(kRegisterNames[31].label, "SG_NXT_CNT");
    EXPECT_EQ(kRegisterNames[31].descriptor, 0x0403007cu);
    EXPECT_STREQ(kRegisterNames[32].label, "GP_OUTPUT");
    EXPECT_STREQ(kRegisterNames[48].label, "WRITECMD");
    EXPECT_STREQ(kRegisterNames[49].label, "DAX_CMD");
    EXPECT_STREQ(kRegisterNames[103].label, "CLSIM_TAP3DELTA");
    EXPECT_EQ(kRegisterNames[103].descriptor, 0x0201006eu);
    for (const RegisterLabel &r : kRegisterNames)
        EXPECT_TRUE(decodable(r.descriptor)) << r.label << " " << std::hex << r.descriptor;
}

// Lookup goes by the whole descriptor, width included: 0x020000c4 and 0x010000c5 touch
// neighbouring bytes yet have separate names. Where several names share a descriptor, their order
// in the table decides which one is returned.
TEST(RegisterMapTest, TheFirstNameOfADescriptorLabelsItInTraces) {
    struct {
        uint32_t desc;
        const char *label; // null: no name
    } cases[] = {
        {0x01010000, "DAX_CMD"},         {0x0101000f, "BYTESWAP"},   {0x020000c4, "DMA_INTCFG"},
        {0x010000c5, "DMA_INTCFG_ONLY"}, {0x0403003c, "SG_NXT_CNT"}, {0x0301004c, "CLSIM_VCNTMAX"},
        {0x03010014, nullptr},           {0x0101007f, nullptr},      {0x30000010, nullptr},
    };
    for (const auto &c : cases) {
        const RegisterLabel *r = register_name(c.desc);
        if (!c.label) {
            EXPECT_EQ(r, nullptr) << std::hex << c.desc;
            continue;
        }
        // This must be fatal, because the next line dereferences the pointer.
        ASSERT_NE(r, nullptr) << c.label;
        EXPECT_STREQ(r->label, c.label);
    }
    // Comparing data pointers checks that the entry refers to this very bit table, not to another
    // one with equal contents.
    EXPECT_EQ(register_name(0x0403001c)->bits.data(), kSgNxtCntBits) << "count registers";
    EXPECT_EQ(register_name(DMA_CFG)->bits.data(), kDmaCfgBits);
    EXPECT_TRUE(register_name(0x04030010)->bits.empty()) << "an address register";
}

TEST(RegisterMapTest, BitTablesKeepTheirLabelsInPrintOrder) {
    // Order and spelling must both match exactly, "AQUIRE_IP" included.
    EXPECT_EQ(labels(kDaxStatBits),
              (std::vector<std::string>{"OVERRUN", "FRAME_VALID", "EXPOSURE", "FIELD", "SW_ARMED",
                                        "CHAN_ID0", "CHAN_ID1", "GRAB_ARMED", "AQUIRE_IP"}));
    std::vector<uint32_t> roi_masks;
    for (const BitLabel &b : kRoiCtlBits)
        roi_masks.push_back(b.mask);
    // Masks are neither sorted nor disjoint: 0x09 shares bit 3 with 0x08 and bit 0 with 0x03, so
    // the entries cannot be treated as independent flags.
    EXPECT_EQ(roi_masks, (std::vector<uint32_t>{0x80, 0x40, 0x20, 0x10, 0x08, 0x03, 0x09}));
    // Entry 6 is where this table and the next are told apart.
    EXPECT_EQ(labels(kUtil2Bits)[6], "MC4");
    EXPECT_EQ(labels(kUtil2ABits)[6], "RX232");
    EXPECT_EQ(labels(kSgNxtCntBits).back(), "DMA_DONE");
    EXPECT_EQ(kSgNxtCntWriteBits[std::size(kSgNxtCntWriteBits) - 1].mask, 0x80000000u);
    // A zero mask selects no bits, as any register value ANDed with 0 gives 0.
    EXPECT_EQ(kModeCntlAiaBits[0].mask, 0u) << "a field value that is never printed";
}

TEST(RegisterMapTest, LabelsAreUniqueWithinEachBitTable) {
    std::span<const BitLabel> tables[] = {
        kSgNxtCntBits,       kDmaCfgBits,         kDaxStatBits,       kDaxCfgBits,
        kDaxUtil3Bits,       kDataPathBits,       kClModeCntlBits,    kModeCntlBits,
        kSerialDataStatBits, kSerialDataCntlBits, kByteSwapBits,      kUtil2ABits,
        kUtil2Bits,          kShiftBits,          kRoiCtlBits,        kLhsControlBits,
        kClCfgBits,          kClCfg2Bits,         kClsimCfgABits,     kClsimCfgBBits,
        kClsimCfgCBits,      kClMgtSpeedBits,     kDmaIntcfgOnlyBits, kSgNxtCntWriteBits,
        kSgListCntlBits,     kDmaCfgWriteBits,    kXProgBits,         kDmaStatusBits,
        kDaxCmdBits,         kUtilityBits,        kModeCntlAiaBits};
    for (std::span<const BitLabel> table : tables) {
        std::vector<std::string> all = labels(table);
        std::set<std::string> unique(all.begin(), all.end());
        // The set drops repeats, so nine labels with one repeated would give 8 against 9. The
        // message is built only on failure, so all[0] is not read for an empty table, whose sizes
        // agree at 0.
        EXPECT_EQ(unique.size(), all.size()) << "a label repeats in the table starting " << all[0];
    }
}

TEST(RegisterMapTest, EachDumpListNamesDecodableRegistersOnce) {
    std::span<const RegisterLabel> lists[] = {
        kDumpDmaEngine,      kDumpVuna,          kDumpSorm,
        kDumpDmaConfig,      kDumpDmaStatus,     kDumpCameraInterface,
        kDumpClModeControl,  kDumpModeControl,   kDumpCameraSerial,
        kDumpCameraRevision, kDumpUtil2A,        kDumpUtil2,
        kDumpCameraWindow,   kDumpLineHandshake, kDumpCameraLink,
        kSimulatorRegisters, kDumpClMgtSpeed,    kDumpGeneralPurpose,
        kDumpSixteenChannel, kDumpFiberOptic};
    for (std::span<const RegisterLabel> list : lists) {
        // The set starts afresh for each list, so a register may appear in several lists but its
        // label just once in any of them.
        std::set<std::string> seen;
        for (const auto &r : list) {
            // insert() reports false in second when the label is already there. Labels are
            // compared, not descriptors, so two names for one register may share a list.
            EXPECT_TRUE(seen.insert(r.label).second) << r.label << " twice in one list";
            EXPECT_TRUE(decodable(r.descriptor)) << r.label << " " << std::hex << r.descriptor;
        }
    }
    // One descriptor, a name per board family.
    EXPECT_STREQ(kDumpGeneralPurpose[0].label, "FEX_CMD");
    // The lookup labels 0x01010000 as DAX_CMD, while this list calls it FEX_CMD, so the
    // descriptors are compared and not the names.
    EXPECT_EQ(kDumpGeneralPurpose[0].descriptor, register_name(0x01010000)->descriptor);
    EXPECT_EQ(kDumpCameraInterface[4].descriptor, 0x03010014u) << "the 24-bit frame period";
}

} // namespace
