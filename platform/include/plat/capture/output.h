#pragma once
// The outputs of a capture session: the base class, with the connections the session forms for
// it. One output of each kind per session; an output already in a session cannot be added again.
// Thread-safe; held by `std::shared_ptr`.

#include <memory>
#include <mutex>
#include <vector>

#include <plat/capture/connection.h>

namespace plat::capture {

enum class OutputKind { video_data, audio_data, photo, metadata, movie_file };

class Output : public std::enable_shared_from_this<Output> {
 public:
  virtual ~Output() = default;
  virtual OutputKind kind() const = 0;
  // Whether an input port of this media can feed the output.
  virtual bool accepts(media::MediaType media) const = 0;

  std::vector<std::shared_ptr<Connection>> connections() const;
  // The first connection with an input port of that media; none otherwise.
  std::shared_ptr<Connection> connection(media::MediaType media) const;

  // For the session: the connections it formed for this output.
  void set_connections(std::vector<std::shared_ptr<Connection>> connections);

 private:
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<Connection>> connections_;
};

using OutputPtr = std::shared_ptr<Output>;

// An output that stores a movie file; the layer keeps it as an empty shell.
class MovieFileOutput final : public Output {
 public:
  static std::shared_ptr<MovieFileOutput> make() { return std::make_shared<MovieFileOutput>(); }
  OutputKind kind() const override { return OutputKind::movie_file; }
  bool accepts(media::MediaType) const override { return true; }
};

}  // namespace plat::capture
