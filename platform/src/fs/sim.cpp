/*
 * Keeps the file area's test controls in one process-wide State guarded by a mutex. The setters
 * record values or append path globs; the sim::state readers and the queries here copy values out,
 * or match a path against the recorded globs with fnmatch, each under the same lock. reset returns
 * every control to its default.
 */
#include <plat/fs/sim.h>

#include <cstdio>
#include <filesystem>
#include <fnmatch.h>
#include <mutex>
#include <stdlib.h>
#include <system_error>
#include <vector>

#include "fs/sim_state.h"

namespace plat::fs::sim {

namespace {

struct WriteLimit {
  std::string glob;
  uint64_t bytes;
};

struct OpenFailure {
  std::string glob;
  Access access;
};

struct State {
  std::mutex mutex;
  std::optional<std::string> sandbox;
  std::optional<std::string> main_bundle;
  std::optional<std::string> library_bundle;
  std::optional<uint64_t> free_bytes;
  bool free_space_query_fails = false;
  bool documents_search_empty = false;
  bool disk_flushes_skipped = false;
  std::vector<std::string> remove_failures;
  std::vector<std::string> link_refusals;
  std::vector<OpenFailure> open_failures;
  std::vector<WriteLimit> write_limits;
};

State& state() {
  // Allocated once and never destroyed, so calls made during static destruction still find the
  // state and its mutex.
  static State& s = *new State;
  return s;
}

bool matches(const std::string& glob, const std::string& path) {
  // Flags 0: a '*' also matches '/', and a leading dot needs no explicit match.
  return fnmatch(glob.c_str(), path.c_str(), 0) == 0;
}

bool matches_any(const std::vector<std::string>& globs, const std::string& path) {
  for (const auto& glob : globs) {
    if (matches(glob, path)) return true;
  }
  return false;
}

template <typename F>
auto locked(F&& f) {
  std::lock_guard lock(state().mutex);
  return f(state());
}

}  // namespace

void set_sandbox(std::string root) {
  locked([&](State& s) { s.sandbox = std::move(root); });
}
void set_free_bytes(std::optional<uint64_t> bytes) {
  locked([&](State& s) { s.free_bytes = bytes; });
}
void fail_free_space_query(bool fail) {
  locked([&](State& s) { s.free_space_query_fails = fail; });
}
void skip_disk_flushes(bool skip) {
  locked([&](State& s) { s.disk_flushes_skipped = skip; });
}
void set_documents_search_empty(bool empty) {
  locked([&](State& s) { s.documents_search_empty = empty; });
}
// Globs accumulate; a path is affected when any one recorded glob matches it, and only reset
// removes them.
void fail_remove(std::string path_glob) {
  locked([&](State& s) { s.remove_failures.push_back(std::move(path_glob)); });
}
void refuse_links(std::string path_glob) {
  locked([&](State& s) { s.link_refusals.push_back(std::move(path_glob)); });
}
void fail_open(std::string path_glob, Access access) {
  // A failure applies only to opens of the same access, so a read failure leaves writes to the
  // same path working.
  locked([&](State& s) { s.open_failures.push_back({std::move(path_glob), access}); });
}
void fail_writes_after(std::string path_glob, uint64_t bytes) {
  locked([&](State& s) { s.write_limits.push_back({std::move(path_glob), bytes}); });
}
void set_main_bundle(std::string directory) {
  locked([&](State& s) { s.main_bundle = std::move(directory); });
}
void set_library_bundle(std::string directory) {
  locked([&](State& s) { s.library_bundle = std::move(directory); });
}

void reset() {
  locked([](State& s) {
    s.sandbox.reset();
    s.main_bundle.reset();
    s.library_bundle.reset();
    s.free_bytes.reset();
    s.free_space_query_fails = false;
    s.documents_search_empty = false;
    s.disk_flushes_skipped = false;
    s.remove_failures.clear();
    s.link_refusals.clear();
    s.open_failures.clear();
    s.write_limits.clear();
  });
}

bool open_fails(const std::string& path, Access access) {
  return locked([&](State& s) {
    for (const auto& f : s.open_failures) {
      if (f.access == access && matches(f.glob, path)) return true;
    }
    return false;
  });
}

std::optional<uint64_t> write_limit(const std::string& path) {
  return locked([&](State& s) -> std::optional<uint64_t> {
    std::optional<uint64_t> limit;
    for (const auto& w : s.write_limits) {
      // With several matching limits the smallest wins: limits of 100 and 40 bytes for one path
      // give 40.
      if (matches(w.glob, path) && (!limit || w.bytes < *limit)) limit = w.bytes;
    }
    // No match gives no limit, not zero.
    return limit;
  });
}

base::Error disk_full_error(const std::string& path) {
  return base::Error(base::platform_domain, base::code::no_space_left,
                     "could not write " + path + ": no space left on device");
}

// Reports a refused open as io_failure with the access in the message, e.g. "could not open /x for
// writing: permission denied".
base::Error refused_open_error(const std::string& path, Access access) {
  return base::Error(base::platform_domain, base::code::io_failure,
                     std::string("could not open ") + path +
                         (access == Access::read ? " for reading" : " for writing") +
                         ": permission denied");
}

ScratchDirectory::ScratchDirectory() {
  // mkdtemp replaces the six X's with a unique suffix in place and creates the directory with
  // owner-only access.
  std::string pattern = (std::filesystem::temp_directory_path() / "molk-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("could not make a scratch directory");
    // Failure prints the system's reason and aborts the process.
    std::abort();
  }
  path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  // Removes the directory and everything under it, ignoring any error.
  std::filesystem::remove_all(path_, ignored);
}

namespace state {

std::optional<std::string> sandbox() {
  // Each reader returns a copy taken under the lock, so it stays valid after other threads change
  // the control.
  return locked([](State& s) { return s.sandbox; });
}
std::optional<std::string> main_bundle() {
  return locked([](State& s) { return s.main_bundle; });
}
std::optional<std::string> library_bundle() {
  return locked([](State& s) { return s.library_bundle; });
}
std::optional<uint64_t> free_bytes() {
  return locked([](State& s) { return s.free_bytes; });
}
bool disk_flushes_skipped() {
  return locked([](State& s) { return s.disk_flushes_skipped; });
}
bool free_space_query_fails() {
  return locked([](State& s) { return s.free_space_query_fails; });
}
bool documents_search_empty() {
  return locked([](State& s) { return s.documents_search_empty; });
}
bool remove_fails(const std::string& path) {
  return locked([&](State& s) { return matches_any(s.remove_failures, path); });
}
bool links_refused(const std::string& path) {
  return locked([&](State& s) { return matches_any(s.link_refusals, path); });
}

}  // namespace state
}  // namespace plat::fs::sim
