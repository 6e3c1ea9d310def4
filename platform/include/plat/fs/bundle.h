#pragma once
// A bundle: a directory of resources with an information dictionary and strings tables.
// Thread-safe; every lookup reads the files afresh, so a changed bundle is seen at once.
//
// Layout:
//   <bundle>/Info.tsv               information dictionary, one "key<TAB>value" line per entry
//   <bundle>/<table>.strings.tsv    strings table, same form; the default table is "Localizable"
//   <bundle>/<name>.<ext>           resources (files, or directories such as nested bundles)
// Both tables are UTF-8; in keys and values "\t", "\n" and "\\" stand for a tab, a line break and
// a backslash. Blank lines and lines starting with '#' are skipped. Info values are text.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <plat/base/value.h>
#include <plat/fs/url.h>

namespace plat::fs {

class Bundle {
 public:
  // The host's bundle: the directory set by `fs::sim::set_main_bundle`, else by
  // `set_main_directory`, else the running program's directory.
  static std::shared_ptr<Bundle> main();
  // The library's resources: the directory set by `fs::sim::set_library_bundle`, else by
  // `set_library_directory`, else the resources installed beside the library
  // (library_data.h).
  static std::shared_ptr<Bundle> library();
  // For hosts and the library: where the two bundles live.
  static void set_main_directory(std::string directory);
  static void set_library_directory(std::string directory);
  // The bundle at a directory URL; null when no directory is there.
  static std::shared_ptr<Bundle> open(const Url& url);

  explicit Bundle(std::string directory);
  Bundle(const Bundle&) = delete;
  Bundle& operator=(const Bundle&) = delete;

  const std::string& path() const { return path_; }
  Url url() const { return Url::file(path_, true); }

  // The information dictionary's entry; none when missing.
  std::optional<base::Value> info(std::string_view key) const;
  // <bundle>/<name>.<ext> (<bundle>/<name> for an empty extension) when it exists.
  std::optional<Url> resource_url(std::string_view name, std::string_view extension) const;
  std::optional<std::string> resource_path(std::string_view name, std::string_view extension) const;
  // The table's text for `key`; when missing, `value` unless it is empty, else `key` itself.
  // An empty `table` means "Localizable".
  std::string localized_string(std::string_view key, std::string_view value = "",
                               std::string_view table = "") const;

 private:
  std::string path_;
};

}  // namespace plat::fs
