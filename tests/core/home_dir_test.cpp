// Installation directories by board family.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "libqor.h"
#include "support/virtual_board.h"

namespace {

// Checks how an installation directory is looked up for a board family: by device type, by name
// prefix, and through a device structure. Scoped environment variables supply the values, and the
// structures are filled in by hand, so no board is opened. A family whose variable is unset yields
// null from the two lookups, while qor_home_dir falls back to the current directory.
TEST(HomeDir, FamilyVariablesByDevtypeAndName) {
    struct {
        int devtype;
        const char *prefix;
        const char *variable;
    } families[] = {{QOR_FAMILY_VUNA, "vuna", "VunaHOME"},
                    {QOR_FAMILY_SORM, "sorm", "SormHOME"},
                    {QOR_FAMILY_FEX, "fex", "FEXHOME"},
                    {QOR_FAMILY_DAX, "dax", "DAXHOME"},
                    {QOR_FAMILY_TILK, "tilk", "TilkHOME"}};
    for (const auto &f : families) {
        std::string value = std::string("/opt/") + f.prefix;
        {
            ScopedEnv env(f.variable, value.c_str());
            EXPECT_STREQ(qor_envvar_from_devtype(f.devtype), value.c_str());
            EXPECT_STREQ(qor_envvar_from_devstr(f.prefix), value.c_str());
            // A zeroed structure with just the device type set is enough for this lookup.
            QorDev dev{};
            dev.devtype = static_cast<uint32_t>(f.devtype);
            EXPECT_STREQ(qor_home_dir(&dev), value.c_str());
        }
        // A null value removes the variable for the rest of the pass. The guard that set it has
        // already ended with the inner block, so the two do not overlap.
        ScopedEnv unset(f.variable, nullptr);
        EXPECT_EQ(qor_envvar_from_devtype(f.devtype), nullptr);
        EXPECT_EQ(qor_envvar_from_devstr(f.prefix), nullptr);
    }
    EXPECT_EQ(qor_envvar_from_devtype(QOR_FAMILY_DUMMY), nullptr);
    EXPECT_EQ(qor_envvar_from_devstr("DAX"), nullptr);
    EXPECT_EQ(qor_envvar_from_devstr(nullptr), nullptr);
}

TEST(HomeDir, WithoutAVariableTheCurrentDirectory) {
    ScopedEnv unset("DAXHOME", nullptr);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    QorDev dev{};
    dev.devtype = QOR_FAMILY_DAX;
    EXPECT_STREQ(qor_home_dir(&dev), cwd);
    dev.devtype = QOR_FAMILY_DUMMY;
    // Set on purpose while the device is a dummy: a lookup that ignored the device type would
    // return /opt/dax here.
    ScopedEnv set("DAXHOME", "/opt/dax");
    EXPECT_STREQ(qor_home_dir(&dev), cwd) << "only the families with a variable look it up";
}

} // namespace
