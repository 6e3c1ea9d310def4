#include <plat/fs/url.h>

#include <filesystem>

namespace plat::fs {

namespace {

void trim_trailing_slashes(std::string& path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
}

bool needs_no_escape(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("-._~/!$&'()*+,;=:@").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

Url Url::file(std::string_view path, bool is_directory) {
  std::string absolute(path);
  if (absolute.empty() || absolute.front() != '/') {
    absolute = (std::filesystem::current_path() / absolute).string();
  }
  if (absolute.size() > 1 && absolute.back() == '/') is_directory = true;
  trim_trailing_slashes(absolute);
  return Url(std::move(absolute), is_directory);
}

Url Url::appending(std::string_view component, bool is_directory) const {
  while (!component.empty() && component.front() == '/') component.remove_prefix(1);
  if (!component.empty() && component.back() == '/') is_directory = true;
  // Avoids a double slash when appending to the root: "/" plus "a" gives "/a".
  std::string joined = path_ == "/" ? path_ : path_ + "/";
  joined += component;
  trim_trailing_slashes(joined);
  return Url(std::move(joined), is_directory);
}

Url Url::appending_extension(std::string_view extension) const {
  if (extension.empty()) return *this;
  return Url(path_ + "." + std::string(extension), is_directory_);
}

Url Url::deleting_last_component() const {
  const auto slash = path_.find_last_of('/');
  // A path like "/a" loses its last part to become the root; the result is always flagged as a
  // directory.
  if (slash == 0 || slash == std::string::npos) return Url("/", true);
  return Url(path_.substr(0, slash), true);
}

Url Url::deleting_extension() const {
  const std::string ext = extension();
  if (ext.empty()) return *this;
  // Cuts the dot as well: "/a/b.tar.gz" becomes "/a/b.tar".
  return Url(path_.substr(0, path_.size() - ext.size() - 1), is_directory_);
}

Url Url::hidden_beside(std::string_view tag) const {
  const std::string ext = extension();
  // For "/d/photo.jpg" with tag "x" this gives "/d/.photo-x.jpg".
  std::string name = "." + deleting_extension().last_component() + "-" + std::string(tag);
  if (!ext.empty()) name += "." + ext;
  return deleting_last_component().appending(name);
}

std::string Url::last_component() const {
  if (path_ == "/") return path_;
  return path_.substr(path_.find_last_of('/') + 1);
}

std::string Url::extension() const {
  const std::string name = last_component();
  const auto dot = name.find_last_of('.');
  // A dot only at the start, as in ".profile", marks a hidden name, not an extension.
  if (dot == std::string::npos || dot == 0) return "";
  return name.substr(dot + 1);
}

std::string Url::absolute_string() const {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string text = "file://";
  for (unsigned char c : path_) {
    if (needs_no_escape(c)) {
      text.push_back(static_cast<char>(c));
    } else {
      text.push_back('%');
      // Each byte not allowed is written as %XX in uppercase hex: a space becomes %20.
      text.push_back(digits[c >> 4]);
      text.push_back(digits[c & 0x0F]);
    }
  }
  if (is_directory_ && path_ != "/") text.push_back('/');
  return text;
}

}  // namespace plat::fs
