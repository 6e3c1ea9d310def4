// Exports onto an exFAT volume mounted as a memory card is: a file system without hard links,
// where an export's partial file is made at its name and committed without a no-replace rename.
// Skipped where no such volume can be mounted.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <plat/fs/files.h>

#include "exfat_volume.h"
#include "export_host_process.h"
#include "exporter_fixture.h"

namespace molk_zuzo::testing {
namespace {

class RemovableVolumeExportTest : public ExporterTest {
 protected:
  void SetUp() override {
    ExporterTest::SetUp();
    if (volume_.unavailable()) GTEST_SKIP() << "no exFAT volume: " << *volume_.unavailable();
  }

  plat::fs::Url on_volume(const std::string& name) const {
    return plat::fs::Url::file(volume_.path() + "/" + name);
  }
  // The names on the volume, in order: what an export left there (a file the FUSE layer keeps
  // as ".fuse_hidden…" while a removed file is still held open, say).
  std::vector<std::string> names_on_volume() const {
    auto names = plat::fs::directory_names(volume_.path());
    if (!names) return {};
    std::sort(names->begin(), names->end());
    return *names;
  }

 private:
  ExfatVolume volume_;
};

// Both exports write whole movies onto the volume, leave nothing else there, and hold nothing of
// their output once finished.
TEST_F(RemovableVolumeExportTest, ExportsOntoTheVolumeGiveWholeMoviesThatNobodyHolds) {
  const plat::fs::Url movie = on_volume("out.mp4");
  for (const Export& e : both_exports()) {
    SCOPED_TRACE(e.name);
    std::shared_ptr<void> kept;
    const auto exported = e.run(movie, kept);
    ASSERT_TRUE(exported.ok()) << exported.error().description;
    e.expect_whole(movie);
    EXPECT_EQ(names_on_volume(), std::vector<std::string>{"out.mp4"});
    expect_let_go(movie);
    ASSERT_TRUE(plat::fs::remove(movie.path()).ok());
  }
}

// A second process exporting to the same name on the volume finds the first one's partial file
// locked and is refused; the first one's movie arrives whole, and nothing else is left.
TEST_F(RemovableVolumeExportTest, TwoProcessesExportingToOneNameGiveOneWholeMovie) {
  const plat::fs::Url source = clip("clip");
  const plat::fs::Url movie = on_volume("out.mp4");
  ExportHostProcess first(source, movie);
  ASSERT_EQ(first.next_line(), "exporting");
  ExportHostProcess second(source, movie);
  EXPECT_EQ(second.next_line(),
            "failed: " + to_error(CaptureEngineSessionExporterError::setup_failure).description);
  second.send("exit");
  EXPECT_EQ(second.wait().exit_status, 0);
  EXPECT_EQ(second.console(),
            std::vector<std::string>{"CaptureEngineSessionExporter, could not setup a writer for " +
                                     movie.path() + ": " + on_volume(".out-partial.mp4").path() +
                                     " is being written by another export"});
  first.send("go");
  EXPECT_EQ(first.next_line(), "completed");
  first.send("exit");
  EXPECT_EQ(first.wait().exit_status, 0);
  expect_whole_clip_at(movie);
  EXPECT_EQ(names_on_volume(), std::vector<std::string>{"out.mp4"});
}

}  // namespace
}  // namespace molk_zuzo::testing
