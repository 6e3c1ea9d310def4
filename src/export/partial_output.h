#pragma once
// The hidden partial file of an export's output. An export writes ".<name>-partial.<extension>"
// beside its output (the name the upright export of a recording uses for the same) and gives it
// the output's name only once the movie is whole, so the output name never holds a partial movie.
//
// A held name is a partial file that an export of this process is writing. A partial file under
// a name nobody holds is left from an export cut short (its process ended or was killed): the
// next export to that output removes it. The names still held when the process exits (`exit` or
// a return from `main`) are removed by an exit handler, registered at the first hold: it runs
// before or after the queues' own exit handling (plat/dispatch/queue.h), whichever registered
// later, and a writer still writing then writes on into the removed file, whose rename fails. Only
// a process killed, or one whose exit the queues cut short after their deadline, leaves a partial
// file for the next export.
//
// Thread-safe: holds may be made and released on any thread; one hold is used by one thread at a
// time.

#include <memory>

#include <plat/base/error.h>
#include <plat/base/status.h>
#include <plat/fs/url.h>

namespace molk_zuzo {

class PartialOutput {
 public:
  // Holds the partial name of `output`, removing a stale file there first (a link there is
  // removed, not followed). Fails when an export of this process holds the name already, or when
  // the stale file cannot be removed.
  static plat::base::Result<std::unique_ptr<PartialOutput>> hold(const plat::fs::Url& output);
  // Releases the name; the file itself is left as it is (commit or discard it first).
  ~PartialOutput();
  PartialOutput(const PartialOutput&) = delete;
  PartialOutput& operator=(const PartialOutput&) = delete;

  const plat::fs::Url& url() const { return partial_; }
  // Gives the partial file the output's name.
  plat::base::Status commit() const;
  // Removes the partial file, if there is one.
  void discard() const;

 private:
  PartialOutput(plat::fs::Url output, plat::fs::Url partial);

  const plat::fs::Url output_;
  const plat::fs::Url partial_;
};

}  // namespace molk_zuzo
