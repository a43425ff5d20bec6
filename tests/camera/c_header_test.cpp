// Calls into a translation unit compiled as C99 against the public headers.

#include <gtest/gtest.h>

#include "libdax.h"

extern "C" int c_header_record_size(void);

TEST(CHeaders, CompileAsC99WithTheSameRecordLayout) {
    dax_set_embedded_cfg("width: 1\n");
    EXPECT_EQ(c_header_record_size(), 3824);
    dax_set_embedded_cfg(nullptr);
}
