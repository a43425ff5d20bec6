/*
 * Decides whether a command fails by trying the entries in the order they were added, under the
 * plan's mutex; the first that fires supplies the status.
 */
#include "faults.h"

#include "channel_runtime.h"

namespace qorsim {

void FaultPlan::add(const Fault &fault) {
    std::lock_guard lock(mutex_);
    entries_.push_back({fault});
}

void FaultPlan::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

std::optional<int> FaultPlan::check(const std::string &board, int channel, uint32_t code) {
    std::lock_guard lock(mutex_);
    for (Entry &e : entries_) {
        const Fault &f = e.fault;
        if (e.spent || f.code != code) continue;
        // An empty board name or a negative channel matches any.
        if (!f.board.empty() && f.board != board) continue;
        if (f.channel >= 0 && f.channel != channel) continue;
        // A fault that fires ends the search, so entries after it do not count that command.
        ++e.seen;
        switch (f.mode) {
        case FaultMode::Always:
            return f.status;
        case FaultMode::Once:
            e.spent = true;
            return f.status;
        case FaultMode::Nth:
            // With nth 3, two matching commands go on to later entries and the third fails.
            if (e.seen == f.nth) {
                e.spent = true;
                return f.status;
            }
            break;
        }
    }
    return std::nullopt;
}

FaultPlan &injected_faults() {
    static FaultPlan plan;
    return plan;
}

void inject_fault(const Fault &fault) { injected_faults().add(fault); }

void clear_faults() {
    injected_faults().clear();
    clear_source_pacing();
}

} // namespace qorsim
