// Checks an installed library from the outside: it links, runs, and finds its resource bundle and
// face models beside itself, under the prefix given as the argument. One line per check; exit
// status 1 at the first one that fails.

#include <cstdio>
#include <string>

#include <molk_zuzo/controller/version.h>
#include <plat/dispatch/main_loop.h>
#include <plat/face/face_analyzer.h>
#include <plat/face/landmark_detector.h>
#include <plat/fs/bundle.h>
#include <plat/fs/library_data.h>

namespace {

int fail(const std::string& what) {
  std::fprintf(stderr, "package host: %s\n", what.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return fail("usage: molk_package_host <installation prefix>");
  const std::string prefix = argv[1];
  plat::dispatch::MainLoop::adopt();

  std::printf("version %s\n", std::string(molk_zuzo::version()).c_str());

  const std::string& data = plat::fs::library_data::directory();
  if (data.rfind(prefix + "/", 0) != 0)
    return fail("data directory " + data + " outside " + prefix);
  std::printf("data %s\n", data.c_str());

  auto card_bundle = plat::fs::Bundle::library()->resource_path("MOLK-ZUZO", "bundle");
  if (!card_bundle) return fail("no MOLK-ZUZO.bundle in " + plat::fs::Bundle::library()->path());
  std::printf("resources %s\n", card_bundle->c_str());

  const std::string models = plat::face::LandmarkDetector::default_model_dir();
  auto analyzer = plat::face::FaceAnalyzer::load(models, 0.1);
  if (!analyzer) return fail("face models in " + models + ": " + analyzer.error().description);
  std::printf("models %s\n", models.c_str());
  return 0;
}
