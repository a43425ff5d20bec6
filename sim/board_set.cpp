/*
 * Builds the simulated boards that the environment selects and looks them up by family and number.
 * A lookup by name goes through current_boards(), which reuses the last set until the selection
 * changes and then builds a new one from the parsed description. Building a unit wires its serial
 * ports to their peers, while its mapped state is opened and powered on only at the first call of
 * state().
 */
#include "board_set.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "camera_models.h"
#include "camera_settings.h"
#include "peripherals.h"
#include "serial_line_registers.h"
#include "trigger_listener.h"

namespace qorsim {

// description_ is declared before name_ and flash_, so both are initialized from the member that
// already holds the moved-in description.
Unit::Unit(UnitDescription description, std::string state_dir)
    : description_(std::move(description)), name_(description_.name()),
      state_dir_(std::move(state_dir)), flash_(make_flash_setup(description_.flash)) {
    for (const Fault &f : description_.faults)
        faults_.add(f);
    // The ports come first because the loops below attach to them by index; at() throws for a
    // channel the board has not. Each port's callback holds this, so the unit must outlive its
    // ports' use.
    for (int c = 0; c < description_.channels; ++c)
        serial_ports_.push_back(std::make_unique<SerialPort>([this] { return line_baud(); },
                                                             description_.serial_transmit_space));
    for (const SerialPeerDescription &p : description_.serial_peers)
        serial_ports_.at(static_cast<size_t>(p.channel))
            ->attach(make_peer(p, stored_settings(*this, p.channel)));
    // Runs after the peers are attached, because listen_on() wraps the peer it finds; attaching a
    // camera afterwards would displace the listener.
    for (const CameraImageDescription &c : description_.camera_images)
        if (c.trigger == CameraImageDescription::Trigger::Serial)
            listen_on(c.channel, c.trigger_text);
}

// The port keeps one peer: the listener takes the camera's place and passes bytes on to it.
void Unit::listen_on(int channel, const std::string &text) {
    SerialPort &port = *serial_ports_.at(static_cast<size_t>(channel));
    port.attach(listen_for_trigger(port.detach(), name_, channel, text));
}

SerialPort *Unit::serial_port(int channel) {
    if (channel < 0 || channel >= static_cast<int>(serial_ports_.size())) return nullptr;
    return serial_ports_[static_cast<size_t>(channel)].get();
}

// A board whose state cannot be mapped has no registers to set a rate: it runs at power-up's.
int Unit::line_baud() {
    std::string error;
    UnitState *s = state(&error);
    if (!s) return 9600;
    auto lock = s->lock();
    return qorsim::line_baud(s->data(), description_.devid, description_.baud_register_missing);
}

// A break reaches whatever is plugged into each channel's lines.
void Unit::drive_break(bool held) {
    // Only the change from released to held counts, so writes of held, held, released, held make
    // two breaks.
    if (held && !break_held_) {
        ++breaks_sent_;
        for (auto &port : serial_ports_)
            port->line_break();
    }
    break_held_ = held;
}

UnitState *Unit::state(std::string *error) {
    std::lock_guard lock(mutex_);
    // A failed open leaves state_ null, so the next call tries again. Power-on runs once per Unit,
    // before any caller gets the pointer, and takes the state's lock while mutex_ is held.
    if (!state_) {
        state_ =
            UnitState::open(state_dir_, name_, description_.devid, description_.channels, error);
        if (state_) {
            auto held = state_->lock();
            power_on_flash(description_.flash, flash_, state_->data().flash);
            power_on_peripherals(description_, state_->data().periph);
        }
    }
    return state_.get();
}

BoardSet::BoardSet(const Description &description, const std::string &state_dir,
                   std::shared_ptr<TraceSink> trace)
    : trace_(std::move(trace)) {
    for (const UnitDescription &unit : description.units)
        units_.push_back(std::make_shared<Unit>(unit, state_dir));
}

std::shared_ptr<Unit> BoardSet::find(std::string_view family, int number) const {
    for (const auto &u : units_)
        if (u->description().family == family && u->description().number == number) return u;
    return nullptr;
}

std::shared_ptr<Unit> find_named_board(std::string_view name) {
    // The family is what precedes the first digit, and the rest must be a number to its end:
    // "dax10" gives family "dax" and unit 10, while "dax", "10" and "dax1b" give null, as does a
    // number too large for int.
    size_t digits = name.find_first_of("0123456789");
    if (digits == std::string_view::npos || digits == 0) return nullptr;
    int number = -1;
    auto [end, error] = std::from_chars(name.data() + digits, name.data() + name.size(), number);
    if (error != std::errc() || end != name.data() + name.size()) return nullptr;
    return current_boards()->find(name.substr(0, digits), number);
}

namespace {

std::string env(const char *name) {
    const char *v = std::getenv(name);
    return v ? v : "";
}

// What the environment selects. A description file is compared by its text, so a file that
// was edited since the last open takes effect at the next one.
struct Selection {
    std::string qorsim, dir, trace, text;
    bool operator==(const Selection &) const = default;
};

std::optional<Description> describe(const std::string &selection,
                                    const std::optional<std::string> &text, std::string *error) {
    if (!text) {
        *error = "QORSIM=" + selection + " names neither a preset nor a readable description file";
        return std::nullopt;
    }
    return parse_description(*text, selection, error);
}

} // namespace

std::shared_ptr<BoardSet> current_boards() {
    static std::mutex mutex;
    static Selection loaded;
    static std::shared_ptr<BoardSet> boards;
    std::string qorsim = env("QORSIM");
    std::optional<std::string> text = selected_text(qorsim);
    Selection now{qorsim, state_directory(), env("QORSIM_TRACE"), text.value_or("")};
    std::lock_guard lock(mutex);
    // Callers share one set while the selection stays equal. When it is replaced, units still held
    // elsewhere live on through their shared pointers.
    if (boards && now == loaded) return boards;
    std::string error;
    std::optional<Description> description = describe(qorsim, text, &error);
    if (!description) {
        std::fprintf(stderr, "qorsim: %s\n", error.c_str());
        // An empty description gives a set without units, so callers get a valid pointer and their
        // lookups return null.
        description.emplace();
    }
    boards = std::make_shared<BoardSet>(*description, now.dir, TraceSink::open(now.trace));
    // Stored after a failure too, so the same bad selection is not parsed and reported again at
    // each call.
    loaded = now;
    return boards;
}

} // namespace qorsim
