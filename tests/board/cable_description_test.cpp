// The cable line of a board description: where a cable may run, and what a description that
// gets it wrong is told.

#include <gtest/gtest.h>

#include <string>

#include "sim/description.h"

namespace {

constexpr const char *kBoards = "board: dax\ndevice_id: 52\nboard: dax\ndevice_id: 155\n"
                                "board: dax\ndevice_id: 74\n";

// Both ends must show the same cable, named after its source: board dax1, channel 1. Input 0 of
// dax0 stays empty, so only the channel named is connected.
TEST(CableDescriptionTest, CableJoinsTheTwoEnds) {
    std::string error;
    auto d =
        qorsim::parse_description(std::string(kBoards) + "cable: dax1 1 dax0 2\n", "t", &error);
    ASSERT_TRUE(d) << error;
    ASSERT_NE(d->units[1].cable_out(1), nullptr);
    EXPECT_EQ(d->units[1].cable_out(1)->name, "dax1_1");
    ASSERT_NE(d->units[0].cable_in(2), nullptr);
    EXPECT_EQ(d->units[0].cable_in(2)->name, "dax1_1");
    EXPECT_EQ(d->units[0].cable_in(0), nullptr);
}

TEST(CableDescriptionTest, WrongCablesAreRefused) {
    struct Case {
        const char *lines;
        const char *problem;
    };
    // A line that cannot be read is reported with its line number; a readable one that joins the
    // wrong ends is reported without. In the last row the direction is what gets reported,
    // although dax2 also has a camera image.
    const Case cases[] = {
        {"cable: dax1 0 dax0\n", "t:7: bad cable 'dax1 0 dax0'"},
        {"cable: dax1 x dax0 0\n", "t:7: bad cable"},
        {"cable: dax9 0 dax0 0\n", "t: cable dax9 0 dax0 0: no such board or channel"},
        {"cable: dax1 0 dax0 3\n", "no such board or channel"},
        {"cable: dax0 0 dax1 0\n", "a cable runs from a Camera Link simulator to a grabber"},
        {"cable: dax1 0 dax2 0\n", "a cable runs from a Camera Link simulator to a grabber"},
        {"cable: dax1 0 dax0 0\ncable: dax2 0 dax0 0\n", "an end already has a cable"},
        {"camera_image: 0 64 8\ncable: dax1 0 dax2 0\n",
         "a cable runs from a Camera Link simulator"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lines);
        std::string error;
        EXPECT_FALSE(qorsim::parse_description(std::string(kBoards) + c.lines, "t", &error));
        EXPECT_NE(error.find(c.problem), std::string::npos) << error;
    }
    std::string error;
    // The camera image follows dax0 in the text and so belongs to it, which occupies the input the
    // cable asks for. The shared boards cannot express this, hence a description of its own.
    std::string grabber_with_camera =
        "board: dax\ndevice_id: 52\ncamera_image: 0 64 8\nboard: dax\ndevice_id: 155\n"
        "cable: dax1 0 dax0 0\n";
    EXPECT_FALSE(qorsim::parse_description(grabber_with_camera, "t", &error));
    EXPECT_NE(error.find("an end already has a cable or a camera image"), std::string::npos)
        << error;
}

} // namespace
