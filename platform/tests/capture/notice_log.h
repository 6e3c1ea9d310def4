/*
 * Subscribes to the five session notices for one sender and keeps each returned token for the
 * log's lifetime. Each callback takes the mutex and appends the notice's name. A code and a
 * description are appended only when the notice carries session_error, so those two lists line up
 * with each other but not with names(). The string constants at the end let tests compare names()
 * against lists such as {runtime_error, stopped}.
 */
#pragma once
// Records the capture notices posted for one sender, in order, with their runtime errors.

#include <mutex>
#include <string>
#include <vector>

#include <plat/capture/notices.h>
#include <plat/notify/center.h>

namespace plat::capture {

class NoticeLog {
 public:
  explicit NoticeLog(const void* sender) {
    for (const notify::Name name :
         {session_did_start_running, session_did_stop_running, session_runtime_error,
          session_was_interrupted, session_interruption_ended}) {
      tokens_.push_back(notify::Center::shared().add(name, sender, [this](const notify::Notification& n) {
        std::lock_guard lock(mutex_);
        names_.emplace_back(n.name.text());
        if (auto it = n.user_info.find(key::session_error); it != n.user_info.end()) {
          codes_.push_back(it->second.as_error()->code);
          descriptions_.push_back(it->second.as_error()->description);
        }
      }));
    }
  }
  // Returns a copy taken under the lock, so tests can read it while notices are still arriving on
  // other threads.
  std::vector<std::string> names() const {
    std::lock_guard lock(mutex_);
    return names_;
  }
  std::vector<int> error_codes() const {
    std::lock_guard lock(mutex_);
    return codes_;
  }
  std::vector<std::string> error_descriptions() const {
    std::lock_guard lock(mutex_);
    return descriptions_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> names_;
  std::vector<int> codes_;
  std::vector<std::string> descriptions_;
  std::vector<notify::Token> tokens_;
};

inline const std::string started{session_did_start_running.text()};
inline const std::string stopped{session_did_stop_running.text()};
inline const std::string runtime_error{session_runtime_error.text()};
inline const std::string interrupted{session_was_interrupted.text()};
inline const std::string interruption_ended{session_interruption_ended.text()};

}  // namespace plat::capture
