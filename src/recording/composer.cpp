#include "recording/composer.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <numbers>
#include <set>
#include <tuple>
#include <utility>

#include <plat/av/asset.h>
#include <plat/av/error.h>
#include <plat/av/export_session.h>
#include <plat/av/video_composition.h>
#include <plat/base/uuid.h>
#include <plat/dispatch/queue.h>
#include <plat/fs/claimed_file.h>
#include <plat/fs/directories.h>
#include <plat/fs/file_identity.h>
#include <plat/fs/files.h>
#include <plat/log/log.h>

namespace molk_zuzo {

namespace {

using plat::fs::Url;

// One requested export. Without a session the request fails with `failure` when its turn comes.
struct Job {
  Url video_url;
  Url output_url;
  // Where the export writes until the output is whole, claimed when the export's turn comes;
  // renamed to `output_url` then.
  std::shared_ptr<plat::fs::ClaimedFile> partial = nullptr;
  Composer::Progress progress;
  Composer::Completion completion;
  std::shared_ptr<plat::av::ExportSession> session = nullptr;
  std::optional<plat::base::Error> failure = std::nullopt;
  // The clip file as the export found it: a second name that keeps it, and its identity.
  std::optional<Url> source_link = std::nullopt;
  std::optional<plat::fs::FileIdentity> source_identity = std::nullopt;
};

// Keeps the progress ticks of one export (main thread) apart from its end (the export's thread)
// without either side waiting for the other: a tick delivers only while the export has not ended,
// and an end that finds a tick delivering leaves its remaining work (`finish`) to that tick, which
// hands it to a global queue once the progress callback has returned.
class ProgressFeed {
 public:
  // On the main thread. False once the export has ended.
  bool begin_delivery() {
    unsigned expected = 0;
    return state_.compare_exchange_strong(expected, kDelivering);
  }
  // On the main thread, after a delivery that `begin_delivery` allowed.
  void end_delivery() {
    if (state_.fetch_and(~kDelivering) & kEnded) {
      plat::dispatch::Queue::global(plat::dispatch::QoS::default_qos)->async(std::move(finish_));
    }
  }
  // On the export's thread: no tick delivers after this; `finish` runs now, or right after the
  // delivery in progress.
  void end(std::function<void()> finish) {
    finish_ = std::move(finish);
    if (!(state_.fetch_or(kEnded) & kDelivering)) std::exchange(finish_, nullptr)();
  }

 private:
  static constexpr unsigned kDelivering = 1;
  static constexpr unsigned kEnded = 2;
  std::atomic<unsigned> state_{0};
  std::function<void()> finish_;
};

// The requests in order; one export runs at a time.
struct Pipeline {
  std::mutex mutex;
  std::deque<std::shared_ptr<Job>> waiting;
  bool running = false;
  std::shared_ptr<plat::dispatch::Timer> timer;
};

Pipeline& pipeline() {
  static Pipeline& instance = *new Pipeline;
  return instance;
}

void start(const std::shared_ptr<Job>& job);

// Starts the next request, if any, on the calling thread.
void next_job() {
  std::shared_ptr<Job> next;
  {
    Pipeline& line = pipeline();
    std::lock_guard lock(line.mutex);
    if (line.waiting.empty()) {
      line.running = false;
      return;
    }
    next = std::move(line.waiting.front());
    line.waiting.pop_front();
  }
  start(next);
}

void enqueue(std::shared_ptr<Job> job) {
  {
    Pipeline& line = pipeline();
    std::lock_guard lock(line.mutex);
    if (line.running) {
      line.waiting.push_back(std::move(job));
      return;
    }
    line.running = true;
  }
  start(job);
}

void remove_quietly(const std::optional<Url>& url) {
  if (url) std::ignore = plat::fs::remove(url->path());
}

// Removes a raw clip file that exists, with the console line of either outcome.
void remove_raw_file(const Url& url) {
  if (!plat::fs::exists(url.path())) return;
  if (const auto removed = plat::fs::remove(url.path()); !removed) {
    plat::log::print(removed.error().description);
    return;
  }
  plat::log::print("file " + url.deleting_extension().last_component() + " removed");
}

// Lets go of the clip's second name: the job will not export.
void release_source(Job& job) {
  remove_quietly(job.source_link);
  job.source_link.reset();
}

void remove_exported_source(const Job& job) {
  if (job.source_identity && plat::fs::file_identity(job.video_url.path()) == job.source_identity) {
    remove_raw_file(job.video_url);
  }
}

// Reports the end of an export and starts the next request.
void finish_export(const Job& job) {
  std::optional<plat::base::Error> error;
  if (job.session->status() != plat::av::ExportStatus::completed) {
    error = job.session->error();
  } else if (auto renamed = job.partial->move_to(job.output_url.path(),
                                                  plat::fs::ClaimedFile::AtDestination::replace);
             !renamed) {
    error = renamed.error();
  }
  if (!error) {
    job.completion(job.output_url, std::nullopt);
    remove_exported_source(job);
  } else {
    job.partial->remove();
    plat::log::print(plat::base::describe(error));
    job.completion(std::nullopt, error);
  }
  remove_quietly(job.source_link);
  next_job();
}

// Removes the file or link that holds the output name, and claims the partial name.
plat::base::Result<std::shared_ptr<plat::fs::ClaimedFile>> claim_output(const Url& output) {
  if (plat::fs::name_exists(output.path())) {
    if (const auto removed = plat::fs::remove(output.path()); !removed) return removed.error();
  }
  return plat::fs::ClaimedFile::claim(output.hidden_beside("partial").path());
}

// Prepares the output for the job's session; without it the job fails with its reason (a folder
// at the output name, or another process's export writing there, say).
void prepare_output(Job& job) {
  auto partial = claim_output(job.output_url);
  if (!partial) {
    plat::log::print(partial.error().description);
    job.failure = partial.error();
    job.session.reset();
    release_source(job);
    return;
  }
  job.partial = *partial;
  job.session->set_output_file(*partial);
}

void start(const std::shared_ptr<Job>& job) {
  if (job->session) prepare_output(*job);
  if (!job->session) {
    plat::dispatch::Queue::global(plat::dispatch::QoS::default_qos)->async([job] {
      job->completion(std::nullopt, job->failure);
      next_job();
    });
    return;
  }
  auto feed = std::make_shared<ProgressFeed>();
  auto timer = plat::dispatch::Timer::schedule(
      0.1, true, [feed, progress = job->progress, session = job->session](plat::dispatch::Timer&) {
        if (!progress || !feed->begin_delivery()) return;
        progress(session->progress());
        feed->end_delivery();
      });
  {
    Pipeline& line = pipeline();
    std::lock_guard lock(line.mutex);
    line.timer = timer;
  }
  job->session->export_async([job, feed, timer] {
    timer->invalidate();
    feed->end([job] { finish_export(*job); });
  });
}

// A second name for the clip beside it, so that the export reads this very file.
std::optional<Url> link_beside(const Url& clip) {
  const Url link = clip.hidden_beside(plat::base::Uuid::random().to_string());
  if (!plat::fs::link_file(clip.path(), link.path())) return std::nullopt;
  return link;
}

// Second names of the clip that a process ending during an export left behind. Runs once for
// each folder, before this process makes a second name of its own there.
void remove_left_second_names(const Url& clip) {
  const Url directory = clip.deleting_last_component();
  struct SweptFolders {
    std::mutex mutex;
    std::set<std::string> paths;
  };
  static auto& swept = *new SweptFolders;
  {
    std::lock_guard lock(swept.mutex);
    if (!swept.paths.insert(directory.path()).second) return;
  }
  const auto names = plat::fs::directory_names(directory.path());
  if (!names) return;
  const std::string prefix = "." + clip.deleting_extension().last_component() + "-";
  const std::string suffix = clip.extension().empty() ? "" : "." + clip.extension();
  const size_t uuid_length = plat::base::Uuid::random().to_string().size();
  for (const std::string& name : *names) {
    if (name.size() == prefix.size() + uuid_length + suffix.size() && name.starts_with(prefix) &&
        name.ends_with(suffix)) {
      remove_quietly(directory.appending(name));
    }
  }
}

// The quarter turn clockwise that makes an upright picture of a W x H track, filling H x W.
plat::av::VideoComposition upright_composition(const plat::av::Track& track,
                                               plat::media::Time duration) {
  const plat::geo::Size size = track.natural_size();
  plat::av::LayerInstruction layer = plat::av::LayerInstruction::for_track(track);
  layer.set_transform(
      plat::geo::Transform::translation(size.height, 0).rotated(std::numbers::pi / 2),
      plat::media::Time::zero());
  plat::av::VideoComposition composition;
  composition.render_size = {size.height, size.width};
  composition.frame_duration = plat::media::Time::make(1, 30);
  composition.instructions = {{{plat::media::Time::zero(), duration}, {layer}}};
  return composition;
}

}  // namespace

void Composer::compose(plat::av::FileType avfile_type, const Url& video_url, const Url& output_url,
                       Progress progress, Completion completion) {
  remove_left_second_names(video_url);
  auto job = std::make_shared<Job>(Job{.video_url = video_url,
                                       .output_url = output_url,
                                       .progress = std::move(progress),
                                       .completion = std::move(completion)});
  job->source_identity = plat::fs::file_identity(video_url.path());
  if (job->source_identity) job->source_link = link_beside(video_url);

  const auto asset = plat::av::Asset::open(job->source_link.value_or(video_url));
  const auto tracks = asset->tracks(plat::media::MediaType::video);
  if (tracks.empty()) {
    const std::string line = "failed to get track " + video_url.last_component() + ".";
    plat::log::print(line);
    job->failure = plat::av::make_error(plat::av::ErrorCode::no_video_track, line);
  } else if (auto session =
                 plat::av::ExportSession::make(asset, plat::av::ExportPreset::p960x540())) {
    session->set_video_composition(upright_composition(tracks.front(), asset->duration()));
    session->set_output_file_type(avfile_type);
    job->session = std::move(session);
  } else {
    plat::log::print("failed to create session.");
    job->failure =
        plat::av::make_error(plat::av::ErrorCode::unsupported_preset, "failed to create session.");
  }
  if (!job->session) release_source(*job);
  enqueue(std::move(job));
}

void Composer::remove_raw_and_raw_rotate() {
  remove_raw_file(plat::fs::directory_url(plat::fs::Directory::documents)
                      .appending("video_raw")
                      .appending_extension("mp4"));
}

std::shared_ptr<plat::dispatch::Timer> Composer::timer() {
  Pipeline& line = pipeline();
  std::lock_guard lock(line.mutex);
  return line.timer;
}

}  // namespace molk_zuzo
