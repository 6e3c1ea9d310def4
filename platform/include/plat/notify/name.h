#pragma once
// The name of a notice. Names are constants declared in the area that posts them, e.g.
// `inline constexpr notify::Name session_did_start_running{"SessionDidStartRunning"};`.
// The empty name, used when registering, matches every notice.

#include <cstddef>
#include <string_view>

namespace plat::notify {

class Name {
 public:
  // Only from string literals, so the text outlives every copy.
  template <size_t N>
  constexpr Name(const char (&text)[N]) : text_(text, N - 1) {}

  constexpr std::string_view text() const { return text_; }
  constexpr bool empty() const { return text_.empty(); }
  constexpr bool operator==(const Name& other) const { return text_ == other.text_; }

 private:
  std::string_view text_;
};

}  // namespace plat::notify
