/*
 * Builds the two recording-error kinds, each with a fixed user-facing message. It also converts
 * them to a platform error whose code is the kind's value, chaining any underlying cause.
 */
#include <molk_zuzo/controller/recording_error.h>

namespace molk_zuzo {

RecordingError RecordingError::could_not_saving(std::optional<plat::base::Error> underlying) {
  return RecordingError(Kind::could_not_saving, std::move(underlying));
}

RecordingError RecordingError::not_enough_space() {
  return RecordingError(Kind::not_enough_space, std::nullopt);
}

std::string RecordingError::description() const {
  switch (kind_) {
    case Kind::could_not_saving: return "Có lỗi xảy ra trong quá trình lưu video. Vui lòng thử lại!";
    case Kind::not_enough_space: return "Không đủ dung lượng bộ nhớ để lưu video.";
  }
  // Reached only for a kind outside the enumerators, and gives an empty message.
  return {};
}

plat::base::Error RecordingError::to_error() const {
  // The code lets callers tell the kinds apart; the message is the text that description returns.
  plat::base::Error error("MOLK_ZUZO.RecordingError", static_cast<int>(kind_), description());
  return underlying_ ? error.with_underlying(*underlying_) : error;
}

}  // namespace molk_zuzo
