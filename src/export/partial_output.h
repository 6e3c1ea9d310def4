#pragma once
// The hidden partial file of an export's output. An export writes ".<name>-partial.<extension>"
// beside its output (the name the upright export of a recording uses for the same) and gives it
// the output's name only once the movie is whole, so the output name never holds a partial movie.
//
// The partial file is the export's claim on its output name, across processes
// (plat/fs/claimed_file.h): made exclusively and locked for as long as the export holds it. A
// locked partial file is another export's, of this process or another; an unlocked one was left by
// an export cut short (its process killed) and is removed by the next export to that output; only
// a file or a link is removed so. An export still unsettled when its process exits has its partial
// file removed then.

#include <memory>

#include <plat/base/error.h>
#include <plat/fs/claimed_file.h>
#include <plat/fs/url.h>

namespace molk_zuzo {

// Claims the partial file of `output`. Fails with the reason for the export's set-up:
// "<partial> is being written by another export", or why the name cannot be claimed (a directory
// there, which is left as it is).
plat::base::Result<std::shared_ptr<plat::fs::ClaimedFile>> claim_partial_output(
    const plat::fs::Url& output);

}  // namespace molk_zuzo
