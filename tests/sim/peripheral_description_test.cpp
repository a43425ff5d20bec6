// The peripherals a description file gives a board: its lines, what is wrong with a bad one,
// and which chips keep their contents when a board comes up again.

#include <gtest/gtest.h>

#include <string>

#include "libqor.h"
#include "sim/description.h"
#include "sim/peripheral_controls.h"
#include "support/virtual_board.h"

namespace {

using Kind = qorsim::TwoWireDeviceDescription::Kind;

// Checks the peripherals of a board at two levels. The plain tests parse description text and look
// at the device list or at the exact error. The PeripheralState tests bring boards up, change a
// chip through the simulator's controls or the library, take the boards away, bring them up again
// and look at what the chip still holds. Later lines in a description refer to devices given by
// earlier ones, so the order of lines matters.
TEST(PeripheralDescription, LinesPlaceDevicesAndFaults) {
    std::string error;
    auto d = qorsim::parse_description("board: fex\ndevice_id: 65\n"
                                       "two_wire: 2 0x50 eeprom 0x34\n"
                                       "two_wire: 3 0x22 si570 156.25\n"
                                       "serial_device: 0x70 3 two_wire 2 0x50\n"
                                       "serial_device: 0x40 1 registers\n"
                                       "two_wire_fault: 3 0x22 stretch 7\n"
                                       "two_wire_fault: 2 0x50 hold 9\n"
                                       "two_wire_fault: 1 sda_stuck\n"
                                       "clock: none\n",
                                       "d.txt", &error);
    ASSERT_TRUE(d) << error;
    const qorsim::PeripheralDescription &p = d->units[0].periph;
    // Four lines name devices but only three entries result: the serial_device line with two_wire
    // 2 0x50 gives the existing EEPROM a second way in, and does not add a chip.
    ASSERT_EQ(p.devices.size(), 3u);
    EXPECT_EQ(p.devices[0].kind, Kind::Eeprom);
    EXPECT_EQ(p.devices[0].bus, 2);
    EXPECT_EQ(p.devices[0].value, 0x34u);
    // Controller and select value come from the serial_device line, while bus and value above come
    // from the two_wire line; both end up in one entry.
    EXPECT_EQ(p.devices[0].controller, 0x70);
    EXPECT_EQ(p.devices[0].select, 3u);
    EXPECT_EQ(p.devices[0].hold, 9u);
    EXPECT_EQ(p.devices[1].kind, Kind::Si570);
    // The line gives MHz and the field holds Hz: 156.25 becomes 156250000.
    EXPECT_EQ(p.devices[1].value, 156250000u);
    EXPECT_EQ(p.devices[1].stretch, 7u);
    EXPECT_EQ(p.devices[2].kind, Kind::Registers);
    // A device reached only through a serial controller has no bus, which is stored as -1.
    EXPECT_EQ(p.devices[2].bus, -1);
    EXPECT_EQ(p.devices[2].controller, 0x40);
    // A stuck data line belongs to the bus and not to a device, so it is indexed by bus number and
    // needs no two_wire line on bus 1.
    EXPECT_TRUE(p.sda_stuck[1]);
    EXPECT_EQ(p.av9110, qorsim::PeripheralDescription::Av9110::Absent);
}

TEST(PeripheralDescription, BadLinesNameTheFileAndLine) {
    const char *bus_usage = "bad two_wire (<bus 0-3> <address 0-0x7f> eeprom|registers|si570 "
                            "[<value>])";
    const char *fault_usage = "bad two_wire_fault (<bus> sda_stuck, or <bus> <address> "
                              "no_ack|stretch <samples>|hold <pulses> for a device given by an "
                              "earlier two_wire line)";
    struct {
        const char *lines;
        std::string error;
    } cases[] = {
        {"two_wire: 4 0x50 eeprom\n", std::string("p.txt:3: ") + bus_usage},
        {"two_wire: 0 0x80 eeprom\n", std::string("p.txt:3: ") + bus_usage},
        {"two_wire: 0 0x50 flash\n", std::string("p.txt:3: ") + bus_usage},
        {"two_wire: 0 0x50 eeprom 256\n", std::string("p.txt:3: ") + bus_usage},
        {"two_wire: 0 0x55 si570 2000\n", std::string("p.txt:3: ") + bus_usage},
        {"two_wire: 0 0x50 eeprom\ntwo_wire: 2 0x50 registers\n",
         "p.txt:4: bus 2 already has a device at that address"},
        {"serial_device: 0x70 0 two_wire 0 0x50\n",
         "p.txt:3: serial_device names no device given by an earlier two_wire line"},
        {"serial_device: 0x70 0 si570\nserial_device: 0x70 0 registers\n",
         "p.txt:4: that controller already has a device at that select value"},
        {"serial_device: 0x10 0 registers\nserial_device: 0x20 0 registers\n"
         "serial_device: 0x30 0 registers\n",
         "p.txt:5: a board has at most 2 serial device controllers"},
        {"two_wire_fault: 0 0x50 no_ack\n", std::string("p.txt:3: ") + fault_usage},
        {"two_wire: 0 0x50 eeprom\ntwo_wire_fault: 0 0x50 stretch 0\n",
         std::string("p.txt:4: ") + fault_usage},
        {"clock: av9110 200\n",
         "p.txt:3: bad clock (av9110 [<crystal MHz, at most 100>], or none)"},
    };
    for (const auto &c : cases) {
        std::string error;
        std::string text = std::string("board: fex\ndevice_id: 65\n") + c.lines;
        EXPECT_FALSE(qorsim::parse_description(text, "p.txt", &error)) << c.lines;
        EXPECT_EQ(error, c.error);
    }
}

TEST(PeripheralDescription, ABoardCarriesAtMostEightDevices) {
    std::string text = "board: fex\ndevice_id: 65\n";
    for (int i = 0; i < 9; ++i)
        text += "two_wire: 0 " + std::to_string(0x10 + i) + " registers\n";
    std::string error;
    EXPECT_FALSE(qorsim::parse_description(text, "p.txt", &error));
    EXPECT_EQ(error, "p.txt:11: a board carries at most 8 two-wire devices");
}

class PeripheralState : public VirtualBoardTest {
  protected:
    // Brings the boards up again from `text`, as the next process would find them.
    void power_cycle(const std::string &text) {
        // Without this step the old boards would still be up and the later reads would prove
        // nothing; the check below confirms that fex0 is really gone.
        use_preset("none");
        EXPECT_FALSE(qorsim::two_wire_registers("fex0", 0, 0x50));
        use_boards(text);
    }
};

// The chips outlast the programs that use them; a description that puts another device in a
// slot gets a fresh chip there.
TEST_F(PeripheralState, ChipsKeepTheirContentsUntilTheDescriptionChangesThem) {
    const std::string board = "board: fex\ndevice_id: 65\ntwo_wire: 0 0x50 eeprom 0x34\n";
    use_boards(board + "two_wire: 0 0x20 registers\n");
    // Both chips are changed from their starting contents, so a chip that was made afresh would
    // show up in the reads after the power cycle.
    ASSERT_TRUE(qorsim::set_two_wire_registers("fex0", 0, 0x20, 5, {0x55}));
    ASSERT_TRUE(qorsim::set_two_wire_registers("fex0", 0, 0x50, 1, {0x66}));
    power_cycle(board + "two_wire: 0 0x20 registers\n");
    EXPECT_EQ(qorsim::two_wire_registers("fex0", 0, 0x20).value()[5], 0x55);
    EXPECT_EQ(qorsim::two_wire_registers("fex0", 0, 0x50).value()[1], 0x66);
    // Only the second device moves, from 0x20 to 0x21. It must start with register 5 at 0 and not
    // inherit 0x55, while the EEPROM in the unchanged first slot keeps 0x66.
    power_cycle(board + "two_wire: 0 0x21 registers\n");
    EXPECT_EQ(qorsim::two_wire_registers("fex0", 0, 0x21).value()[5], 0x00);
    EXPECT_EQ(qorsim::two_wire_registers("fex0", 0, 0x50).value()[1], 0x66);
    EXPECT_FALSE(qorsim::two_wire_registers("fex0", 0, 0x20));
}

TEST_F(PeripheralState, TheSi570KeepsItsFrequencyAcrossPrograms) {
    const std::string board = "board: dax\ndevice_id: 155\nserial_device: 0x70 0 si570\n";
    use_boards(board);
    {
        // The inner scope closes the device before the boards are taken away, as a program that
        // exits would.
        Handle dev(qor_open_device("dax", 0, 0, 0));
        ASSERT_TRUE(dev);
        // Controller 0x70 and select value 0 must match the serial_device line above, since that
        // is how the call reaches the chip.
        ASSERT_EQ(qor_si570_set_clock(dev.get(), 0x70, 0, nullptr, 100e6, 27e6), 0);
    }
    power_cycle(board);
    // The chip's frequency is compared within 1 Hz, because the programmed setting need not give
    // 27 MHz exactly.
    EXPECT_NEAR(qorsim::board_si570_hz("dax0"), 27e6, 1.0);
}

} // namespace
