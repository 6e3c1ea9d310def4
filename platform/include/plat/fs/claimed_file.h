#pragma once
// A file made under a name and held there by its writer until it is settled (moved to its final
// name, or removed): the name's claim, seen by every process. The file is made exclusively (never
// over anything at the name, never through a symbolic link) and is locked (`flock`) before its
// name appears (see below for a file system without hard links), until the last holder lets go
// of it or the process dies. Another process that finds the name locked knows the file is being
// written; a file at the name that nobody holds was left by a claim cut short (its process
// killed), and the next claim of the name removes it.
//
// A claim still unsettled when its process exits (`exit` or a return from `main`) has its file
// removed, if the name still holds that very file, by an exit handler registered at the first
// claim. It runs before or after the dispatch queues' own exit handling (plat/dispatch/queue.h),
// whichever registered later; a writer still writing then writes on into the removed file. A
// process forked from the claimer removes none of its claims, but holds their locks, with the
// descriptors, until it ends or execs.
//
// A file system without hard links (exFAT or FAT, as on a memory card) leaves two small windows.
// The file is made at the name itself and locked at once: in that instant another claim of the
// name may take it for one a claim cut short left and remove it, and this claim then fails as
// busy (the name is the other's). A move that keeps what holds the destination, where the file
// system cannot rename without replacing, finds the name free and then renames: a file that
// appears in between is replaced.
//
// A claim lets go of its file (closes its descriptor, and with it the lock) once settled; a
// writer's handle from `open_write` is the writer's to close.
//
// Thread-safe.

#include <memory>
#include <mutex>
#include <string>

#include <plat/base/error.h>
#include <plat/base/status.h>
#include <plat/fs/file_handle.h>

namespace plat::fs {

class ClaimedFile {
 public:
  // What a move does with something that holds the destination's name.
  enum class AtDestination { keep, replace };

  // Claims `path` with a new, empty file. What a claim cut short left there (a file nobody holds,
  // or a symbolic link, which is not followed) is removed first. Fails with `base::code::busy`
  // when another claim, of this process or another, holds the name; with
  // `base::code::unsupported` when anything else is there (a directory, a FIFO), which is left as
  // it is; otherwise with the system's error, or the open seam of `fs::sim` for `path`.
  static base::Result<std::shared_ptr<ClaimedFile>> claim(const std::string& path);
  // Lets go of the lock of a claim not settled; the file is left as it is (settle it first).
  ~ClaimedFile();
  ClaimedFile(const ClaimedFile&) = delete;
  ClaimedFile& operator=(const ClaimedFile&) = delete;

  const std::string& path() const { return path_; }
  // A handle that writes this very file, whatever its name holds by then; the full-disk seam of
  // `fs::sim` applies to `path()`. A settled claim fails with `base::code::invalid_state`.
  base::Result<FileHandle> open_write() const;
  // Gives the file `destination`'s name and settles the claim. With `keep`, whatever holds that
  // name is never replaced: the move fails with `base::code::already_exists` ("<destination>
  // exists"). A claim whose name no longer holds its file, or that is settled, fails with
  // `base::code::invalid_state`. On failure the claim stays unsettled.
  base::Status move_to(const std::string& destination, AtDestination at_destination);
  // Removes the file, if its name still holds it, and settles the claim.
  void remove();

 private:
  ClaimedFile(int fd, std::string path);
  base::Error settled_error() const;
  // Closes the descriptor: the claim is settled.
  void settle_locked();

  // The claim's file, locked; -1 once settled (guarded by `mutex_`).
  int fd_;
  const std::string path_;
  mutable std::mutex mutex_;
};

}  // namespace plat::fs
