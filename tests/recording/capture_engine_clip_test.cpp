/*
 * Checks CaptureEngineClip against movies written into the sandbox's Documents. It covers the
 * storable form (file name plus info dictionary) and its rebuilding, which names are refused, and
 * the lazily made asset with its duration and frame rate. It also covers cached thumbnail and
 * last-frame images, their retry after failure, file removal, and reads from several threads.
 */
#include <molk_zuzo/recording/capture_engine_clip.h>

#include <gtest/gtest.h>

#include <numbers>
#include <thread>
#include <vector>

#include <plat/av/sim.h>
#include <plat/fs/files.h>
#include <plat/log/log.h>

#include <molk_zuzo/capture_engine/capture_engine_keys.h>

#include "recording_fixture.h"

namespace molk_zuzo {
namespace {

using plat::base::Dict;
using plat::base::Value;
using plat::fs::Url;
using plat::media::Time;

class CaptureEngineClipTest : public testing::RecordingTest {
 protected:
  // A six-frame movie in Documents.
  Url movie(const std::string& name, testing::MovieSpec spec = {}) {
    // write_movie must report completed, or the test fails here.
    const Url url = documents(name);
    EXPECT_EQ(testing::write_movie(url.path(), spec), plat::av::WriterStatus::completed);
    return url;
  }
};

const std::string kFilename(CaptureEngineClipFilenameKey);
const std::string kInfo(CaptureEngineClipInfoDictKey);

TEST_F(CaptureEngineClipTest, StorableFormRebuildsTheClipInAnotherDirectory) {
  const Dict info{{"take", 3}, {"label", "front"}};
  const auto clip = CaptureEngineClip::make(Url::file("/data/one/video_raw.mp4"), info);
  // Only the last path component is stored, so the form can be rebuilt under any directory.
  const auto form = clip->representation_dict();
  EXPECT_EQ(form, (Dict{{kFilename, "video_raw.mp4"}, {kInfo, info}}));

  const auto rebuilt = CaptureEngineClip::from_representation("/data/two", form);
  EXPECT_EQ(rebuilt->url(), Url::file("/data/two/video_raw.mp4"));
  EXPECT_EQ(rebuilt->info_dict(), info);
  // A rebuilt clip is a new clip with a new uuid.
  EXPECT_NE(rebuilt->uuid(), clip->uuid());

  // Without info the key is left out; a clip without a URL has no form at all.
  EXPECT_EQ(CaptureEngineClip::make(Url::file("/data/one/a.mp4"))->representation_dict(),
            (Dict{{kFilename, "a.mp4"}}));
  EXPECT_EQ(CaptureEngineClip::make(std::nullopt, info)->representation_dict(), std::nullopt);
  EXPECT_EQ(CaptureEngineClip::clip_url("a.mp4", "/data/one"), Url::file("/data/one/a.mp4"));
  EXPECT_EQ(CaptureEngineClip::clip(Url::file("/x.mp4"), info)->info_dict(), info);
}

TEST_F(CaptureEngineClipTest, StorableFormsThatGiveNoURLOrNoInfo) {
  const Dict info{{"k", 1}};
  struct Case {
    const char* what;
    std::optional<Dict> form;
    std::optional<Url> url;
    std::optional<Dict> info;
  };
  // A URL comes only from a plain name: separators, empty, "." and ".." are refused, but "..c.mp4"
  // is kept. Info is kept only as a dictionary and only when a URL is given.
  const Case cases[] = {
      {"no form", std::nullopt, std::nullopt, std::nullopt},
      {"no file name", Dict{{kInfo, info}}, std::nullopt, std::nullopt},
      {"file name not text", Dict{{kFilename, 42}, {kInfo, info}}, std::nullopt, std::nullopt},
      {"info not a dictionary", Dict{{kFilename, "c.mp4"}, {kInfo, "text"}},
       Url::file("/dir/c.mp4"), std::nullopt},
      {"parent directory", Dict{{kFilename, "../c.mp4"}, {kInfo, info}}, std::nullopt,
       std::nullopt},
      {"absolute path", Dict{{kFilename, "/etc/passwd"}}, std::nullopt, std::nullopt},
      {"nested path", Dict{{kFilename, "sub/c.mp4"}}, std::nullopt, std::nullopt},
      {"empty name", Dict{{kFilename, ""}}, std::nullopt, std::nullopt},
      {"dot", Dict{{kFilename, "."}}, std::nullopt, std::nullopt},
      {"dot dot", Dict{{kFilename, ".."}}, std::nullopt, std::nullopt},
      {"plain name with dots", Dict{{kFilename, "..c.mp4"}}, Url::file("/dir/..c.mp4"),
       std::nullopt},
  };
  for (const Case& c : cases) {
    const auto clip = CaptureEngineClip::from_representation("/dir", c.form);
    EXPECT_EQ(clip->url(), c.url) << c.what;
    EXPECT_EQ(clip->info_dict(), c.info) << c.what;
  }
}

TEST_F(CaptureEngineClipTest, MediaFactsOfAMovie) {
  const Url url = movie("facts.mp4");
  const auto clip = CaptureEngineClip::make(url);
  EXPECT_TRUE(clip->file_exists());
  ASSERT_NE(clip->asset(), nullptr);
  EXPECT_EQ(clip->asset()->url(), url);
  // The asset is made once and the same pointer is given back each time.
  EXPECT_EQ(clip->asset(), clip->asset()) << "made once";
  EXPECT_EQ(clip->duration(), Time::make(6, 30));
  EXPECT_FLOAT_EQ(clip->frame_rate(), 30);

  const auto first = clip->thumbnail_image();
  const auto last = clip->last_frame_image();
  ASSERT_TRUE(first && last);
  EXPECT_EQ(testing::frame_number(*first), 0);
  EXPECT_EQ(testing::frame_number(*last), 5);
  // A second read returns the cached image object, not a new one.
  EXPECT_TRUE(clip->thumbnail_image()->same_object(*first)) << "cached";

  // A new clip of the same file gets its own uuid.
  EXPECT_NE(CaptureEngineClip::make(url)->uuid(), clip->uuid());
}

TEST_F(CaptureEngineClipTest, ImagesAreTurnedByTheTrackTransform) {
  testing::MovieSpec spec;
  // Translated by the height and then turned a quarter turn, so the shown image is height by
  // width.
  spec.transform = plat::geo::Transform::translation(spec.height, 0).rotated(std::numbers::pi / 2);
  const auto clip = CaptureEngineClip::make(movie("turned.mp4", spec));
  const auto first = clip->thumbnail_image();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->size(), (plat::geo::Size{double(spec.height), double(spec.width)}));
  // The marker at the source's top-left corner shows at the top right.
  EXPECT_GT(testing::corner_luma(*first, 1, 8), 200);
  EXPECT_LT(testing::corner_luma(*first, 0, 8), 100);
}

TEST_F(CaptureEngineClipTest, WithoutURLNothingIsMadeOrPrinted) {
  plat::log::sim::Capture console;
  const auto clip = CaptureEngineClip::make(std::nullopt);
  EXPECT_FALSE(clip->file_exists());
  EXPECT_EQ(clip->asset(), nullptr);
  EXPECT_EQ(clip->duration(), Time::zero());
  EXPECT_EQ(clip->frame_rate(), 0);
  EXPECT_EQ(clip->thumbnail_image(), std::nullopt);
  EXPECT_EQ(clip->last_frame_image(), std::nullopt);
  clip->remove_file();
  EXPECT_TRUE(console.printed().empty());
}

TEST_F(CaptureEngineClipTest, FailedImagesPrintALineAndAreTriedAgain) {
  const Url url = movie("retry.mp4");
  const auto clip = CaptureEngineClip::make(url);
  plat::log::sim::Capture console;
  // The two image requests that follow fail, and each prints a line with the absolute URL. Nothing
  // is cached for them, so the next reads succeed.
  plat::av::sim::fail_image_generation(2);
  EXPECT_EQ(clip->thumbnail_image(), std::nullopt);
  EXPECT_EQ(clip->last_frame_image(), std::nullopt);
  EXPECT_EQ(console.printed(),
            (std::vector<std::string>{
                "CaptureEngine, unable to generate thumbnailImage for " + url.absolute_string(),
                "CaptureEngine, unable to generate lastFrameImage for " + url.absolute_string()}));
  EXPECT_TRUE(clip->thumbnail_image());
  EXPECT_TRUE(clip->last_frame_image());
}

TEST_F(CaptureEngineClipTest, AMovieWithoutVideoGivesNoImagesAndNoFrameRate) {
  testing::MovieSpec spec;
  spec.video = false;
  const auto clip = CaptureEngineClip::make(movie("audio.mp4", spec));
  plat::log::sim::Capture console;
  EXPECT_EQ(clip->frame_rate(), 0);
  EXPECT_EQ(clip->thumbnail_image(), std::nullopt);
  // Only the thumbnail prints; frame_rate gives 0 without a line.
  EXPECT_EQ(console.printed().size(), 1u);
}

TEST_F(CaptureEngineClipTest, SettingTheURLMakesANewAssetAndKeepsTheImages) {
  const Url first_url = movie("first.mp4");
  testing::MovieSpec longer;
  longer.frames = 9;
  const Url second_url = movie("second.mp4", longer);
  const auto clip = CaptureEngineClip::make(first_url);
  const auto thumbnail = clip->thumbnail_image();
  const auto first_asset = clip->asset();
  ASSERT_TRUE(thumbnail);

  // A new URL makes a new asset with the nine-frame duration, but the images cached from the old
  // file stay.
  clip->set_url(second_url);
  ASSERT_NE(clip->asset(), first_asset);
  EXPECT_EQ(clip->asset()->url(), second_url);
  EXPECT_EQ(clip->duration(), Time::make(9, 30));
  EXPECT_TRUE(clip->thumbnail_image()->same_object(*thumbnail));
}

TEST_F(CaptureEngineClipTest, RemovingTheFile) {
  const Url url = movie("remove.mp4");
  const auto clip = CaptureEngineClip::make(url);
  const auto thumbnail = clip->thumbnail_image();
  ASSERT_TRUE(thumbnail);

  plat::log::sim::Capture console;
  // When removal fails, one line is printed and the URL and file stay.
  plat::fs::sim::fail_remove(url.path());
  clip->remove_file();
  EXPECT_EQ(console.printed(),
            (std::vector<std::string>{"CaptureEngine, error deleting a clip's file " +
                                      url.absolute_string()}));
  EXPECT_EQ(clip->url(), url);
  EXPECT_TRUE(clip->file_exists());

  plat::fs::sim::reset();
  // After the reset the sandbox is set again, so the next removal works on the real file.
  plat::fs::sim::set_sandbox(sandbox_.path());
  clip->remove_file();
  EXPECT_FALSE(plat::fs::exists(url.path()));
  // A removed file clears the URL, so the duration reads zero, while the cached thumbnail stays.
  EXPECT_EQ(clip->url(), std::nullopt);
  EXPECT_FALSE(clip->file_exists());
  EXPECT_EQ(clip->duration(), Time::zero());
  EXPECT_TRUE(clip->thumbnail_image()->same_object(*thumbnail));
}

TEST_F(CaptureEngineClipTest, ReadersOnSeveralThreads) {
  const Url url = movie("shared.mp4");
  const auto clip = CaptureEngineClip::make(url);
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&, t] {
      // One thread sets the same URL while the others read, so the new asset is made during reads.
      if (t == 0) clip->set_url(url);
      EXPECT_EQ(clip->duration(), Time::make(6, 30));
      EXPECT_TRUE(clip->thumbnail_image());
      EXPECT_TRUE(clip->representation_dict());
    });
  }
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(testing::frame_number(*clip->thumbnail_image()), 0);
}

}  // namespace
}  // namespace molk_zuzo
