#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "qorsim.h"

namespace qorsim {

// A list of faults, each counting the commands it matches.
class FaultPlan {
  public:
    void add(const Fault &fault);
    void clear();
    // The status to fail this command with, if a fault fires for it.
    std::optional<int> check(const std::string &board, int channel, uint32_t code);

  private:
    struct Entry {
        Fault fault;
        uint32_t seen = 0;
        bool spent = false;
    };
    std::mutex mutex_;
    std::vector<Entry> entries_;
};

// The faults tests inject through inject_fault().
FaultPlan &injected_faults();

} // namespace qorsim
