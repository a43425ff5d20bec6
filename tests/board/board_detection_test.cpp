// Board detection: every board of a multi-board description found with its family, unit, id
// and PROM code, by the probes each way of asking makes.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "libqor.h"
#include "support/capture.h"
#include "support/virtual_board.h"

namespace {

// Boards of three families, two of them with PROMs (different codes and straps), units with
// gaps in neither family.
constexpr const char *kBoards = "board: fex\ndevice_id: 65\n"
                                "board: dax\ndevice_id: 52\nprom: 10\nprom_straps: 2\n"
                                "board: dax\ndevice_id: 155\n"
                                "board: dax\ndevice_id: 147\nprom: 10\nprom_straps: 1\n"
                                "board: vuna\ndevice_id: 0\n"
                                "board: fex\ndevice_id: 39\n";

// Turns a detection result into one line of text per board and takes ownership of the list: it is
// freed here, so a caller must not touch it afterwards. Before that it checks the entry at index
// count, which must be the terminator with an empty type and unit -1.
std::string listing(QorBoardInfo *list, int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += std::string(list[i].type) + std::to_string(list[i].unit) + " id " +
                std::to_string(list[i].id) + " prom " + std::to_string(list[i].promcode) + "\n";
    EXPECT_STREQ(list[count].type, "");
    EXPECT_EQ(list[count].unit, -1);
    std::free(list);
    return text;
}

// Starts each test with the boards of kBoards. Units count per family in the order of the
// description, so ids 52, 155 and 147 become dax0, dax1 and dax2 although other boards stand
// between them.
class BoardDetectionTest : public VirtualBoardTest {
  protected:
    void SetUp() override {
        VirtualBoardTest::SetUp();
        use_boards(kBoards);
    }
};

// The result is grouped by family and not in description order: fex1 is the last board described
// but comes second. A board described without a PROM reports code 0. The last argument, 1, asks
// for the progress lines checked at the end.
TEST_F(BoardDetectionTest, EveryBoardOfEveryFamilyWithItsIdAndPromCode) {
    int count = -1;
    CaptureStream out(stdout);
    QorBoardInfo *list = qor_detect_boards(nullptr, -1, &count, 1);
    std::string printed = out.finish();
    ASSERT_TRUE(list);
    ASSERT_EQ(count, 6);
    EXPECT_EQ(listing(list, count), "fex0 id 65 prom 0\nfex1 id 39 prom 0\ndax0 id 52 prom 10\n"
                                    "dax1 id 155 prom 0\ndax2 id 147 prom 10\nvuna0 id 0 prom 0\n");
    EXPECT_NE(
        printed.find("  Found a device fex:0\n  Found a device fex:1\n  Found a device dax:0\n"),
        std::string::npos)
        << printed;
}

// One call of qor_detect_boards_ids and the listing it must give. A non-empty ids ends with
// 0xFFFF, the mark the library stops at.
struct ProbeCase {
    const char *what;
    const char *prefix;
    int unit;
    std::vector<int> ids; // empty: every board
    const char *expected;
};

TEST_F(BoardDetectionTest, PrefixUnitAndIdsChooseTheProbes) {
    // The unit selects only while no prefix is given: unit 1 alone finds fex1 and dax1, but "dax"
    // with unit 2 finds all three dax boards. An id list selects without ordering, so {147, 65}
    // still lists fex0 before dax2.
    const ProbeCase cases[] = {
        {"one unit of every prefix", nullptr, 1, {}, "fex1 id 39 prom 0\ndax1 id 155 prom 0\n"},
        {"an empty prefix is none", "", 2, {}, "dax2 id 147 prom 10\n"},
        {"a prefix takes all its units",
         "dax",
         2,
         {},
         "dax0 id 52 prom 10\ndax1 id 155 prom 0\ndax2 id 147 prom 10\n"},
        {"by id list", nullptr, -1, {147, 65, 0xFFFF}, "fex0 id 65 prom 0\ndax2 id 147 prom 10\n"},
        {"an id nobody has", nullptr, -1, {200, 0xFFFF}, ""},
        {"a family with no boards", "tilk", -1, {}, ""},
    };
    for (const ProbeCase &c : cases) {
        SCOPED_TRACE(c.what);
        int count = -1;
        // The case is const, so a copy supplies the writable array; an empty one is passed as a
        // null pointer, meaning no choice by id.
        std::vector<int> ids = c.ids;
        QorBoardInfo *list =
            qor_detect_boards_ids(c.prefix, c.unit, ids.empty() ? nullptr : ids.data(), &count, 0);
        // Finding nothing still gives a list, holding just the terminator, which listing() then
        // checks and frees.
        ASSERT_TRUE(list);
        EXPECT_EQ(listing(list, count), c.expected);
    }
    int count = -1;
    // The id decides here, not the unit: unit 0 is asked for, and dax1 is found because it has id
    // 155.
    QorBoardInfo *one = qor_detect_boards_id("dax", 0, 155, &count, 0);
    EXPECT_EQ(listing(one, count), "dax1 id 155 prom 0\n");
}

TEST_F(BoardDetectionTest, AFilterSeesEveryBoardAndReportsTheKeptOnesCodes) {
    struct Seen {
        std::string boards;
    } seen;
    // A lambda without captures converts to a plain function pointer, so its state travels through
    // arg. A result of 1 keeps the board, 0 drops it.
    auto camera_boards = [](const char *name, int unit, int id, void *arg) {
        static_cast<Seen *>(arg)->boards += std::string(name) + std::to_string(unit) + " ";
        return id == 52 || id == 147 ? 1 : 0;
    };
    int count = -1;
    CaptureStream out(stdout);
    QorBoardInfo *list = qor_detect_boards_filter(camera_boards, &seen, &count, 0);
    // The index counts kept boards only: dax0 goes to buf[0] and dax2, the next one kept, to
    // buf[1]. These lines appear even though the last argument is 0.
    EXPECT_EQ(out.finish(), "set buf[0] promcode to 10 (a)\nset buf[1] promcode to 10 (a)\n");
    EXPECT_EQ(seen.boards, "fex0 fex1 dax0 dax1 dax2 vuna0 ");
    EXPECT_EQ(listing(list, count), "dax0 id 52 prom 10\ndax2 id 147 prom 10\n");
}

TEST_F(BoardDetectionTest, NoBoardsGiveOnlyTheTerminator) {
    // Replaces the boards that SetUp installed.
    use_preset("none");
    int count = -1;
    QorBoardInfo *list = qor_detect_boards(nullptr, -1, &count, 0);
    ASSERT_TRUE(list);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(listing(list, count), "");
}

// Ids far apart can share a prefix, as 32 and 153 do, so no range can be read from the number. An
// id outside the table gives the string "unknown", not a null pointer.
TEST(DeviceNames, ThePrefixOfEachDeviceId) {
    const std::pair<unsigned, const char *> cases[] = {
        {0, "vuna"}, {1, "sorm"},  {32, "tilk"}, {153, "tilk"}, {128, "dummy"},   {129, "dummy"},
        {52, "dax"}, {155, "dax"}, {65, "fex"},  {156, "fex"},  {200, "unknown"},
    };
    for (const auto &[id, prefix] : cases)
        EXPECT_STREQ(qor_dev_from_id(id), prefix) << id;
}

} // namespace
