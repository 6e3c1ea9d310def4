/*
 * Wraps link(2) and renameat2(2) so that a test-control refusal of the destination fails them
 * before the system is asked, and names the errors of file systems without hard links.
 */
#include "fs/hard_links.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>

#include "fs/sim_state.h"

namespace plat::fs::detail {

int make_hard_link(const char* existing, const char* new_name) {
  if (sim::state::links_refused(new_name)) {
    // EPERM is one of the errors links_unsupported accepts, so callers treat the refusal as a file
    // system without links.
    errno = EPERM;
    return -1;
  }
  return ::link(existing, new_name);
}

int rename_no_replace(const char* from, const char* to) {
  if (sim::state::links_refused(to)) {
    errno = EINVAL;
    return -1;
  }
  return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

bool links_unsupported(int error) {
  // ENOTSUP is EOPNOTSUPP on Linux; both are listed for the systems where they differ.
  static constexpr int refusals[] = {EPERM, EOPNOTSUPP, ENOTSUP};
  return std::find(std::begin(refusals), std::end(refusals), error) != std::end(refusals);
}

}  // namespace plat::fs::detail
