/*
 * Starts export_host with the source and output paths. Lines that begin with "export_host: " are
 * the host's own and are returned without that prefix. All other lines are kept as console output.
 */
#include "export_host_process.h"

#include <string_view>

namespace molk_zuzo::testing {
namespace {

constexpr std::string_view own_prefix = "export_host: ";

}  // namespace

ExportHostProcess::ExportHostProcess(const plat::fs::Url& source, const plat::fs::Url& output)
    : child_({EXPORT_HOST_PROGRAM, source.path(), output.path()}) {}

std::optional<std::string> ExportHostProcess::next_line() {
  while (auto line = child_.next_line()) {
    if (line->starts_with(own_prefix)) return line->substr(own_prefix.size());
    console_.push_back(std::move(*line));
  }
  return std::nullopt;
}

}  // namespace molk_zuzo::testing
