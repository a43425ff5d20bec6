// The register dump: each board group's registers, read from the virtual board, printed with
// the names of their set bits.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libdax.h"
#include "libqor.h"
#include "msg/register_dump.h"
#include "sim/register_file.h"
#include "support/board_access.h"
#include "support/capture.h"
#include "support/virtual_board.h"

namespace {

// One board of each group the dump knows, as a description file gives them.
constexpr const char *kBoards = "board: dax\ndevice_id: 52\n"
                                "board: dax\ndevice_id: 155\n"
                                "board: dax\ndevice_id: 36\n"
                                "board: dax\ndevice_id: 48\n"
                                "board: fex\ndevice_id: 65\n"
                                "board: vuna\ndevice_id: 0\n";

// Puts a value in a register as the hardware would hold it, past any host-side behaviour.
void hold(const std::string &family, int unit, uint32_t desc, uint32_t value) {
    qorsim::StateData &s = board_state(family, unit);
    auto where = qorsim::decode_register(desc);
    // A failed ASSERT leaves this helper but not the calling test, which goes on and is reported
    // as failed.
    ASSERT_TRUE(where);
    // The state is guarded by the lock in its header, so a write from here has to hold it like any
    // other access.
    qorsim::UnitState::Lock lock(&s.header.lock);
    qorsim::write_register(s, *where, value);
}

std::string dump(const char *family, int unit) {
    Handle dev(qor_open(family, unit));
    // EXPECT and an explicit return are used because ASSERT needs a function that returns void.
    EXPECT_TRUE(dev);
    if (!dev) return {};
    // Capturing starts after the open, so the text holds just the output of the dump.
    CaptureStream out(stdout);
    qor_dump_registers(dev.get());
    return out.finish();
}

// The newline put in front lets the first line match like the others, and the one behind the line
// rules out a mere prefix: "07     MODE" does not match "07     MODE  : 03".
bool has_line(const std::string &text, const std::string &line) {
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

struct Held {
    const char *family;
    int unit;
    // The top byte gives the width in bytes, the next one the space and the low half the offset:
    // 0x03010014 is three bytes at offset 14 hex in space 1, which the dump shows as "14-16".
    uint32_t desc;
    uint32_t value;
};

struct DumpCase {
    const char *what;
    const char *family;
    int unit;
    std::vector<Held> held;
    std::vector<std::string> lines;  // lines the dump prints
    // Compared from the start of a line with no newline after it, so a register's offset and name
    // are enough to rule it out whatever its value.
    std::vector<std::string> absent; // lines (or line starts) it must not print
};

class RegisterDumpTest : public VirtualBoardTest {
  protected:
    // The base class is set up first, then the boards are chosen. Units count per family in the
    // order of kBoards, so the four dax entries become dax 0 to 3, and the fex and vuna boards are
    // unit 0 of their own families.
    void SetUp() override {
        VirtualBoardTest::SetUp();
        use_boards(kBoards);
    }
};

// The same register can print differently by group: offset 07 uses CC0 and EN_SHUTTER0 on the
// camera link grabber, but AIA_MC0 and AIA_MC1 on the board without the handshake. Labels may also
// overlap: status 0b has three bits set (1 + 2 + 8) yet prints four names. On the I/O board offset
// 0f is printed twice, under two names.
TEST_F(RegisterDumpTest, EachGroupPrintsItsRegistersWithTheirBits) {
    const DumpCase cases[] = {
        {"camera link grabber",
         "dax",
         0,
         {{"dax", 0, 0x01010001, 0x0B},
          {"dax", 0, 0x040000c4, 0x13001000},
          {"dax", 0, 0x01010007, 0x11},
          {"dax", 0, 0x01010010, 0x40},
          {"dax", 0, 0x03010014, 0x123456},
          {"dax", 0, 0x01010029, 0x00}},
         {"c4-c7  DMA_CFG             : 13001000 DMA_INTR", "c4-c7  DMA_CFG             : 13001000",
          "       fifocnt             : 16",
          "01     DAX_STAT            : 0b OVERRUN FRAME_VALID FIELD SW_ARMED",
          "14-16  DAX_FRAME_PERIOD    : 123456", "07     DAX_MODE_CNTL       : 11 CC0 EN_SHUTTER0",
          "10     DAX_UTIL2           : 40 MC4", "29     DAX_CL_CFG          : 00 ",
          "12-13  DAX_MASK            : 0000"},
         {"40     CLSIM_CFGA", "f4     DAX_CL_MGTSPEED", "Fval Done enabled"}},
        {"camera link simulator",
         "dax",
         1,
         {{"dax", 1, 0x01010040, 0x81}, {"dax", 1, 0x0301004c, 0xABCDE}},
         {"40     CLSIM_CFGA          : 81 LINESCAN DATACNT", "4c-4e  CLSIM_VCNTMAX       : 0abcde",
          "6e-6f  CLSIM_TAP3DELTA     : 0000"},
         {}},
        {"grabber without the line handshake",
         "dax",
         2,
         {{"dax", 2, 0x01010007, 0x03}},
         {"07     DAX_MODE_CNTL       : 03 AIA_MC0 AIA_MC1"},
         {"34     DAX_LHS_CONTROL", "28     DAX_CL_DATA_PATH"}},
        {"fiber-optic interface",
         "dax",
         3,
         {{"dax", 3, 0x01010001, 0x80}},
         {"01     DAX_STAT            : 80 AQUIRE_IP", "c0-c3  FOI_MSG             : 00000000",
          "07     DAX_MODE_CNTL       : 00"},
         {"       fifocnt             : 0"}},
        {"sixteen-channel I/O board",
         "fex",
         0,
         {{"fex", 0, 0x02010010, 0x00FF}, {"fex", 0, 0x0101000f, 0x81}},
         {"10-11  16_CHEN             : 00ff", "0f     FEX_CONFIG          : 81",
          "0f     FEX_BYTESWAP        : 81 BYTESWAP EN_IDVDLY", "       fifocnt             : 0"},
         {"01     DAX_STAT"}},
        {"older bus-interface board",
         "vuna",
         0,
         {{"vuna", 0, 0x040000cc, 0x5}},
         {"cc-cf  VUNA_COUNT          : 00000005", "c6-c7  VUNA_CONFIG         : 0000"},
         {"Interface bitfile"}},
    };
    for (const DumpCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Values are put in place before the dump opens the board. They stay there for the later
        // cases, which is harmless because each case uses a unit of its own.
        for (const Held &h : c.held)
            hold(h.family, h.unit, h.desc, h.value);
        std::string text = dump(c.family, c.unit);
        for (const std::string &line : c.lines)
            EXPECT_TRUE(has_line(text, line)) << "missing: " << line << "\n" << text;
        // The newline in front ties the text to a line start, so the same words further along a
        // line do not count.
        for (const std::string &start : c.absent)
            EXPECT_EQ(("\n" + text).find("\n" + start), std::string::npos) << start << "\n" << text;
        EXPECT_TRUE(text.ends_with("\n\n")) << text;
    }
}

// The dump writes 0 to the command register and reads it back as the revision; the driver's
// frame-valid-done flag and interrupt mask end it.
TEST_F(RegisterDumpTest, TheDumpEndsWithTheBitfileTheFlagAndTheInterruptMask) {
    Handle dev(qor_open("dax", 0));
    ASSERT_TRUE(dev);
    ASSERT_EQ(qor_set_bitpath(dev.get(), "/opt/bits/cam.bit"), 0);
    qor_set_intr_mask(dev.get(), 0xC0);
    std::string text;
    {
        // The flag is set through a second handle while the dump uses dev, so it has to be kept
        // with the board and not with the handle. This handle stays open until the dump is done.
        DaxDev *cam = dax_open_channel("dax", 0, 0);
        ASSERT_TRUE(cam);
        ASSERT_EQ(dax_set_fval_done(cam, 1), 0);
        CaptureStream out(stdout);
        qor_dump_registers(dev.get());
        text = out.finish();
        dax_close(cam);
    }
    EXPECT_TRUE(text.ends_with("Interface bitfile   : /opt/bits/cam.bit\nFval Done enabled\n"
                               "Interrupt mask:  RMT_EN_INTR PCI_EN_INTR\n\n"))
        << text;
}

struct LineCase {
    const char *label;
    uint32_t desc;
    uint32_t value;
    const char *expected;
};

// Lines for values no board holds at once: widths, shared masks and fields.
TEST(RegisterLine, OffsetColumnsWidthsAndBitLabels) {
    using qor::regs::RegisterLabel;
    // These labels are built by hand, so register_line can be tested without a board. An offset
    // column shows one offset for a single byte and a range for wider registers, and the value
    // gets two digits per byte.
    const RegisterLabel stat{"DAX_STAT", 0x01010001, qor::regs::kDaxStatBits};
    const RegisterLabel aia{"MODE", 0x01010007, qor::regs::kModeCntlAiaBits};
    const RegisterLabel cfg{"DMA_CFG", 0x040000c4, {}};
    const RegisterLabel mask{"DAX_MASK", 0x02010012, {}};
    EXPECT_EQ(qor::register_line(stat, 0x03),
              "01     DAX_STAT            : 03 OVERRUN FRAME_VALID\n");
    // A register with a bit table keeps the space after its value even when no bit is set; the
    // ones below with an empty table end right after the digits.
    EXPECT_EQ(qor::register_line(stat, 0x00), "01     DAX_STAT            : 00 \n");
    EXPECT_EQ(qor::register_line(aia, 0x03), "07     MODE                : 03 MODE_TRG MODE_CONT\n")
        << "a label with mask 0 never prints";
    EXPECT_EQ(qor::register_line(cfg, 0xdeadbeef), "c4-c7  DMA_CFG             : deadbeef\n");
    // Padded to the register's width: 0x12 in two bytes prints as 0012.
    EXPECT_EQ(qor::register_line(mask, 0x12), "12-13  DAX_MASK            : 0012\n");
}

// The exported C tables are the register map's, ended by a null label.
TEST(ExportedTables, CarryTheMapsLabelsAndEndWithANullLabel) {
    EXPECT_STREQ(BL_DAX_STAT[3].label, "FIELD");
    EXPECT_EQ(BL_DAX_STAT[3].value, 0x08u);
    // The null label at index 9 means nine real entries, 0 to 8; C callers find the end this way,
    // as no count is exported.
    EXPECT_EQ(BL_DAX_STAT[9].label, nullptr);
    EXPECT_STREQ(BL_DAX_MCTL_AIA[0].label, "MODE_CONTROLLED");
    EXPECT_EQ(BL_DMA_CFG_WRITE[13].value, 0x10000000u);
    int n = 0;
    while (BL_REGISTERS[n].label)
        ++n;
    // Changes with the register map: 104 entries put the last at index 103. The labels checked at
    // fixed positions show whether an entry was added, dropped or moved.
    EXPECT_EQ(n, 104);
    EXPECT_STREQ(BL_REGISTERS[2].label, "DMA_CUR_CNT");
    // Compares addresses, so the register must point at the exported table itself and not at a
    // copy with equal contents.
    EXPECT_EQ(BL_REGISTERS[2].bits, BL_SG_NXT_CNT);
    EXPECT_STREQ(BL_REGISTERS[33].label, "DMA_CFG");
    EXPECT_EQ(BL_REGISTERS[33].bits, BL_DMA_CFG);
    EXPECT_STREQ(BL_REGISTERS[49].label, "DAX_CMD");
    EXPECT_EQ(BL_REGISTERS[49].value, 0x01010000u);
    EXPECT_STREQ(BL_REGISTERS[103].label, "CLSIM_TAP3DELTA");
}

} // namespace
