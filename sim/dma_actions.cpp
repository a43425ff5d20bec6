/*
 * Keeps one register write for the start and one for the end of a transfer, each with its own
 * action code. Setting an action rearms the once-only write; storing a new register request does
 * not.
 */
#include "dma_actions.h"

namespace qorsim {

using namespace qor::abi;

DmaActions::DmaActions(DmaLock &lock, std::function<bool(uint32_t, uint32_t)> write)
    : lock_(lock), write_register_(std::move(write)) {}

int DmaActions::set_start_register(const RegRequest &r) {
    lock_.set(start_.reg, r);
    return 0;
}

int DmaActions::set_end_register(const RegRequest &r) {
    lock_.set(end_.reg, r);
    return 0;
}

void DmaActions::set_start_action(uint32_t action) { set_action(start_, action); }

void DmaActions::set_end_action(uint32_t action) { set_action(end_, action); }

void DmaActions::set_action(Action &a, uint32_t when) {
    Lock lk(lock_.mutex);
    a.when = when;
    a.spent = false;
}

void DmaActions::perform(const Lock &, bool at_start, bool last) {
    Action &a = at_start ? start_ : end_;
    if (!a.reg) return;
    bool due = false;
    switch (a.when) {
    case kActionNever:
        break;
    case kActionOnce:
        due = !a.spent;
        // The first call after set_action is due and marks the action spent; later calls find it
        // spent.
        a.spent = true;
        break;
    case kActionOneLeft:
        due = last;
        break;
    // Any other code, not just kActionAlways, writes every time.
    default:
        due = true;
        break;
    }
    if (due) write_register_(a.reg->address, static_cast<uint32_t>(a.reg->value));
}

} // namespace qorsim
