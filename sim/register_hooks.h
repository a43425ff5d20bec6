// Registers that are more than storage: a write that makes the board do something, or a read
// that shows a line the hardware drives. The model that owns such a register attaches to it;
// the register commands call the model, under the unit's lock, for every access that starts
// at that register, whichever command makes it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "register_file.h"
#include "request.h"

namespace qorsim {

struct RegisterHook {
    uint32_t descriptor; // the register, from the register map; its width does not matter
    // After the value is stored; null when writes are plain storage.
    void (*on_write)(ChannelContext &ctx, uint32_t value);
    // What a read sees, given what is stored; null when reads are plain storage.
    uint32_t (*on_read)(ChannelContext &ctx, uint32_t stored);
    // After a command that wrote the register has let the unit's lock go: for models whose
    // writes must reach a channel's DMA engine, whose lock comes before the unit's.
    void (*after_write)(ChannelContext &ctx) = nullptr;
};

class RegisterHooks {
  public:
    // A descriptor no board decodes, or a register two models claim (only the first would
    // ever hear of it), is a wiring mistake, which stops the board before any command is
    // answered, as a command claimed twice does.
    void add(const RegisterHook &hook) {
        std::optional<RegisterLocation> at = decode_register(hook.descriptor);
        if (!at) wiring_mistake("which no board has", hook.descriptor);
        if (find(*at)) wiring_mistake("which another model has", hook.descriptor);
        hooks_.push_back({*at, hook});
    }
    const RegisterHook *find(const RegisterLocation &where) const {
        for (const Attached &a : hooks_)
            if (a.at.space == where.space && a.at.offset == where.offset) return &a.hook;
        return nullptr;
    }

  private:
    [[noreturn]] static void wiring_mistake(const char *why, uint32_t descriptor) {
        std::fprintf(stderr, "qorsim: a model attaches to register %08x, %s\n", descriptor, why);
        std::abort();
    }
    struct Attached {
        RegisterLocation at;
        RegisterHook hook;
    };
    std::vector<Attached> hooks_;
};

void add_pci_reload_hook(RegisterHooks &hooks);
void add_extended_id_hooks(RegisterHooks &hooks);
void add_flash_port_hooks(RegisterHooks &hooks);
// The strobe DAC's lines and the pixel clock's counter.
void add_timing_line_hooks(RegisterHooks &hooks);
// The Camera Link simulator's run control.
void add_simulator_hooks(RegisterHooks &hooks);
// The PCI simulator's clock synthesizer load port, which shares its offset with the frame-valid
// counter of the grabbers: under the unit's lock, then once it is let go.
bool drives_pll_loader(const ChannelContext &ctx);
void pll_lines_written(ChannelContext &ctx, uint32_t value);
void pll_lines_done(ChannelContext &ctx);

} // namespace qorsim
