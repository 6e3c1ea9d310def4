// A second process for the export tests: a host that exports the movie argv[1] into argv[2]
// (H.264 at 160 x 120, AAC) and ends while the export runs, in the way argv[3] names:
// - "return": returns from `main` once the export is under way;
// - "exit": calls `exit` itself, from the progress callback on the exporter's input queue;
// - "wait": waits once the export is under way, to be killed by the parent.
// "Under way" is after the third video frame: the progress callback then holds the input queue,
// so the export cannot end before the process does. The line "exporting" on standard output
// tells the parent. Exit status 0 for an end as asked, 1 when the export never got under way.

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include <plat/av/asset.h>
#include <plat/av/settings_keys.h>
#include <plat/dispatch/main_loop.h>
#include <plat/dispatch/semaphore.h>
#include <plat/fs/url.h>

#include <molk_zuzo/export/asset_export.h>

namespace {

void announce_under_way() {
  std::printf("exporting\n");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::string how = argv[3];
  if (how != "return" && how != "exit" && how != "wait") return 2;
  plat::dispatch::MainLoop::adopt();

  namespace key = plat::av::key;
  const plat::base::Dict video = {{std::string(key::codec), plat::av::codec::h264},
                                  {std::string(key::width), 160},
                                  {std::string(key::height), 120}};
  const plat::base::Dict audio = {
      {std::string(key::format_id), static_cast<int64_t>(plat::av::audio_format::mpeg4_aac)},
      {std::string(key::sample_rate), 44'100},
      {std::string(key::channels), 1}};
  // Never destroyed: blocks still use them while the process ends.
  auto* under_way = new plat::dispatch::Semaphore;
  auto* never = new plat::dispatch::Semaphore;
  auto* frames = new int(0);
  molk_zuzo::captureengine_export(
      plat::av::Asset::open(plat::fs::Url::file(argv[1])), plat::av::FileType::mp4,
      plat::fs::Url::file(argv[2]), std::nullopt, std::nullopt, video, audio,
      [=](float) {
        if (++*frames < 3) return;
        if (how == "exit") {
          announce_under_way();
          std::exit(0);
        }
        under_way->signal();
        never->wait();
      },
      // An export that ends before the process (a failure) leaves the wait below unanswered.
      [](auto) {});
  if (!under_way->wait_for(600)) return 1;
  announce_under_way();
  if (how == "wait") {
    for (;;) ::pause();
  }
  return 0;
}
