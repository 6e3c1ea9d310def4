/*
 * Tests how Url splits and builds file paths: path pieces, percent-encoded absolute strings,
 * directory flags, hidden names beside a file, relative paths and equality. It also tests
 * mime_type lookup by extension.
 */
#include <plat/fs/url.h>

#include <gtest/gtest.h>

#include <filesystem>

#include <plat/fs/mime_type.h>

namespace plat::fs {
namespace {

TEST(Url, PiecesOfFileUrls) {
  struct Case {
    Url url;
    std::string path, last, extension, absolute;
    bool is_directory;
  };
  // In these cases the path has no trailing slash except the root "/", and absolute_string ends in
  // "/" exactly for directories. A trailing slash makes a directory even when false is passed. A
  // plain appending gives a file. A leading-dot name has no extension. deleting_extension removes
  // only the last one, leaving "tar". Spaces, '#' and non-ASCII letters are percent-encoded.
  const Url documents = Url::file("/sandbox/Documents", true);
  const Case cases[] = {
      {documents, "/sandbox/Documents", "Documents", "", "file:///sandbox/Documents/", true},
      {documents.appending("video_raw").appending_extension("mp4"), "/sandbox/Documents/video_raw.mp4",
       "video_raw.mp4", "mp4", "file:///sandbox/Documents/video_raw.mp4", false},
      {Url::file("/sandbox/Documents/"), "/sandbox/Documents", "Documents", "", "file:///sandbox/Documents/", true},
      {documents.appending("clips/", false), "/sandbox/Documents/clips", "clips", "", "file:///sandbox/Documents/clips/", true},
      {Url::file("/a b/ảnh #1.gif"), "/a b/ảnh #1.gif", "ảnh #1.gif", "gif",
       "file:///a%20b/%E1%BA%A3nh%20%231.gif", false},
      {Url::file("/tmp/.hidden"), "/tmp/.hidden", ".hidden", "", "file:///tmp/.hidden", false},
      {Url::file("/tmp/archive.tar.gz").deleting_extension(), "/tmp/archive.tar", "archive.tar", "tar",
       "file:///tmp/archive.tar", false},
      {Url::file("/tmp/x.mp4").deleting_last_component(), "/tmp", "tmp", "", "file:///tmp/", true},
      {Url::file("/", true), "/", "/", "", "file:///", true},
      {Url::file("/", true).appending("Documents"), "/Documents", "Documents", "", "file:///Documents", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(c.url.path(), c.path);
    EXPECT_EQ(c.url.last_component(), c.last);
    EXPECT_EQ(c.url.extension(), c.extension);
    EXPECT_EQ(c.url.absolute_string(), c.absolute);
    EXPECT_EQ(c.url.is_directory(), c.is_directory);
  }
}

// The hidden name puts a dot before the name and "-tag" before the last extension only:
// archive.tar.gz becomes .archive.tar-partial.gz. A name without an extension gets the tag at its
// end. The result is never a directory.
TEST(Url, HiddenNamesBesideAFile) {
  struct Case {
    const char* file;
    const char* tag;
    const char* hidden;
  };
  const Case cases[] = {
      {"/d/clip.mp4", "partial", "/d/.clip-partial.mp4"},
      {"/d/archive.tar.gz", "partial", "/d/.archive.tar-partial.gz"},
      {"/d/clip", "partial", "/d/.clip-partial"},
      {"/clip.mov", "1234", "/.clip-1234.mov"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Url::file(c.file).hidden_beside(c.tag).path(), c.hidden) << c.file;
    EXPECT_FALSE(Url::file(c.file).hidden_beside(c.tag).is_directory()) << c.file;
  }
}

// A relative name is resolved against the process's current directory. Equality also compares the
// directory flag, so "/x" as a directory and as a file differ.
TEST(Url, RelativePathsStartAtTheCurrentDirectory) {
  EXPECT_EQ(Url::file("model.tflite").path(),
            (std::filesystem::current_path() / "model.tflite").string());
  EXPECT_EQ(Url::file("/x/a.mp4"), Url::file("/x").appending("a.mp4"));
  EXPECT_NE(Url::file("/x", true), Url::file("/x", false));
}

// The lookup ignores case (MP4, JPEG), and unknown extensions, .tflite and names without one all
// give application/octet-stream.
TEST(MimeType, BuiltInTableByExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/d/video_raw_rotate.mp4", "video/mp4"}, {"/d/a.MP4", "video/mp4"},
      {"/d/a.m4v", "video/x-m4v"},              {"/d/a.mov", "video/quicktime"},
      {"/d/a.m4a", "audio/mp4"},                {"/d/a.gif", "image/gif"},
      {"/d/a.jpg", "image/jpeg"},               {"/d/a.JPEG", "image/jpeg"},
      {"/d/a.png", "image/png"},                {"/d/a.heic", "image/heic"},
      {"/d/a.txt", "text/plain"},               {"/d/a.json", "application/json"},
      {"/d/model.tflite", "application/octet-stream"},
      {"/d/no_extension", "application/octet-stream"},
      {"/d/a.unknown", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(mime_type(Url::file(path)), type) << path;
}

}  // namespace
}  // namespace plat::fs
