#pragma once
// The process's sandbox: the root under which the user's Documents, Caches and temporary
// directories live. Documents = <root>/Documents, Caches = <root>/Library/Caches, temporary =
// <root>/tmp. Each directory is created when it is first asked for. Thread-safe.
//
// The root is, in order: the one set by `fs::sim::set_sandbox`, the one a host set with
// `Sandbox::set_root`, else $XDG_DATA_HOME/<program name> (~/.local/share/<program name>).
//
// A sandbox has one owner at a time: the first use of a root takes an advisory lock on its
// ".sandbox-lock", held for the rest of the process. A process that finds the lock held by
// another gets a sandbox of its own inside the root, "<root>/instance-<n>" (the first free
// n from 2), and `root()` gives that folder: two processes of one user (two runs of one host
// on one output folder) never read or replace each other's files. Once that process has ended,
// the next claim of the root removes its instance folder when nothing is left there but the
// lock, the console file (`console_file_name`) and the sandbox's own folders, empty; anything
// else keeps the folder as it is.

#include <string>
#include <vector>

#include <plat/fs/url.h>

namespace plat::fs {

enum class Directory { documents, caches };

class Sandbox {
 public:
  // The file in the sandbox where a host keeps the library's console lines
  // (`log::write_to_file`).
  static constexpr const char* console_file_name = "console.log";

  static std::string root();
  // For hosts: where the sandbox lives.
  static void set_root(std::string root);
};

// The user's directory of that kind, as a directory URL.
Url directory_url(Directory directory);
// The platform's search result for that kind: one path, or none when the Documents search is
// made empty by `fs::sim::set_documents_search_empty`.
std::vector<std::string> search_paths(Directory directory);
// The temporary directory's path, ending in '/'.
std::string temporary_directory();

}  // namespace plat::fs
