#pragma once
// Reporting of dispatch misuse (internal).

#include <string>

namespace plat::dispatch::detail {

// Aborts with `message` on standard error when misuse aborts (the default); otherwise writes it
// to the system log and returns, and the caller goes ahead.
void report_misuse(const std::string& message);

}  // namespace plat::dispatch::detail
