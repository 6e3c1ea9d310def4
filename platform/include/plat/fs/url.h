#pragma once
// A file URL: an absolute path plus whether it names a directory. A plain value; safe to copy
// between threads. Nothing here touches the file system except `file()` reading the current
// directory for a relative path.

#include <string>
#include <string_view>

namespace plat::fs {

class Url {
 public:
  // A relative `path` is taken from the current directory; a trailing '/' makes a directory URL.
  static Url file(std::string_view path, bool is_directory = false);

  Url appending(std::string_view component, bool is_directory = false) const;
  // "clip" + "mp4" → "clip.mp4".
  Url appending_extension(std::string_view extension) const;
  Url deleting_last_component() const;
  Url deleting_extension() const;
  // A hidden name beside this file, in the same directory, marked with `tag`:
  // "/d/clip.mp4" with "partial" → "/d/.clip-partial.mp4" ("/d/.clip-partial" without extension).
  Url hidden_beside(std::string_view tag) const;

  // "/" for the root.
  std::string last_component() const;
  // Text after the last dot of the last component; empty when there is none or the name starts
  // with its only dot.
  std::string extension() const;
  // The absolute path, without a trailing '/'.
  const std::string& path() const { return path_; }
  bool is_directory() const { return is_directory_; }
  // "file://" + the percent-encoded path, with a trailing '/' for a directory.
  std::string absolute_string() const;

  bool operator==(const Url&) const = default;

 private:
  Url(std::string path, bool is_directory) : path_(std::move(path)), is_directory_(is_directory) {}

  std::string path_;
  bool is_directory_ = false;
};

}  // namespace plat::fs
