#pragma once
// Writes a list of images as one animated GIF file into a directory (the temporary directory at
// first), named after the current time: "yyyy-MM-dd'T'HH:mm:ss.SSSZ-CE.gif" in GMT. A name that
// a file, or another GIF still being written, already has gets a counter:
// "...Z-CE-1.gif", "...Z-CE-2.gif". Images without a bitmap are left out. The delay and loop
// count go into the file's 16-bit fields (see plat/imageio/destination.h for how values outside
// them are brought in).
//
// Threads: `create` and the properties from any thread. The encoding runs on the creator's
// concurrent queue (label: the engine's queue-label prefix followed by ".GIF"), so several
// calls may encode at once; each completion runs on the main queue with the file of its own
// call. No console lines.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <plat/base/status.h>
#include <plat/dispatch/queue.h>
#include <plat/fs/url.h>
#include <plat/gfx/image.h>

namespace molk_zuzo {

class ReservedFileName;

class CaptureEngineGIFCreator : public std::enable_shared_from_this<CaptureEngineGIFCreator> {
 public:
  // (whether the file was written, the file when it was).
  using CompletionHandler = std::function<void(bool success, std::optional<plat::fs::Url> url)>;

  static std::shared_ptr<CaptureEngineGIFCreator> make();
  virtual ~CaptureEngineGIFCreator();
  CaptureEngineGIFCreator(const CaptureEngineGIFCreator&) = delete;
  CaptureEngineGIFCreator& operator=(const CaptureEngineGIFCreator&) = delete;

  // The directory of the GIF files, a path.
  virtual std::string output_directory() const;
  virtual void set_output_directory(std::string directory);
  // The file of the latest `create` call; none before the first.
  virtual std::optional<plat::fs::Url> output_file_path() const;
  // "gif".
  virtual std::string file_extension() const;
  virtual plat::dispatch::QueueRef queue() const;

  // Writes the images, in order, each shown `delay` seconds, repeated `loop_count` times after
  // the first showing (0: endlessly). `completion_handler` (may be empty) gets true and the file,
  // or false and none when no file name can be made, the file cannot be created or written, or
  // no image has a bitmap.
  virtual void create(std::vector<plat::gfx::Image> gif_with_images, float delay, int loop_count,
                      CompletionHandler completion_handler);

  struct Passkey {
   private:
    Passkey() = default;
    friend class CaptureEngineGIFCreator;
  };
  explicit CaptureEngineGIFCreator(Passkey);

 private:
  // A free name for a GIF made now in the output directory; none without a directory.
  std::shared_ptr<ReservedFileName> create_output_file_path();
  static plat::base::Status write(const plat::fs::Url& url,
                                  const std::vector<plat::gfx::Image>& images, float delay,
                                  int loop_count);

  const std::string file_extension_ = "gif";
  const plat::dispatch::QueueRef queue_;
  mutable std::mutex mutex_;
  std::string output_directory_;
  std::optional<plat::fs::Url> output_file_path_;
};

}  // namespace molk_zuzo
