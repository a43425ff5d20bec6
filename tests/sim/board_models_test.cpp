// Description lines for the board models (mezzanine, serial peers, configuration space) and
// what is wrong with bad ones.

#include <gtest/gtest.h>

#include <string>

#include "sim/description.h"

namespace {

using qorsim::MezzanineDescription;
using qorsim::SerialPeerDescription;

// Settings belong to the board line above them. The extended form reads id, revision and then free
// words, here 1 and the largest 32-bit value; a single number is the plain form. The remote
// channel 5 is accepted although dax0 itself has no such channel, since it belongs to the other
// end.
TEST(ModelDescriptions, MezzaninesSerialPeersAndConfigurationSpace) {
    std::string error;
    auto d = qorsim::parse_description("board: dax\ndevice_id: 52\n"
                                       "mezzanine: extended 0x12 3 1 0xffffffff\n"
                                       "mezzanine_fault: needs_select\n"
                                       "serial: 2 remote 5\nserial: 0 loopback\n"
                                       "pci_config: locked\nstrobe: one_shot\n"
                                       "board: fex\ndevice_id: 65\nmezzanine: 9\n",
                                       "t", &error);
    ASSERT_TRUE(d) << error;
    const qorsim::UnitDescription &dax = d->units[0];
    EXPECT_EQ(dax.mezzanine.kind, MezzanineDescription::Kind::Extended);
    EXPECT_EQ(dax.mezzanine.id, 0x12u);
    EXPECT_EQ(dax.mezzanine.revision, 3u);
    EXPECT_EQ(dax.mezzanine.words, (std::vector<uint32_t>{1, 0xffffffff}));
    EXPECT_EQ(dax.mezzanine.fault, MezzanineDescription::Fault::NeedsSelect);
    // Peers keep the order of the file, not of their channels: channel 2 comes before channel 0.
    ASSERT_EQ(dax.serial_peers.size(), 2u);
    EXPECT_EQ(dax.serial_peers[0].channel, 2);
    EXPECT_EQ(dax.serial_peers[0].kind, SerialPeerDescription::Kind::RemoteUnit);
    EXPECT_EQ(dax.serial_peers[0].remote_channel, 5);
    EXPECT_EQ(dax.serial_peers[1].kind, SerialPeerDescription::Kind::Loopback);
    EXPECT_TRUE(dax.pci_config_locked);
    EXPECT_EQ(dax.strobe, qorsim::UnitDescription::Strobe::OneShot);
    // The second board names no strobe and no pci_config, so it gets the defaults; what was set
    // for the first board does not carry over.
    EXPECT_EQ(d->units[1].strobe, qorsim::UnitDescription::Strobe::Line);
    EXPECT_EQ(d->units[1].mezzanine.kind, MezzanineDescription::Kind::Plain);
    EXPECT_EQ(d->units[1].mezzanine.id, 9u);
    EXPECT_FALSE(d->units[1].pci_config_locked);
}

// Several rows sit just outside a limit: mezzanine id 16 with 15 allowed, 0x1000 with 0xfff
// allowed, and 0x1ffffffff, which needs 33 bits. The garble_first row uses a valid name but has no
// extended mezzanine before it, so the order of lines matters too.
TEST(ModelDescriptions, BadLinesNameTheFileLineAndProblem) {
    struct {
        const char *line;
        const char *problem;
    } cases[] = {
        {"mezzanine: 16", "bad mezzanine id '16' (0 to 15)"},
        {"mezzanine: extended 0x1000 1",
         "bad mezzanine (none, an id 0 to 15, or extended <id 0-0xfff> <revision 0-0xff> and "
         "at most 31 words)"},
        {"mezzanine: extended 1", "bad mezzanine (none, an id 0 to 15, or extended <id 0-0xfff> "
                                  "<revision 0-0xff> and at most 31 words)"},
        {"mezzanine: extended 1 2 0x1ffffffff", "bad extended id word '0x1ffffffff'"},
        {"mezzanine_fault: garble_first",
         "bad mezzanine_fault 'garble_first' (garble_first, garble_all or needs_select, after "
         "an extended mezzanine)"},
        {"serial: 0 echo", "bad serial peer (<channel> loopback, or <channel> remote <channel>)"},
        {"serial: 34 loopback",
         "bad serial peer (<channel> loopback, or <channel> remote <channel>)"},
        {"serial: 1 remote", "bad serial peer (<channel> loopback, or <channel> remote <channel>)"},
        {"pci_config: open", "bad pci_config 'open' (locked or normal)"},
        {"strobe: sometimes", "bad strobe 'sometimes' (line, one_shot or none)"},
    };
    for (const auto &c : cases) {
        std::string error;
        std::string text = std::string("board: dax\ndevice_id: 52\n") + c.line + "\n";
        EXPECT_FALSE(qorsim::parse_description(text, "boards.txt", &error)) << c.line;
        EXPECT_EQ(error, std::string("boards.txt:3: ") + c.problem) << c.line;
    }
    std::string error;
    // Channel 5 is acceptable on its own line, unlike 34 above. It can be judged only against the
    // board's channel count, which a later line may still change, so the message names the board
    // instead of a line.
    EXPECT_FALSE(qorsim::parse_description("board: dax\ndevice_id: 52\nserial: 5 loopback\n",
                                           "boards.txt", &error));
    EXPECT_EQ(error, "boards.txt: board dax0 has no channel 5 for its serial peer");
}

} // namespace
