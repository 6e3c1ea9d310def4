#pragma once
// Writes encoded streams into an MP4 or QuickTime file with libavformat. Used on one thread at a
// time (a writer's or an export's queue).
//
// Metadata is written with `movflags=+use_metadata_tags`, so arbitrary keys such as
// "common.model" survive; a stream's transform is stored as its display matrix, which the
// container keeps as the track's matrix.

#include <memory>
#include <optional>
#include <string>

#include <plat/av/file_type.h>
#include <plat/base/error.h>
#include <plat/base/status.h>
#include <plat/fs/claimed_file.h>

#include "av/ffmpeg_util.h"
#include "av/output_file.h"

namespace plat::av {

class Muxer {
 public:
  // Prepares a container of the given type for `path`; nothing is opened yet. The file is
  // created at `start`, or, when `claimed` is given (a claim of `path`), is that claim's file.
  // Fails with `cannot_open`.
  static base::Result<std::unique_ptr<Muxer>> make(const std::string& path, FileType type,
                                                   std::shared_ptr<fs::ClaimedFile> claimed);
  ~Muxer();
  Muxer(const Muxer&) = delete;
  Muxer& operator=(const Muxer&) = delete;

  // Whether encoders must put their headers out of band.
  bool wants_global_header() const;
  // A stream for an opened encoder; its index. Fails with `codec_failure`.
  base::Result<int> add_stream(const AVCodecContext& encoder,
                               const std::optional<geo::Transform>& transform);
  // A stream that takes packets copied from another file; its index. Fails with
  // `codec_failure`.
  base::Result<int> add_copy_stream(const AVStream& source);
  void set_metadata(const std::string& key, const std::string& value);

  // Creates the file (or opens the claimed one) and writes the header. Fails as
  // `OutputFile::create` does, with the file's write error, or with `cannot_open` when FFmpeg
  // refuses the header.
  base::Status start(bool fast_start);
  // Writes one packet whose time stamps are in `time_base`; the packet is consumed.
  bool write(AVPacket& packet, int stream, AVRational time_base);
  // Writes the trailer (and moves the index to the front for fast start) and closes the file.
  bool finish();
  // Closes and deletes a started file (a claimed file only while its name still holds it).
  void abandon();

  // After a failed `start`, `write` or `finish`: the file's failure (none when FFmpeg failed
  // otherwise), and what failed, with FFmpeg's reason in its own words when it logged one.
  const std::optional<base::Error>& file_error() const { return file_error_; }
  const std::string& error() const { return error_; }
  AVRational stream_time_base(int stream) const;

 private:
  Muxer() = default;
  base::Result<std::unique_ptr<OutputFile>> open_file() const;
  bool fail(int rc, const std::string& what);
  AVStream* new_stream();
  base::Error stream_error(const std::string& what, int rc) const;

  std::string path_;
  std::shared_ptr<fs::ClaimedFile> claimed_;
  AVFormatContext* context_ = nullptr;
  std::unique_ptr<OutputFile> file_;
  std::optional<base::Error> file_error_;
  std::string error_;
};

}  // namespace plat::av
