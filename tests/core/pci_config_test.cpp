// PCI configuration access and the configuration reload on the virtual board, whose reload
// really returns the header to power-on values: only a correct save and restore brings the
// programmed words back.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "abi/driver_abi.h"
#include "libqor.h"
#include "sim/qorsim.h"
#include "support/board_access.h"
#include "support/capture.h"
#include "support/trace_reader.h"
#include "support/virtual_board.h"

namespace {

using Header = std::array<uint32_t, 16>;

// Tests reading, writing, saving and restoring a board's 16-word PCI configuration header.
// Snapshots taken here word by word are compared before and after a reload, which on the virtual
// board really wipes the programmed words. The two library reloads follow the same path: save the
// header to a file in the current directory, trigger the reload, write the words back and report
// each one. Tests therefore take their snapshot first and afterwards compare it with the live
// header, the file and the printed table.
Header read_header(QorDev *dev) {
    Header h;
    for (uint32_t i = 0; i < h.size(); ++i)
        h[i] = qor_read_pci_config(dev, 4 * i);
    return h;
}

// Lays the words out low byte first, independent of the host: 0x12345678 becomes 78 56 34 12. The
// save files are compared with this 64-byte string.
std::string header_bytes(const Header &h) {
    std::string bytes;
    for (uint32_t w : h)
        for (int b = 0; b < 4; ++b)
            bytes += static_cast<char>(w >> (8 * b) & 0xFF);
    return bytes;
}

// Debug messages of the board library on for one scope.
class LibraryDebug {
  public:
    // The old level is read in the initialiser, before the body adds to it, so the destructor can
    // restore exactly what was there.
    LibraryDebug() : saved_(qor_msg_get_level(qor_msg_default_handle())) {
        qor_msg_add_level(qor_msg_default_handle(), QOR_MSG_LIB_DEBUG);
    }
    ~LibraryDebug() { qor_msg_set_level(qor_msg_default_handle(), saved_); }

  private:
    uint32_t saved_;
};

class PciConfigTest : public VirtualBoardTest {
  protected:
    // Separate from SetUp, because some tests have to set the trace variable or choose another
    // board description before the device is opened.
    void open_board() {
        dev_.reset(qor_open("dax", 0));
        ASSERT_TRUE(dev_);
    }
    QorDev *dev() { return dev_.get(); }
    Handle dev_;
};

TEST_F(PciConfigTest, TheHeaderReadsAsTheFirmwareProgrammedIt) {
    open_board();
    Header h = read_header(dev());
    EXPECT_EQ(h[0] >> 16, 52u) << "device id in the high half";
    EXPECT_EQ(h[1] & 0x6, 0x6u) << "memory decoding and bus mastering on";
    EXPECT_NE(h[4], 0u) << "register window assigned";
    EXPECT_NE(h[3] & 0xFF, 0u) << "cache line size set";

    // The low 16 bits of the window address are fixed at zero, which is how a 64 KiB size shows:
    // 0xFE12345F reads back as 0xFE120000.
    qor_write_pci_config(dev(), 0x10, 0xFE12345F);
    EXPECT_EQ(qor_read_pci_config(dev(), 0x10), 0xFE120000u) << "a 64 KiB window's low bits";
    qor_write_pci_config(dev(), 0, 0);
    EXPECT_EQ(qor_read_pci_config(dev(), 0), h[0]) << "the ids are fixed";
}

TEST_F(PciConfigTest, OffsetsBeyondTheHeaderNeverReachTheDriver) {
    std::string trace = path("trace.txt");
    ScopedEnv env("QORSIM_TRACE", trace.c_str());
    open_board();
    size_t before = read_trace(trace).size();
    CaptureStream out(stdout);
    // 64 is the first offset past the 16 words of 4 bytes. The read yields 0 and the write is
    // dropped, both with a message.
    EXPECT_EQ(qor_read_pci_config(dev(), 64), 0u);
    qor_write_pci_config(dev(), 64, 1);
    EXPECT_EQ(out.finish(), "pr_cfg: addr out of range\npw_cfg: addr out of range\n");
    EXPECT_EQ(read_trace(trace).size(), before);
    // Placed after the trace comparison, because this valid read does reach the driver and would
    // add to the count.
    EXPECT_NE(qor_read_pci_config(dev(), 60), 0u) << "60 is the last word";
}

TEST_F(PciConfigTest, DriverFailuresPrintTheSystemError) {
    open_board();
    // One fault for the read command and one for the write, each used up by a single call. The
    // prefixes in the expected text tell which of the two failed.
    qorsim::inject_fault({.code = 64, .mode = qorsim::FaultMode::Once});
    qorsim::inject_fault({.code = 65, .mode = qorsim::FaultMode::Once});
    CaptureStream err(stderr);
    EXPECT_EQ(qor_read_pci_config(dev(), 0), 0u);
    qor_write_pci_config(dev(), 4, 0);
    // The wording of the system error differs between platforms, so it is taken from the C library
    // instead of being spelled out.
    std::string eio = std::strerror(EIO);
    EXPECT_EQ(err.finish(), "QORG_CONFIG: " + eio + "\nQORS_CONFIG: " + eio + "\n");
}

TEST_F(PciConfigTest, AReloadReturnsTheHeaderToPowerOn) {
    open_board();
    Header programmed = read_header(dev());
    // A near miss first: 0x41 contains the reload bit but must change nothing, which the snapshot
    // confirms before the real value is written.
    qor_reg_write(dev(), PCI_RELOAD_REG, 0x41);
    EXPECT_EQ(read_header(dev()), programmed) << "only 0x40 reloads";
    qor_reg_write(dev(), PCI_RELOAD_REG, 0x40);
    Header h = read_header(dev());
    // The ids survive the reload, while the command bits, cache line size and register window fall
    // to zero. That loss is what the save and restore tests build on.
    EXPECT_EQ(h[0], programmed[0]);
    EXPECT_EQ(h[1] & 0x6, 0u);
    EXPECT_EQ(h[3], 0u);
    EXPECT_EQ(h[4], 0u);
}

TEST_F(PciConfigTest, LibraryReloadRestoresTheSavedWords) {
    open_board();
    qor_write_pci_config(dev(), 0x10, 0xFD000000); // words of this board's own, to be restored
    qor_write_pci_config(dev(), 0x3c, 0x05);
    // Taken after the two writes, so a restore that brought back firmware defaults instead of the
    // saved words would not match.
    Header saved = read_header(dev());

    // The table checked below is printed as debug output, so the level has to be raised before the
    // reload.
    LibraryDebug debug;
    CaptureStream err(stderr);
    EXPECT_EQ(qor_pci_reboot(dev()), 0);
    std::string report = err.finish();
    EXPECT_EQ(read_header(dev()), saved);
    EXPECT_EQ(read_file("TMPfPciReboot.cfg"), header_bytes(saved));
    EXPECT_NE(report.find("Wrote config space state out to TMPfPciReboot.cfg\n"
                          "\t copy     reset     new\n"),
              std::string::npos)
        << report;
    char row[80];
    // The columns are the offset, the saved copy, the value after the reset and the value after
    // the restore. Word 3 sits at offset 0x0c and drops to zero in between, so it is marked as
    // changed; word 0 keeps its value and gets no mark.
    std::snprintf(row, sizeof row, "0c:  %08x  00000000  %08x\t changed\n", saved[3], saved[3]);
    EXPECT_NE(report.find(row), std::string::npos) << report;
    std::snprintf(row, sizeof row, "00:  %08x  %08x  %08x\t \n", saved[0], saved[0], saved[0]);
    EXPECT_NE(report.find(row), std::string::npos) << report;
}

TEST_F(PciConfigTest, LibraryReloadFailsWhenTheRestoreDoesNotTakeHold) {
    // On this board the written words do not stick after the reload. The last column then stays
    // zero, the row is marked ERROR and the call fails.
    use_boards("board: dax\ndevice_id: 52\npci_config: locked\n");
    open_board();
    Header saved = read_header(dev());
    LibraryDebug debug;
    CaptureStream err(stderr);
    EXPECT_EQ(qor_pci_reboot(dev()), -1);
    std::string report = err.finish();
    char row[80];
    std::snprintf(row, sizeof row, "0c:  %08x  00000000  00000000\t ERROR\n", saved[3]);
    EXPECT_NE(report.find(row), std::string::npos) << report;
}

TEST_F(PciConfigTest, ConsoleReloadRestoresAndReportsEachWord) {
    open_board();
    Header saved = read_header(dev());
    CaptureStream out(stdout);
    qor_reboot_pci(dev(), 1);
    std::string report = out.finish();
    EXPECT_EQ(read_header(dev()), saved);
    EXPECT_EQ(read_file("pdb_reboot.cfg"), header_bytes(saved));
    char row[80];
    // This table orders its columns differently from the library's: the value after the reset
    // comes first, then the copy, then the restored value. Word 4 is at offset 0x10.
    std::snprintf(row, sizeof row, "10:  00000000  %08x  %08x\t changed\n", saved[4], saved[4]);
    std::string expected_start = "Wrote config space state out to ./pdb_reboot.cfg\n"
                                 "\t old\t   copy\t     new\n";
    EXPECT_EQ(report.substr(0, expected_start.size()), expected_start);
    EXPECT_NE(report.find(row), std::string::npos) << report;
    // The closing line is 29 characters long including its newline, so this compares the very end
    // of the report.
    EXPECT_EQ(report.substr(report.size() - 29), "PCI firmware reconfigured...\n");
}

TEST_F(PciConfigTest, SaveFilesThatCannotBeMadeStopTheReload) {
    open_board();
    Header programmed = read_header(dev());
    // A directory under the save file's name makes creating the file fail, whatever the user's
    // permissions.
    ASSERT_EQ(mkdir("pdb_reboot.cfg", 0700), 0);
    CaptureStream err(stderr);
    qor_reboot_pci(dev(), 1);
    EXPECT_EQ(err.finish(), "cfgr: Couldn't write to ./pdb_reboot.cfg\n");

    // A link planted under the save file's name is not followed.
    std::ofstream("victim") << "keep";
    // The link points to an existing file in the same directory, so following it would overwrite
    // "keep"; the content is checked afterwards.
    ASSERT_EQ(symlink("victim", "TMPfPciReboot.cfg"), 0);
    CaptureStream err2(stderr);
    EXPECT_EQ(qor_pci_reboot(dev()), -1);
    EXPECT_EQ(err2.finish(), "qor_pci_reboot: Couldn't write to temp file TMPfPciReboot.cfg\n");
    EXPECT_EQ(read_file("victim"), "keep");
    EXPECT_EQ(read_header(dev()), programmed) << "no reload without a saved copy";
}

} // namespace
