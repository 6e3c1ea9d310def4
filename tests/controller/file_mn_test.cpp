/*
 * Tests FileMN's assembly of the card model. crap_txt_file joins the numbered text pieces of a
 * library bundle into opencv.txt in Caches and returns that text. create_model_in_library then
 * turns the text into model.tflite beside it, so the calls must come in that order, as assemble
 * does. The tests check that the model round-trips byte for byte and which bundle is read. They
 * also cover what missing, undecodable, oversized or non-regular pieces give, and that links,
 * FIFOs, full disks and unwritable characters never leave a redirected or half-written file.
 */
#include "controller/file_mn.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <numeric>

#include <plat/fs/sim.h>
#include <plat/log/log.h>

#include "card_marker_model.h"
#include "card_model_fixture.h"
#include "controller/model_piece_names.h"
#include "model_pieces.h"

namespace molk_zuzo {
namespace {

using testing::CardModelSandbox;
using testing::file_names;
using testing::read_bytes;
using testing::write_bytes;
using testing::write_model_pieces;

// Every byte value, several times over, in an order that differs per seed.
std::vector<uint8_t> byte_pattern(uint8_t seed, size_t size = 1000) {
  std::vector<uint8_t> bytes(size);
  // i * 7 + seed wraps at 256, and since 7 and 256 share no factor, every 256 consecutive indices
  // give each byte value once. A 1000-byte pattern therefore holds every value at least three
  // times.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + seed);
  return bytes;
}

// Assembles as the model runner does: text, then the model file.
std::optional<std::u32string> assemble() {
  // On failure crap_txt_file returns nothing, and then no model file is written.
  auto text = FileMN::shared()->crap_txt_file();
  if (text) FileMN::shared()->create_model_in_library(*text);
  return text;
}

std::filesystem::path piece(const std::filesystem::path& dir, int index) {
  return dir / model_pieces::file_name(index);
}

TEST(FileMN, AssemblyGivesBackTheGeneratedModelByteForByte) {
  CardModelSandbox sandbox;
  for (bool quantized : {false, true}) {
    const auto model = tflite_gen::build_card_marker_model({.quantized = quantized});
    // The sandbox's host is named "Host" and the nested bundle exists once written, so these
    // pieces are the ones read.
    write_model_pieces(model, sandbox.nested_bundle());
    ASSERT_TRUE(assemble());
    EXPECT_EQ(read_bytes(FileMN::model_file_url().path()), model);
    // The text is four bytes per model byte, so its file is exactly four times the model's size.
    EXPECT_EQ(std::filesystem::file_size(FileMN::text_file_url().path()), model.size() * 4);
  }
}

TEST(FileMN, CommittedDemoModelIsTheGeneratorsFloatModel) {
  CardModelSandbox sandbox;
  // The committed resources become the library bundle, and their assembled model must equal the
  // generator's default model byte for byte.
  plat::fs::sim::set_library_bundle(MOLK_RESOURCE_DIR);
  ASSERT_TRUE(assemble()) << "resources/MOLK-ZUZO.bundle is incomplete";
  EXPECT_EQ(read_bytes(FileMN::model_file_url().path()), tflite_gen::build_card_marker_model({}))
      << "regenerate with the update_card_model_resources target";
}

TEST(FileMN, PieceThirteenIsNeverAskedFor) {
  CardModelSandbox sandbox;
  const auto model = byte_pattern(1);
  write_model_pieces(model, sandbox.nested_bundle());
  // Bytes that are no piece are put at index 13. The result still equals the model, so that file
  // is never read.
  write_bytes(piece(sandbox.nested_bundle(), 13),
              {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'e', 'c', 'e'});
  ASSERT_TRUE(assemble());
  EXPECT_EQ(read_bytes(FileMN::model_file_url().path()), model);
}

TEST(FileMN, BundleChoiceFollowsTheHostNameAndTheNestedBundle) {
  struct Case {
    const char* host_name;
    bool nested_exists;
    bool from_nested;
  };
  // The nested bundle serves when it exists and the host is not named "Demo", an empty name
  // included; otherwise the library's own bundle serves.
  const Case cases[] = {
      {"Host", true, true},
      {"Demo", true, false},   // a demo host takes the library's own bundle
      {"Host", false, false},  // no nested bundle: the library's own bundle serves
      {"", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.host_name) + (c.nested_exists ? " with" : " without") + " nested");
    CardModelSandbox sandbox;
    sandbox.set_host_name(c.host_name);
    // Different seeds in the two bundles show which bundle was read.
    write_model_pieces(byte_pattern(2), sandbox.library());
    if (c.nested_exists) write_model_pieces(byte_pattern(3), sandbox.nested_bundle());
    ASSERT_TRUE(assemble());
    EXPECT_EQ(read_bytes(FileMN::model_file_url().path()), byte_pattern(c.from_nested ? 3 : 2));
  }
}

TEST(FileMN, MissingPieceGivesNoTextAndNamesThePiece) {
  CardModelSandbox sandbox;
  write_model_pieces(byte_pattern(4), sandbox.nested_bundle());
  // With piece 5 gone, assembly stops with a line naming it, before any model file is created.
  std::filesystem::remove(piece(sandbox.nested_bundle(), 5));
  plat::log::sim::Capture console;
  EXPECT_FALSE(FileMN::shared()->crap_txt_file());
  EXPECT_EQ(console.printed(), std::vector<std::string>{
                                   "Model resource opencv_5.txt is missing; the card model is not "
                                   "assembled"});
  EXPECT_FALSE(std::filesystem::exists(FileMN::model_file_url().path()));
}

TEST(FileMN, RunningTwiceLeavesOneFileOfEach) {
  CardModelSandbox sandbox;
  const auto model = byte_pattern(5);
  write_model_pieces(model, sandbox.nested_bundle());
  ASSERT_TRUE(assemble());
  // The second run overwrites rather than adds, so Caches still holds exactly the two files, with
  // the same contents.
  ASSERT_TRUE(assemble());
  EXPECT_EQ(file_names(sandbox.caches()), (std::vector<std::string>{"model.tflite", "opencv.txt"}));
  EXPECT_EQ(read_bytes(FileMN::model_file_url().path()), model);
  EXPECT_EQ(std::filesystem::file_size(FileMN::text_file_url().path()), model.size() * 4);
}

TEST(FileMN, InvalidTextGivesNoTextAndPrintsTheReason) {
  struct Case {
    const char* name;
    std::vector<uint8_t> piece_five;
  };
  // Each replacement for piece five is text that does not decode to whole, valid characters. Each
  // one gives no text and exactly one printed line.
  const Case cases[] = {
      {"truncated by one byte", {0x41, 0, 0, 0, 0x42, 0, 0}},
      {"above U+10FFFF", {0, 0, 0x11, 0}},
      {"surrogate", {0x00, 0xD8, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CardModelSandbox sandbox;
    write_model_pieces(byte_pattern(6), sandbox.nested_bundle());
    write_bytes(piece(sandbox.nested_bundle(), 5), c.piece_five);
    plat::log::sim::Capture console;
    EXPECT_FALSE(FileMN::shared()->crap_txt_file());
    EXPECT_EQ(console.printed().size(), 1u);
  }
}

TEST(FileMN, CharacterAboveLatin1LeavesTheEarlierModelFile) {
  CardModelSandbox sandbox;
  const auto model = byte_pattern(7);
  write_model_pieces(model, sandbox.nested_bundle());
  ASSERT_TRUE(assemble());

  write_bytes(piece(sandbox.nested_bundle(), 5), {0x00, 0x01, 0, 0});  // U+0100
  plat::log::sim::Capture console;
  const auto text = FileMN::shared()->crap_txt_file();
  ASSERT_TRUE(text);
  // The text itself is returned, but a character above Latin-1 cannot become a model byte. Writing
  // therefore fails with one line, and the first run's model file and the file list stay as they
  // were.
  FileMN::shared()->create_model_in_library(*text);
  EXPECT_EQ(console.printed(),
            std::vector<std::string>{"Could not write model.tflite; an earlier model file, if any, "
                                     "stays"});
  EXPECT_EQ(read_bytes(FileMN::model_file_url().path()), model);
  EXPECT_EQ(file_names(sandbox.caches()), (std::vector<std::string>{"model.tflite", "opencv.txt"}));
}

TEST(FileMN, FullDiskNeverLeavesAHalfWrittenModelFile) {
  CardModelSandbox sandbox;
  const auto old_model = byte_pattern(8);
  write_model_pieces(old_model, sandbox.nested_bundle());
  ASSERT_TRUE(assemble());

  write_model_pieces(byte_pattern(9, 5000), sandbox.nested_bundle());
  // Writes to model.tflite fail after 100 of the new 5000 bytes. The test still expects the old
  // model intact and only the two names in Caches, so a failed write leaves neither a partial
  // model nor a leftover file. assemble still succeeds because the text was produced.
  plat::fs::sim::fail_writes_after("*/model.tflite", 100);
  EXPECT_TRUE(assemble());
  EXPECT_EQ(read_bytes(FileMN::model_file_url().path()), old_model);
  EXPECT_EQ(file_names(sandbox.caches()), (std::vector<std::string>{"model.tflite", "opencv.txt"}));
}

TEST(FileMN, UnopenableFilesGiveNoText) {
  // A piece that cannot be opened for reading, and a joined text that cannot be opened for
  // writing, each give no text.
  const char* globs[][2] = {{"*/opencv_7.txt", "read"}, {"*/opencv.txt", "write"}};
  for (const auto& g : globs) {
    SCOPED_TRACE(g[0]);
    CardModelSandbox sandbox;
    write_model_pieces(byte_pattern(10), sandbox.nested_bundle());
    plat::fs::sim::fail_open(g[0], std::string(g[1]) == "read" ? plat::fs::sim::Access::read
                                                               : plat::fs::sim::Access::write);
    EXPECT_FALSE(FileMN::shared()->crap_txt_file());
  }
}

TEST(FileMN, APieceThatIsNotARegularFileOfModestSizeIsNotRead) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path& piece)> arrange;
    const char* reason;
  };
  // Piece 3 is replaced in each row, and every case must print one line with the shared prefix and
  // the row's reason. The last row makes the piece 4 bytes over 16 MiB, which the last test shows
  // is the largest a piece may be.
  const Case cases[] = {
      {"a FIFO, which is not waited on",
       [](const auto& p) {
         std::filesystem::remove(p);
         // A FIFO with no writer would block a read, so it must be refused by its file type
         // without being opened to wait on.
         ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
       },
       "is not a regular file"},
      {"a link to an endless device",
       [](const auto& p) {
         std::filesystem::remove(p);
         // /dev/zero never ends, so the symbolic link must be refused before anything is read
         // through it.
         std::filesystem::create_symlink("/dev/zero", p);
       },
       "is a symbolic link"},
      {"a directory",
       [](const auto& p) {
         std::filesystem::remove(p);
         std::filesystem::create_directory(p);
       },
       "is not a regular file"},
      {"larger than a piece may be",
       [](const auto& p) { std::filesystem::resize_file(p, (size_t{16} << 20) + 4); },
       "is larger than"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CardModelSandbox sandbox;
    write_model_pieces(byte_pattern(6), sandbox.nested_bundle());
    c.arrange(piece(sandbox.nested_bundle(), 3));
    plat::log::sim::Capture console;
    EXPECT_FALSE(FileMN::shared()->crap_txt_file());
    ASSERT_EQ(console.printed().size(), 1u);
    EXPECT_TRUE(console.printed()[0].starts_with("Model resources could not be joined: "));
    EXPECT_NE(console.printed()[0].find(c.reason), std::string::npos) << console.printed()[0];
  }
}

TEST(FileMN, ALinkAtTheJoinedTextIsReplacedNotWrittenThrough) {
  CardModelSandbox sandbox;
  write_model_pieces(byte_pattern(8), sandbox.nested_bundle());
  const auto elsewhere = sandbox.library() / "precious.txt";
  write_bytes(elsewhere, {1, 2, 3});
  std::filesystem::create_directories(sandbox.caches());
  // The joined text's name is made a symbolic link to a file outside Caches. Assembly must replace
  // the link with its own file and leave the target's three bytes unchanged.
  std::filesystem::create_symlink(elsewhere, FileMN::text_file_url().path());
  ASSERT_TRUE(assemble());
  EXPECT_EQ(read_bytes(elsewhere), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_FALSE(std::filesystem::is_symlink(FileMN::text_file_url().path()));
  EXPECT_EQ(read_bytes(FileMN::model_file_url().path()), byte_pattern(8));
}

TEST(FileMN, WhatHoldsTheJoinedTextsNameIsReplacedNeverOpened) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path& text, const std::filesystem::path& outside)>
        arrange;
  };
  const Case cases[] = {
      {"a hard link to a file outside the sandbox",
       [](const auto& text, const auto& outside) { std::filesystem::create_hard_link(outside, text); }},
      {"a FIFO, which would never be read",
       [](const auto& text, const auto&) { ASSERT_EQ(::mkfifo(text.c_str(), 0600), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CardModelSandbox sandbox;
    write_model_pieces(byte_pattern(11), sandbox.nested_bundle());
    const auto outside = sandbox.library() / "precious.txt";
    write_bytes(outside, {1, 2, 3, 4, 5, 6, 7});
    std::filesystem::create_directories(sandbox.caches());
    // A hard link shares its bytes with the outside file, so writing in place would change it, and
    // opening a FIFO would wait for the other end. Both must be replaced by a regular file without
    // being opened.
    c.arrange(FileMN::text_file_url().path(), outside);
    ASSERT_TRUE(assemble());
    EXPECT_EQ(read_bytes(outside), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_TRUE(std::filesystem::is_regular_file(FileMN::text_file_url().path()));
    EXPECT_EQ(read_bytes(FileMN::model_file_url().path()), byte_pattern(11));
    EXPECT_EQ(file_names(sandbox.caches()), (std::vector<std::string>{"model.tflite", "opencv.txt"}));
  }
}

TEST(FileMN, PiecesLargerTogetherThanTheLargestModelAreRefusedBeforeAnythingIsWritten) {
  CardModelSandbox sandbox;
  write_model_pieces(byte_pattern(12), sandbox.nested_bundle());
  ASSERT_TRUE(assemble());
  // The earlier text is kept so the final checks can prove the refusal happened before opencv.txt
  // was touched.
  const auto old_text = read_bytes(FileMN::text_file_url().path());

  // Each piece within its own cap (sparse files: no disk is used), 304 MiB together: more than
  // the four bytes of text per byte of a 64 MiB model.
  for (const int index : model_pieces::indices) {
    std::filesystem::resize_file(piece(sandbox.nested_bundle(), index), size_t{16} << 20);
  }
  plat::log::sim::Capture console;
  EXPECT_FALSE(FileMN::shared()->crap_txt_file());
  ASSERT_EQ(console.printed().size(), 1u);
  EXPECT_TRUE(console.printed()[0].starts_with("Model resources could not be joined: "));
  EXPECT_NE(console.printed()[0].find("more than"), std::string::npos) << console.printed()[0];
  // The earlier text is unchanged byte for byte and no new file appears, so the size check runs
  // before anything is written.
  EXPECT_EQ(read_bytes(FileMN::text_file_url().path()), old_text);
  EXPECT_EQ(file_names(sandbox.caches()), (std::vector<std::string>{"model.tflite", "opencv.txt"}));
}

}  // namespace
}  // namespace molk_zuzo
