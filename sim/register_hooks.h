// Registers that are more than storage: a write that makes the board do something, or a read
// that shows a line the hardware drives. The model that owns such a register attaches to it;
// the register commands call the model, under the unit's lock, for every access that starts
// at that register, whichever command makes it.
#pragma once

#include <cstdint>
#include <vector>

#include "register_file.h"
#include "request.h"

namespace qorsim {

struct RegisterHook {
    Space space;
    uint32_t offset;
    // After the value is stored; null when writes are plain storage.
    void (*on_write)(ChannelContext &ctx, uint32_t value);
    // What a read sees, given what is stored; null when reads are plain storage.
    uint32_t (*on_read)(ChannelContext &ctx, uint32_t stored);
};

class RegisterHooks {
  public:
    void add(const RegisterHook &hook) { hooks_.push_back(hook); }
    const RegisterHook *find(const RegisterLocation &where) const {
        for (const RegisterHook &h : hooks_)
            if (h.space == where.space && h.offset == where.offset) return &h;
        return nullptr;
    }

  private:
    std::vector<RegisterHook> hooks_;
};

void add_pci_reload_hook(RegisterHooks &hooks);
void add_extended_id_hooks(RegisterHooks &hooks);

} // namespace qorsim
