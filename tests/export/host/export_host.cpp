// A second process for the export tests: a host that exports the movie argv[1] into argv[2]
// (H.264 at 160 x 120, AAC) and does as its parent says, one command a line on standard input.
//
// Its own lines begin with "export_host: "; the library's console lines come between them.
// Once the export is under way (at its third video frame) it prints "exporting" and holds the
// exporter's input queue, so that the export cannot end, until a command comes:
// - "go": the export goes on;
// - "fork-exit": a child forked here calls `exit`; once the child has ended, the export goes on;
// - "exit": `exit` is called there, on the exporter's input queue;
// - "return": `main` returns while the export is held.
// When the export reports, it prints "completed" or "failed: <reason>" and reads one more
// command: "exit" calls `exit`; anything else, or the end of the input, returns from `main`.
// A parent that kills the process does so while it waits for a command.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include <plat/av/asset.h>
#include <plat/av/settings_keys.h>
#include <plat/dispatch/main_loop.h>
#include <plat/dispatch/semaphore.h>
#include <plat/fs/url.h>

#include <molk_zuzo/export/asset_export.h>

namespace {

void say(const std::string& line) {
  std::printf("export_host: %s\n", line.c_str());
  std::fflush(stdout);
}

std::string next_command() {
  std::string command;
  std::getline(std::cin, command);
  return command;
}

// Runs a child that calls `exit` and waits for its end.
void fork_and_exit_in_the_child() {
  const pid_t child = ::fork();
  if (child == 0) std::exit(0);
  int status = 0;
  while (child > 0 && ::waitpid(child, &status, 0) < 0) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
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
  auto* never = new plat::dispatch::Semaphore;
  auto* frames = new int(0);
  molk_zuzo::captureengine_export(
      plat::av::Asset::open(plat::fs::Url::file(argv[1])), plat::av::FileType::mp4,
      plat::fs::Url::file(argv[2]), std::nullopt, std::nullopt, video, audio,
      [=](float) {
        if (++*frames != 3) return;
        say("exporting");
        const std::string command = next_command();
        if (command == "exit") std::exit(0);
        if (command == "fork-exit") fork_and_exit_in_the_child();
        if (command == "return") {
          plat::dispatch::MainLoop::stop();
          never->wait();
        }
      },
      [](const plat::base::Result<plat::av::ExportStatus>& result) {
        say(result.ok() && *result == plat::av::ExportStatus::completed
                ? "completed"
                : "failed: " + (result.ok() ? std::string("not completed")
                                            : result.error().description));
        if (next_command() == "exit") std::exit(0);
        plat::dispatch::MainLoop::stop();
      });
  plat::dispatch::MainLoop::run();
  return 0;
}
