#include "av/ffmpeg_util.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <utility>

#include <plat/av/error.h>
#include <plat/log/log.h>

extern "C" {
#include <libavutil/log.h>
}

namespace plat::av::ff {

namespace {

// The last error line FFmpeg logged on this thread, and the object it logged it for.
struct LoggedError {
  const void* context = nullptr;
  std::string line;
};

LoggedError& last_logged_error() {
  thread_local LoggedError logged;
  return logged;
}

std::string_view without_line_end(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// Text formatted from FFmpeg's format and arguments, without the line end.
std::string formatted(const char* format, va_list arguments) {
  char line[1024];
  std::vsnprintf(line, sizeof line, format, arguments);
  return std::string(without_line_end(line));
}

// FFmpeg's messages join the platform's system log, one line each, so that a host that keeps the
// console apart (plat::log::write_to_file) keeps them apart too. An error's message is also kept,
// without the "[name @ address]" prefix of its line, for the error that reports the failure.
void log_to_system(void* context, int level, const char* format, va_list arguments) {
  if (level > av_log_get_level()) return;
  if (level <= AV_LOG_ERROR) {
    va_list message_arguments;
    va_copy(message_arguments, arguments);
    std::string message = formatted(format, message_arguments);
    va_end(message_arguments);
    if (!message.empty()) last_logged_error() = {context, std::move(message)};
  }
  char line[1024];
  int print_prefix = 1;
  av_log_format_line2(context, level, format, arguments, line, sizeof line, &print_prefix);
  const std::string_view text = without_line_end(line);
  if (!text.empty()) log::system("%.*s", static_cast<int>(text.size()), text.data());
}

}  // namespace

void quiet_logs() {
  static std::once_flag once;
  std::call_once(once, [] {
    av_log_set_level(AV_LOG_ERROR);
    av_log_set_callback(log_to_system);
  });
}

FramePtr make_frame() { return FramePtr(av_frame_alloc()); }
PacketPtr make_packet() { return PacketPtr(av_packet_alloc()); }

std::string error_text(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

std::string failure_text(const void* context, int code) {
  LoggedError& logged = last_logged_error();
  std::string text = logged.context == context && context ? std::exchange(logged.line, {}) : "";
  if (code >= 0) return text;
  return text.empty() ? error_text(code) : text + " (" + error_text(code) + ")";
}

void forget_logged_error() { last_logged_error() = {}; }

int64_t to_ticks(const media::Time& t, AVRational time_base) {
  return av_rescale_q_rnd(t.value, AVRational{1, t.timescale}, time_base,
                          static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
}

media::Time from_ticks(int64_t ticks, AVRational time_base) {
  if (ticks == AV_NOPTS_VALUE || time_base.num <= 0 || time_base.den <= 0) {
    return media::Time::invalid();
  }
  if (time_base.num == 1) return media::Time::make(ticks, time_base.den);
  return media::Time::make(ticks * time_base.num, time_base.den);
}

std::array<int32_t, 9> display_matrix(const geo::Transform& t) {
  const auto fixed16 = [](double v) { return static_cast<int32_t>(std::lround(v * 65536.0)); };
  return {fixed16(t.a), fixed16(t.b), 0, fixed16(t.c), fixed16(t.d), 0, fixed16(t.tx),
          fixed16(t.ty), 1 << 30};
}

geo::Transform transform_of(const int32_t m[9]) {
  const auto real16 = [](int32_t v) { return v / 65536.0; };
  return {real16(m[0]), real16(m[1]), real16(m[3]), real16(m[4]), real16(m[6]), real16(m[7])};
}

base::Result<InputPtr> open_input(const std::string& path) {
  quiet_logs();
  AVFormatContext* raw = nullptr;
  int rc = avformat_open_input(&raw, path.c_str(), nullptr, nullptr);
  if (rc < 0) return make_error(ErrorCode::cannot_open, error_text(rc));
  InputPtr input(raw);
  rc = avformat_find_stream_info(input.get(), nullptr);
  if (rc < 0) return make_error(ErrorCode::cannot_open, error_text(rc));
  return input;
}

}  // namespace plat::av::ff
