#pragma once
// Counts work queued or running on non-main queues, per queue label, for `sim::wait_idle`
// (internal).

#include <string>

namespace plat::dispatch::detail {

void activity_begin(const std::string& label);
void activity_end(const std::string& label);
// Lines "label: n" for each label with work, sorted.
std::string activity_summary();
// The n of the queues labelled `label`; 0 without work.
long activity_count(const std::string& label);

}  // namespace plat::dispatch::detail
