// The configuration record: its defaults, the driver-size block, and the debugging print.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "config_test_support.h"

namespace {

using Record = ConfigFileTest;

TEST(RecordDefaults, MatchTheDocumentedValues) {
    Dependent d;
    // The 0x77 fill makes a field that dax_dep_set_default() leaves alone show up as 0x77777777,
    // where a zeroed record could hide the omission.
    std::memset(&d, 0x77, sizeof d);
    dax_dep_set_default(&d);
    for (int32_t v :
         {d.shutter_speed, d.default_shutter_speed, d.default_gain, d.default_offset,
          d.default_aperture, d.byteswap, d.xilinx_rev, d.timeout, d.user_timeout, d.mode_cntl_norm,
          d.shift, d.mode16, d.htaps, d.vtaps, d.frame_period, d.frame_timing, d.strobe_enabled})
        EXPECT_EQ(v, DAX_UNSET);
    EXPECT_EQ(d.serial_waitc, 0xFF676981u);
    EXPECT_EQ(d.binx, 1);
    EXPECT_EQ(d.biny, 1);
    EXPECT_EQ(d.serial_timeout, 1000);
    EXPECT_EQ(d.serial_baud, 9600);
    EXPECT_EQ(d.mask, 0xffff);
    EXPECT_STREQ(d.serial_response, "\r");
    EXPECT_STREQ(d.serial_term, "\r");
    EXPECT_EQ(d.kbs_red_row_first, 1);
    EXPECT_EQ(d.irig_offset, 2);
    for (uint8_t slot : d.xilinx_flag)
        EXPECT_EQ(slot, 0xff);
    for (int32_t v : {d.mc4, d.pulnix, d.dbl_trig, d.serial_format, d.kbs_green_pixel_first,
                      d.cameralink, d.start_delay, d.register_wrap, d.startup_delay, d.width})
        EXPECT_EQ(v, 0);
    EXPECT_STREQ(d.rbtfile, "");
    EXPECT_STREQ(d.cameratype, "");
    EXPECT_EQ(d.last_raw, nullptr);
    clear_dependent(&d);
    // memset also zeroes any padding, so the memcmp below holds only if clear_dependent() wiped
    // the whole record, the 0x77 fill included.
    Dependent zero;
    std::memset(&zero, 0, sizeof zero);
    EXPECT_EQ(std::memcmp(&d, &zero, sizeof d), 0);
}

TEST(RecordDefaults, DriverBlockIsZeroed) {
    Dependent *d = dax_alloc_dependent();
    ASSERT_NE(d, nullptr);
    auto *bytes = reinterpret_cast<unsigned char *>(d);
    // The check runs over the block size, not sizeof(Dependent), so any tail behind the record
    // must be zero too.
    for (int i = 0; i < DAX_DEPENDENT_BLOCK_SIZE; ++i)
        ASSERT_EQ(bytes[i], 0) << i;
    std::free(d);
}

TEST_F(Record, PrintsEveryFieldInItsFixedForm) {
    // Keys differ in base: MODE_CNTL_NORM 1f is read as hex and prints as 001f, while markrx 26 is
    // decimal and prints as markrasx 001a.
    ASSERT_EQ(parse("cameratype: \"Acme Z\"\nwidth: 640\nMODE_CNTL_NORM: 1f\nserial_gain: \"GN\"\n"
                    "serial_exposure: \"EX\"\nserial_prefix: \"P\"\nmarkrx: 26\n"),
              0);
    dd.datapath_reg = 0xab;
    // Drops what parsing logged, so the text checked below comes from printcfg() alone.
    clear_messages();
    EXPECT_EQ(printcfg(&dd), 3824);
    std::string out = messages(QOR_MSG_LIB_DEBUG);
    // rfind() with position 0 can match only at the start, so the header must be the first thing
    // printed.
    EXPECT_EQ(out.rfind("\nDependent Struct -- 3824 bytes (max "
                        "4096)\n-------------------------------------------\n"
                        "cameratype 'Acme Z'\nrbtfile ''\ncfgname '" +
                            path("camera.cfg") + "'\ninterlace_module ''\nwidth 640\nheight 0\n",
                        0),
              0u);
    // Spacing, quotes and line breaks are matched exactly. shutter_speed is not in the file and so
    // prints the unset value.
    for (const char *line : {"\nmode_cntl_norm 001f\ntrigdiv 0\n",
                             "\ninterlace_offset 0\nserial_exposure EXserial_gain 'GN'"
                             "serial_offset ''x'\nserial_prefix P'x\nserial_term \r'x\n"
                             "timeout_multiplier 0\ndatapath_reg 00ab\n",
                             "\nmarkrasx 001a\n", "\nshutter_speed -9999999\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line;
    // The expected last line is 16 characters long, newline included.
    EXPECT_EQ(out.substr(out.size() - 16), "disable_mdout 0\n");
    EXPECT_EQ(messages(~static_cast<unsigned>(QOR_MSG_LIB_DEBUG)), "");
}

TEST_F(Record, PrintingAnUnterminatedRecordStaysInsideIt) {
    // Leaves no terminator in any text field, so printing has to stop at each array's size.
    std::memset(&dd, 'z', sizeof dd);
    clear_messages();
    EXPECT_EQ(printcfg(&dd), 3824);
    // The closing quote right after 128 z's shows that the print did not run on into the next
    // field.
    EXPECT_NE(messages(QOR_MSG_LIB_DEBUG).find("cameratype '" + std::string(128, 'z') + "'\n"),
              std::string::npos);
}

} // namespace
