#pragma once
// The notification centre. Thread-safe. `post` calls the matching handlers synchronously on the
// posting thread, in registration order; it copies the list under a mutex and calls outside it,
// so a handler may post, register, or end its own registration. A registration's sender filter
// of null matches every sender; otherwise only notices posted with that sender pointer.

#include <functional>
#include <memory>

#include <plat/base/value.h>
#include <plat/notify/name.h>

namespace plat::notify {

struct Notification {
  Name name;
  const void* sender = nullptr;
  base::Dict user_info;
};

// One registration. Move-only; ends on destruction. `reset` may be called from any thread and
// waits for no one: after it returns no new call of the handler starts, while a call already
// running on another thread may finish.
class Token {
 public:
  Token() = default;
  Token(Token&& other) noexcept;
  Token& operator=(Token&& other) noexcept;
  Token(const Token&) = delete;
  Token& operator=(const Token&) = delete;
  ~Token();

  void reset();
  bool is_active() const { return static_cast<bool>(registration_); }

 private:
  friend class Center;
  struct Registration;
  explicit Token(std::shared_ptr<Registration> registration);

  std::shared_ptr<Registration> registration_;
};

class Center {
 public:
  // The process-wide default centre.
  static Center& shared();

  Center();
  ~Center();
  Center(const Center&) = delete;
  Center& operator=(const Center&) = delete;

  [[nodiscard]] Token add(Name name, const void* sender,
                          std::function<void(const Notification&)> handler);
  void post(Name name, const void* sender = nullptr, base::Dict user_info = {});

 private:
  friend class Token;
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace plat::notify
