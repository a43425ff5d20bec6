// Board families and DMA channel counts by device id.

#include <gtest/gtest.h>

#include "libqor.h"

namespace {

// Checks the lookups that turn a device id into a board family or a DMA channel count, plus a few
// accessors on the handle. No board is opened: a zeroed QorDev with its devid filled in is all
// these calls need.
TEST(BoardFamilies, EveryListedIdMapsToItsFamily) {
    const uint32_t fex[] = {17, 18, 19, 33, 34, 35, 37,  38,  39,  58,  59,  64,  65,  68, 69,
                            70, 71, 78, 80, 81, 96, 150, 151, 152, 154, 156, 160, 161, 162};
    const uint32_t dax[] = {16, 20,  21,  22,  36,  48,  52,  56,  57,  72,  73, 74,
                            76, 144, 145, 146, 147, 148, 149, 155, 157, 158, 159};
    for (uint32_t id : fex)
        EXPECT_EQ(qor_devtype_from_id(id), QOR_FAMILY_FEX) << id;
    for (uint32_t id : dax)
        EXPECT_EQ(qor_devtype_from_id(id), QOR_FAMILY_DAX) << id;
    EXPECT_EQ(qor_devtype_from_id(DMY_ID), QOR_FAMILY_DUMMY);
    EXPECT_EQ(qor_devtype_from_id(129), QOR_FAMILY_DUMMY);
    EXPECT_EQ(qor_devtype_from_id(0), QOR_FAMILY_VUNA);
    EXPECT_EQ(qor_devtype_from_id(1), QOR_FAMILY_SORM);
    // These ids fall in gaps between the listed ones or beyond them; the last is also what
    // qor_device_id returns for a null handle.
    for (uint32_t id : {2u, 32u, 53u, 130u, 153u, 999u, 0xffffffffu})
        EXPECT_EQ(qor_devtype_from_id(id), QOR_FAMILY_UNKNOWN) << id;
}

TEST(BoardFamilies, ChannelCountsByDeviceId) {
    // The count does not follow the family: 32 and 153 belong to no known family yet get 34
    // channels, while 200 gets 1.
    struct {
        uint32_t id;
        int channels;
    } cases[] = {{57, 2},
                 {155, 2},
                 {52, 3},
                 {159, 3},
                 {22, 4},
                 {146, 4},
                 {39, 16},
                 {162, 16},
                 {156, 32},
                 {32, 34},
                 {153, 34},
                 {128, 1},
                 {200, 1},
                 // Counted from the PROM file name, which ends in no digit here.
                 {64, 4},
                 {76, 4},
                 {80, 4}};
    QorDev dev{};
    for (const auto &c : cases) {
        dev.devid = c.id;
        EXPECT_EQ(qordev_channels_from_type(&dev), c.channels) << c.id;
    }
    // The handle still holds id 80 from the last row, so reordering the table changes what this
    // line tests.
    EXPECT_EQ(qor_check_1_vs_4(&dev), 4);
}

TEST(BoardFamilies, DeviceIdOfNullHandle) {
    EXPECT_EQ(qor_device_id(nullptr), 0xffffffffu);
    QorDev dev{};
    dev.devid = 52;
    EXPECT_EQ(qor_device_id(&dev), 52u);
    qor_set_port(&dev, 7);
    EXPECT_EQ(qor_get_port(&dev), 7);
}

} // namespace
