/*
 * Delivers notifications to handlers registered by name and sender, with each registration's
 * lifetime tied to the returned Token. The center's entry and the token share an atomic active
 * flag; resetting the token clears the flag and erases the entry. post copies the matching entries
 * under the mutex, then calls the handlers after releasing it, checking the flag just before each
 * call.
 */
#include <plat/notify/center.h>

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace plat::notify {

struct Center::State {
  struct Entry {
    Name name;
    const void* sender;
    std::shared_ptr<std::atomic<bool>> active;
    std::shared_ptr<const std::function<void(const Notification&)>> handler;
  };
  std::mutex mutex;
  std::vector<Entry> entries;
};

struct Token::Registration {
  // Held weakly, so tokens that outlive the center do not keep its state alive; reset then only
  // clears the flag.
  std::weak_ptr<Center::State> center;
  std::shared_ptr<std::atomic<bool>> active;
};

Token::Token(std::shared_ptr<Registration> registration) : registration_(std::move(registration)) {}
Token::Token(Token&& other) noexcept : registration_(std::move(other.registration_)) {}

Token& Token::operator=(Token&& other) noexcept {
  if (this != &other) {
    // Drops this token's own registration before taking over the other's.
    reset();
    registration_ = std::move(other.registration_);
  }
  return *this;
}

Token::~Token() { reset(); }

void Token::reset() {
  auto registration = std::exchange(registration_, nullptr);
  if (!registration) return;
  // Cleared first, so a post that has already copied the entry skips the handler.
  registration->active->store(false);
  if (auto center = registration->center.lock()) {
    std::lock_guard lock(center->mutex);
    std::erase_if(center->entries,
                  [&](const Center::State::Entry& e) { return e.active == registration->active; });
  }
}

Center& Center::shared() {
  // Allocated and never deleted, so the shared center stays usable during static destruction.
  static Center& center = *new Center;
  return center;
}

Center::Center() : state_(std::make_shared<State>()) {}
Center::~Center() = default;

Token Center::add(Name name, const void* sender, std::function<void(const Notification&)> handler) {
  auto active = std::make_shared<std::atomic<bool>>(true);
  {
    std::lock_guard lock(state_->mutex);
    state_->entries.push_back(
        {name, sender, active,
         std::make_shared<const std::function<void(const Notification&)>>(std::move(handler))});
  }
  return Token(std::make_shared<Token::Registration>(Token::Registration{state_, active}));
}

void Center::post(Name name, const void* sender, base::Dict user_info) {
  std::vector<State::Entry> matching;
  {
    std::lock_guard lock(state_->mutex);
    for (const auto& e : state_->entries) {
      // An empty registered name matches every name, and a null registered sender matches every
      // sender.
      if ((e.name.empty() || e.name == name) && (!e.sender || e.sender == sender)) {
        matching.push_back(e);
      }
    }
  }
  const Notification notification{name, sender, std::move(user_info)};
  // Calling outside the lock lets handlers add or reset registrations without deadlocking.
  for (const auto& e : matching) {
    if (e.active->load()) (*e.handler)(notification);
  }
}

}  // namespace plat::notify
