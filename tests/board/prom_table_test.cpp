// The PROM table, segment arithmetic and the id addresses of the information blocks.

#include <gtest/gtest.h>

#include <cstring>

#include "libqor.h"

namespace {

// Looks up PROM codes and checks the geometry derived from them: table rows, the addresses of the
// id and its texts, and the range and capacity of segments. No device is opened; calls that take a
// handle get null, so the answers rest on the code and segment alone. Codes and segments outside
// the table are tried as well, as each lookup has its own way of answering them.
TEST(PromTable, RowsCarryTheirHardware) {
    struct Case {
        int code;
        const char *fpga, *flash;
        int id_bits, second, type, sector, per_segment, segments, default_segment;
    };
    // Code 24 lies just past the highest code, 23, and gets an empty row named after itself; codes
    // further out, such as 99 and -1, fall back to the row named for 0.
    const Case cases[] = {
        {1, "4013e", "AMD 29F010", 0, 0xFF, QOR_FTYPE_X, 16384, 8, 1, 0},
        {9, "xc3s1200e", "SPI W25P16", 5, 0xFF, QOR_FTYPE_SPI, 1048576, 32, 1, 0},
        {16, "ep2sgx30d", "AMD S29GL256P", 0x0B, 0xFF, QOR_FTYPE_BT2, 131072, 32, 4, 3},
        {20, "5sgxma7k2f40c3", "AMD S29GL01GS", 0x0C, 0x02, QOR_FTYPE_F16, 65536, 512, 2, 1},
        {24, "unknown [24]", "na", 0, 0, QOR_FTYPE_X, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        EPinfo row = qor_get_prominfo(c.code);
        EXPECT_STREQ(row.fpga, c.fpga);
        EXPECT_STREQ(row.flash, c.flash);
        EXPECT_EQ(row.id_bits, c.id_bits);
        EXPECT_EQ(row.second, c.second);
        EXPECT_EQ(row.flash_type, c.type);
        EXPECT_EQ(row.sector_size, c.sector);
        EXPECT_EQ(row.sectors_per_segment, c.per_segment);
        EXPECT_EQ(row.segments, c.segments);
        EXPECT_EQ(row.default_segment, c.default_segment);
    }
    EXPECT_EQ(qor_get_max_promcode(), 23);
    EXPECT_STREQ(qor_get_prominfo(99).fpga, "unknown [0]");
    EXPECT_STREQ(qor_get_prominfo(-1).fpga, "unknown [0]");
}

TEST(PromTable, TypeNamesAndWriteSizes) {
    EXPECT_STREQ(qor_flash_type_string(2), "FTYPE_LTX");
    EXPECT_STREQ(qor_flash_type_string(5), "FTYPE_F16");
    EXPECT_STREQ(qor_flash_type_string(9), "UNKNOWN");
    EXPECT_STREQ(qor_flash_type_string(-1), "UNKNOWN");
    // Type 5 is programmed in 16-bit units, type 3 in bytes.
    EXPECT_EQ(qor_flash_writesize(5), 2);
    EXPECT_EQ(qor_flash_writesize(3), 1);
    EXPECT_EQ(swap32(0x11223344), 0x44332211u);
}

TEST(PromTable, IdAddressesPerCode) {
    EXPECT_EQ(qor_get_id_addr(10, 3), 0x7FFF80);
    EXPECT_EQ(qor_get_id_addr(9, 0), 0);
    // Code 1 has a single segment, so asking for segment 5 still gives the end of the part less
    // the 128-byte id: 0x1FF80.
    EXPECT_EQ(qor_get_id_addr(1, 5), 16384 * 8 - 128);
    EXPECT_EQ(qor_get_id_addr(0, 0), 1);
    QorPromAddrs a;
    EXPECT_EQ(qor_flash_get_promaddrs(nullptr, 10, 3, &a), 0x7FFF80);
    // The texts lie below the id: OSN 32 bytes down, ESN 96 and the MAC list 348.
    EXPECT_EQ(a.osn, 0x7FFF60);
    EXPECT_EQ(a.esn, 0x7FFF20);
    EXPECT_EQ(a.maclist, 0x7FFE24);
    qor_flash_get_promaddrs(nullptr, 9, 0, &a);
    EXPECT_EQ(a.esn, 160);
    EXPECT_EQ(a.osn, 128);
    // The structure is reused from the call above, so these zeros show that fields the SPI layout
    // does not use are cleared.
    EXPECT_EQ(a.opt, 0);
    EXPECT_EQ(a.maclist, 0);
    EXPECT_EQ(ida_4013e(nullptr, 0), 0x1FF80u);
    EXPECT_EQ(ida_4013xla(nullptr, 2), 0x2FF80u);
    EXPECT_EQ(ida_4028xla(nullptr, 1), 0x3FF80u);
    EXPECT_EQ(ida_xc2s100(nullptr, 1), 0x7FF80u);
    EXPECT_EQ(ida_xc3s1200e(nullptr, 1), 0x100000u);
}

TEST(PromTable, SegmentsAndTheirCapacity) {
    uint32_t start = 0, units = 0;
    ASSERT_EQ(qor_flash_segment_range(10, 3, &start, &units), 0);
    EXPECT_EQ(start, 3u * 32 * 65536);
    EXPECT_EQ(units, 32u * 65536);
    // The last 1024 units of a segment are kept out of its capacity; on code 10 the id and its
    // texts lie there.
    EXPECT_EQ(qor_flash_segment_capacity(10, 3), 32u * 65536 - 1024);
    // Code 17 counts in 16-bit units while the capacity is in bytes, hence the factor of two.
    EXPECT_EQ(qor_flash_segment_capacity(17, 0), (64u * 65536 - 1024) * 2);
    EXPECT_EQ(qor_flash_segment_range(10, 4, &start, &units), -1);
    EXPECT_EQ(qor_flash_segment_range(0, 0, &start, &units), -1);
    EXPECT_EQ(qor_flash_segment_range(8, 0, &start, &units), -1);
    // Capacity is unsigned and reports an unusable code as 0, where the range call returns -1.
    EXPECT_EQ(qor_flash_segment_capacity(25, 0), 0u);
}

TEST(PromTable, FlagsAreKept) {
    // Three different values would expose a getter that reads another flag. The setters take no
    // device, so the values outlast this test in the same process.
    qor_flash_set_do_fast(1);
    qor_flash_set_force_slow(2);
    qor_flash_set_debug_fast(3);
    EXPECT_EQ(qor_flash_get_do_fast(), 1);
    EXPECT_EQ(qor_flash_get_force_slow(), 2);
    EXPECT_EQ(qor_flash_get_debug_fast(), 3);
}

} // namespace
