#include "pci_config_space.h"

#include "register_hooks.h"
#include "register_map.h"
#include "sampler_firmware.h"

namespace qorsim {
namespace {

// Vendor id of the virtual board's bus-interface chip; the device id is the board's.
constexpr uint32_t kVendorId = 0xDA50;
// Multimedia controller, other; revision 1.
constexpr uint32_t kClassRevision = 0x04800001;
// Status word: capabilities list, medium DEVSEL timing.
constexpr uint32_t kStatus = 0x02100000;
constexpr uint32_t kCapabilitiesPointer = 0x40;
constexpr uint32_t kInterruptPinA = 0x100;

// The bits a configuration write can change, per word: the command register, cache line size
// and latency timer, the two memory decoders (a 64 KiB register window and a 1 MiB second
// region, so their low bits read as zero) and the interrupt line. Everything else is fixed.
constexpr uint32_t kWritable[kPciConfigWords] = {
    0, 0x0000FFFF, 0, 0x0000FFFF, 0xFFFF0000, 0xFFF00000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x000000FF};

void fixed_words(uint32_t words[kPciConfigWords], uint32_t devid) {
    for (uint32_t i = 0; i < kPciConfigWords; ++i)
        words[i] = 0;
    words[0] = devid << 16 | kVendorId;
    words[1] = kStatus;
    words[2] = kClassRevision;
    words[11] = devid << 16 | kVendorId; // subsystem
    words[13] = kCapabilitiesPointer;
    words[15] = kInterruptPinA;
}

// Offsets 0 to 60 in whole words; a driver passes nothing else to the bus.
bool word_index(uint32_t offset, uint32_t *index) {
    if (offset > 60 || offset % 4 != 0) return false;
    *index = offset / 4;
    return true;
}

int config_read(ChannelContext &ctx, Request &req) {
    qor::abi::RegRequest r;
    uint32_t i;
    if (!req.read(r) || !word_index(r.address, &i)) return qor::abi::kStatusInvalid;
    {
        UnitState::Lock lock(&ctx.state.header.lock);
        r.value = ctx.state.pci_config[i];
    }
    return req.write(r) ? 0 : qor::abi::kStatusInvalid;
}

int config_write(ChannelContext &ctx, Request &req) {
    qor::abi::RegRequest r;
    uint32_t i;
    if (!req.read(r) || !word_index(r.address, &i)) return qor::abi::kStatusInvalid;
    // A board whose header is write-protected takes the write and keeps its words.
    if (ctx.unit.description().pci_config_locked) return 0;
    UnitState::Lock lock(&ctx.state.header.lock);
    uint32_t &word = ctx.state.pci_config[i];
    word = (word & ~kWritable[i]) | (static_cast<uint32_t>(r.value) & kWritable[i]);
    return 0;
}

// Called with the unit's lock held, by the register commands.
void reload_written(ChannelContext &ctx, uint32_t value) {
    if (value != qor::regs::kReloadConfiguration) return;
    power_on_pci_config(ctx.state.pci_config, ctx.unit.description().devid);
    reload_pci_firmware(ctx);
}

} // namespace

void program_pci_config(uint32_t words[kPciConfigWords], uint32_t devid) {
    fixed_words(words, devid);
    words[1] |= 0x0006;    // memory decoding and bus mastering on
    words[3] = 0x00004010; // latency timer 64, cache line 16 words
    words[4] = 0xFEB00000; // register window
    words[5] = 0xFEA00000; // second memory region
    words[15] |= 0x0B;     // interrupt line
}

void power_on_pci_config(uint32_t words[kPciConfigWords], uint32_t devid) {
    fixed_words(words, devid);
}

void add_pci_config_commands(CommandTable &table) {
    table.add(qor::abi::QORG_CONFIG, config_read);
    table.add(qor::abi::QORS_CONFIG, config_write);
}

void add_pci_reload_hook(RegisterHooks &hooks) {
    hooks.add({PCI_RELOAD_REG, reload_written, nullptr});
}

} // namespace qorsim
