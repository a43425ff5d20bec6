// The boards QORSIM selects, each with its persistent state and its own faults.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "camera_connectors.h"
#include "description.h"
#include "faults.h"
#include "flash_board.h"
#include "serial_port.h"
#include "trace.h"
#include "unit_state.h"

namespace qorsim {

// The strobe's 16-bit brightness DAC: a shift register clocked from three register lines.
class StrobeDac {
  public:
    // The load, data and clock lines as a register write leaves them.
    void drive(bool load, bool data, bool clock);
    // The value the DAC drives: the last one latched.
    uint16_t latched() const { return latched_; }

  private:
    uint16_t shift_ = 0;
    bool load_ = false, clock_ = false;
    std::atomic<uint16_t> latched_ = 0;
};

class Unit {
  public:
    Unit(UnitDescription description, std::string state_dir);
    const UnitDescription &description() const { return description_; }
    const std::string &name() const { return name_; }
    // Where the unit's state and its cables' frame stores live.
    const std::string &state_dir() const { return state_dir_; }
    FaultPlan &faults() { return faults_; }
    // The flash PROM the board carries and how it is reached.
    const FlashSetup &flash() const { return flash_; }
    // The unit's persistent state, mapped on first use; null with *error when it cannot be.
    UnitState *state(std::string *error);
    // The serial port of a channel, or null for a channel the board does not have. Ports live
    // as long as the unit, in this process: the driver's serial buffers are not kept across
    // driver loads.
    SerialPort *serial_port(int channel);
    // The rate the unit's serial UART runs at, from its registers.
    int line_baud();
    // The transmit line as utility register 2 drives it: held at space (a break) or not.
    // Counts each break that starts.
    void drive_break(bool held);
    uint32_t breaks_sent() const { return breaks_sent_; }
    // The strobe's brightness DAC, shifted and latched by register writes under the unit's
    // lock.
    StrobeDac &strobe_dac() { return strobe_dac_; }
    // The cameras' connectors: plugged in or not, and their trigger inputs.
    CameraConnectors &connectors() { return connectors_; }

  private:
    void listen_on(int channel, const std::string &text);

    UnitDescription description_;
    std::string name_;
    std::string state_dir_;
    std::mutex mutex_;
    std::unique_ptr<UnitState> state_;
    FaultPlan faults_;
    FlashSetup flash_;
    std::vector<std::unique_ptr<SerialPort>> serial_ports_;
    // Driven under the unit's lock, by register writes.
    bool break_held_ = false;
    std::atomic<uint32_t> breaks_sent_ = 0;
    StrobeDac strobe_dac_;
    CameraConnectors connectors_;
};

class BoardSet {
  public:
    BoardSet(const Description &description, const std::string &state_dir,
             std::shared_ptr<TraceSink> trace);
    std::shared_ptr<Unit> find(std::string_view family, int number) const;
    const std::shared_ptr<TraceSink> &trace() const { return trace_; }

  private:
    std::vector<std::shared_ptr<Unit>> units_;
    std::shared_ptr<TraceSink> trace_;
};

// The set the environment selects now (QORSIM, QORSIM_DIR, QORSIM_TRACE). It is made again
// when those change; connections keep the units they reached alive. A selection that cannot
// be loaded is reported once on standard error and holds no boards.
std::shared_ptr<BoardSet> current_boards();

// A unit of the current set by the name tests give it: "dax0" is unit 0 of family "dax".
std::shared_ptr<Unit> find_named_board(std::string_view name);

} // namespace qorsim
