#pragma once
// The file area's test-control state, read by the area's own sources.

#include <cstdint>
#include <optional>
#include <string>

namespace plat::fs::sim::state {

std::optional<std::string> sandbox();
std::optional<std::string> main_bundle();
std::optional<std::string> library_bundle();
std::optional<uint64_t> free_bytes();
bool free_space_query_fails();
bool documents_search_empty();
bool remove_fails(const std::string& path);
bool links_refused(const std::string& path);
bool disk_flushes_skipped();

}  // namespace plat::fs::sim::state
