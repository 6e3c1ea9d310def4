/*
 * Claims the hidden partial file beside an export's output. A busy claim becomes an error naming
 * the path and another export; any other failure is returned as it is.
 */
#include "export/partial_output.h"

namespace molk_zuzo {

plat::base::Result<std::shared_ptr<plat::fs::ClaimedFile>> claim_partial_output(
    const plat::fs::Url& output) {
  const std::string partial = output.hidden_beside("partial").path();
  auto claimed = plat::fs::ClaimedFile::claim(partial);
  if (!claimed && claimed.error().code == plat::base::code::busy) {
    return plat::base::Error(plat::base::platform_domain, plat::base::code::busy,
                             partial + " is being written by another export");
  }
  return claimed;
}

}  // namespace molk_zuzo
