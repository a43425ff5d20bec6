// The virtual board's state files: made on first use, shared, and recreated (never misread)
// when stale, truncated, corrupt or another board's.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "sim/pci_config_space.h"
#include "sim/unit_state.h"
#include "support/capture.h"
#include "support/virtual_board.h"

namespace {

using qorsim::UnitState;

// The first configuration word of a freshly made state: the board's configuration header as
// the system firmware leaves it.
uint32_t fresh_id_word(uint32_t devid) {
    // The expected word is computed with the simulator's own function, so the tests hold no copy
    // of the header's contents.
    uint32_t words[qorsim::kPciConfigWords];
    qorsim::program_pci_config(words, devid);
    return words[0];
}

// Opens the state of one board, dax0, again and again in a per-test directory and checks when its
// contents are kept and when they are replaced. A test writes a marker through one mapping,
// sometimes spoils the file or changes the device id, and opens it again. The marker must then be
// seen if the file is good, and be gone, with a warning on stderr, if it is not.
class UnitStateTest : public VirtualBoardTest {
  protected:
    std::unique_ptr<UnitState> open(uint32_t devid = 52) {
        std::string error;
        auto s = UnitState::open(path("state"), "dax0", devid, 3, &error);
        EXPECT_TRUE(s) << error;
        return s;
    }
    std::string file() { return path("state/dax0.state"); }
};

TEST_F(UnitStateTest, TwoMappingsShareOneBoard) {
    auto a = open();
    auto b = open();
    a->data().registers[qorsim::kInterface][2] = 0x5a;
    EXPECT_EQ(b->data().registers[qorsim::kInterface][2], 0x5a);
    EXPECT_EQ(std::filesystem::file_size(file()), sizeof(qorsim::StateData));
}

TEST_F(UnitStateTest, StateSurvivesReopening) {
    // The temporary mapping is released at the end of this statement, so the next open has to find
    // the value in the file.
    open()->data().pci_config[3] = 0x1234;
    EXPECT_EQ(open()->data().pci_config[3], 0x1234u);
}

TEST_F(UnitStateTest, BadFilesAreRecreatedWithAWarning) {
    struct {
        const char *name;
        void (*spoil)(const std::string &file);
        const char *why;
    } cases[] = {
        {"truncated", [](const std::string &f) { std::filesystem::resize_file(f, 100); },
         "has the wrong size"},
        {"empty", [](const std::string &f) { std::filesystem::resize_file(f, 0); },
         "has the wrong size"},
        {"garbage",
         [](const std::string &f) {
             // Opening for both reading and writing keeps the rest of the file. With its size
             // unchanged, the size check passes and the content check is the one that fails.
             std::fstream s(f, std::ios::in | std::ios::out | std::ios::binary);
             s.write("garbage!", 8);
         },
         "is not a board state file"},
        {"older build",
         [](const std::string &f) {
             std::fstream s(f, std::ios::in | std::ios::out | std::ios::binary);
             // The layout version is the four bytes at offset 8, after the eight that the garbage
             // case overwrites.
             s.seekp(8);
             uint32_t version = qorsim::kStateLayoutVersion + 7;
             s.write(reinterpret_cast<const char *>(&version), 4);
         },
         "was made by another version"},
    };
    for (const auto &c : cases) {
        // The marker differs from a fresh first word, so finding the fresh word later proves the
        // file was remade.
        open()->data().pci_config[0] = 0xfeed;
        c.spoil(file());
        // Capture starts after the first open and the spoiling, so it holds only what the second
        // open prints.
        CaptureStream err(stderr);
        auto s = open();
        EXPECT_EQ(err.finish(), "qorsim: state file " + file() + " " + c.why + "; recreating it\n")
            << c.name;
        ASSERT_TRUE(s);
        EXPECT_EQ(s->data().pci_config[0], fresh_id_word(52)) << c.name << ": a fresh state";
    }
}

TEST_F(UnitStateTest, AnotherBoardsFileIsRecreated) {
    open(52)->data().pci_config[0] = 0xfeed;
    CaptureStream err(stderr);
    auto s = open(147);
    EXPECT_NE(err.finish().find("belongs to a board with another device id"), std::string::npos);
    EXPECT_EQ(s->data().pci_config[0], fresh_id_word(147));
    EXPECT_EQ(s->data().header.devid, 147u);
}

TEST_F(UnitStateTest, ADirectoryOthersCanWriteIsRefused) {
    std::string dir = path("shared");
    ASSERT_EQ(mkdir(dir.c_str(), 0777), 0);
    // mkdir's mode is reduced by the process's umask, so the write permission for others has to be
    // set explicitly.
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    std::string error;
    EXPECT_FALSE(UnitState::open(dir, "dax0", 52, 3, &error));
    EXPECT_EQ(error, dir + " belongs to another user or is writable by others");
}

} // namespace
