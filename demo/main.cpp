// The demo host program: drives the library's controller as an application would, through the
// installed public headers only. See demo_options.h for the command line.
//
// Exit status: 0 when the run finished (whatever the face verdict), 2 for a bad command line,
// 128 + the signal's number for a run ended by SIGINT or SIGTERM (see interruption.h), 1 for
// every other failure, after one line "molk_demo: <what went wrong>" on standard error.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <plat/dispatch/main_loop.h>
#include <plat/fs/directories.h>
#include "camera_rig.h"
#include "card_host.h"
#include "console_log.h"
#include "face_host.h"
#include "interruption.h"
#include "output_file.h"
#include "photo_host.h"

namespace {

int failed(const std::string& what, int status) {
  std::fflush(stdout);
  std::fprintf(stderr, "molk_demo: %s\n", what.c_str());
  return status;
}

plat::base::Status run(const molk_demo::DemoOptions& options) {
  if (auto made = molk_demo::make_directory(options.output_directory); !made) return made;
  if (options.snapshot_directory) {
    if (auto made = molk_demo::make_directory(*options.snapshot_directory); !made) return made;
  }
  // The library's own files (the raw clip, the model) live in a sandbox inside the output
  // directory, on the same disk, so that the finished video moves out by a rename. Another run
  // on the same directory at the same time gets a sandbox of its own inside it.
  plat::fs::Sandbox::set_root(options.output_directory + "/.molk_sandbox");
  const std::string library_home = plat::fs::Sandbox::root();
  if (auto made = molk_demo::make_directory(library_home); !made) return made;
  // The library's console lines go to a file there, as a device keeps them in its log.
  const std::string console_file = library_home + "/" + plat::fs::Sandbox::console_file_name;
  if (auto console = molk_demo::keep_console_in(console_file); !console) return console;
  if (auto devices = molk_demo::set_up_devices(options); !devices) return devices;
  using molk_demo::CardHost, molk_demo::FaceHost, molk_demo::PhotoHost, molk_demo::Mode;
  switch (options.mode) {
    case Mode::face:
      return std::make_shared<FaceHost>(options)->run();
    case Mode::card:
      return std::make_shared<CardHost>(options)->run();
    case Mode::photo:
      return std::make_shared<PhotoHost>(options)->run();
  }
  return molk_demo::demo_error("unknown mode");
}

}  // namespace

int main(int argc, char** argv) {
  auto options = molk_demo::parse_options(std::vector<std::string>(argv + 1, argv + argc));
  if (!options)
    return failed(options.error().description + " (molk_demo --help lists the options)", 2);
  if (options->help) {
    std::printf("%s", molk_demo::usage().c_str());
    return 0;
  }
  molk_demo::catch_interruptions();
  plat::dispatch::MainLoop::adopt();
  if (auto outcome = run(*options); !outcome) {
    if (const int signal = molk_demo::interruption()) {
      molk_demo::remove_partial_recording(plat::fs::Sandbox::root());
      return failed("interrupted by " + molk_demo::signal_name(signal) +
                        ": the run was stopped and its partial files removed",
                    128 + signal);
    }
    return failed(outcome.error().description, 1);
  }
  return 0;
}
