// The camera files we ship must parse cleanly: no warning, no error, and a description.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "config_test_support.h"

namespace {

using Examples = ConfigFileTest;

TEST_F(Examples, EveryCameraFileParsesWithoutAWarning) {
    std::set<std::string> files;
    for (const auto &entry : std::filesystem::directory_iterator(DAX_EXAMPLE_CAMERAS))
        if (entry.path().extension() == ".cfg") files.insert(entry.path().string());
    ASSERT_GE(files.size(), 6u);
    for (const auto &file : files) {
        SCOPED_TRACE(file);
        clear_messages();
        ASSERT_EQ(dax_readcfg(file.c_str(), &dd, &ei), 0);
        EXPECT_EQ(complaints(), "");
        EXPECT_NE(dd.cameratype[0], '\0');
        EXPECT_GT(dd.width, 0);
        EXPECT_GT(dd.height, 0);
    }
}

} // namespace
