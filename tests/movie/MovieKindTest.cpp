// Which movie an export makes of each name and container asked for.

#include "movie/MovieKind.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Feeds tables of path, format and lossless flag to movieKindFor and compares the MovieKind it
// fills, or the words of its refusal, with what each row expects. The returned Status decides
// which half applies: a kind is read only after ok(), and words are matched only after a failure.
// movieStreams is then asked about the filled kind, while namesMovie is checked by itself on bare
// paths.
TEST(MovieKindTest, ANameOrAContainerChoosesTheMovie) {
  const struct {
    const char* path;
    // Empty leaves the choice to the path's extension; otherwise this decides, so "a.mp4" with
    // "gif" gives the gif muxer.
    const char* format;
    bool lossless;
    const char* muxer;
    const char* videoEncoder;
    const char* soundEncoder;
    // exact does not simply repeat lossless: a.apng expects it true with lossless false. The rows
    // with animation true are those with an empty soundEncoder.
    bool exact, animation, streams;
  } cases[] = {
      {"a.mp4", "", false, "mp4", "libx264", "aac", false, false, false},
      {"a.mp4", "", true, "mp4", "libx264rgb", "aac", true, false, false},
      {"a.mov", "", false, "mov", "libx264", "aac", false, false, false},
      {"a.mkv", "", false, "matroska", "libx264", "aac", false, false, true},
      {"a.mkv", "", true, "matroska", "ffv1", "flac", true, false, true},
      {"a.webm", "", false, "webm", "libvpx-vp9", "libopus", false, false, true},
      {"a.gif", "", false, "gif", "gif", "", false, true, true},
      {"a.webp", "", false, "webp", "libwebp", "", false, true, false},
      {"a.webp", "", true, "webp", "libwebp", "", true, true, false},
      {"a.apng", "", false, "apng", "apng", "", true, true, false},
      // A container named outright wins over the name, by FFmpeg's name or
      // an extension.
      {"-", "mkv", false, "matroska", "libx264", "aac", false, false, true},
      {"-", "matroska", false, "matroska", "libx264", "aac", false, false, true},
      {"a.mp4", "gif", false, "gif", "gif", "", false, true, true},
      {"A.MKV", "", false, "matroska", "libx264", "aac", false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.format + (c.lossless ? " lossless" : ""));
    MovieKind kind;
    const Status chosen = movieKindFor(c.path, c.format, c.lossless, kind);
    // Stops the whole test at a refusal, so the fields below are never compared on a kind that was
    // not chosen.
    ASSERT_TRUE(chosen.ok()) << chosen.words();
    EXPECT_EQ(kind.muxer, c.muxer);
    EXPECT_EQ(kind.videoEncoder, c.videoEncoder);
    EXPECT_EQ(kind.soundEncoder, c.soundEncoder);
    EXPECT_EQ(kind.exact, c.exact);
    EXPECT_EQ(kind.animation, c.animation);
    EXPECT_EQ(movieStreams(kind), c.streams);
    EXPECT_FALSE(kind.words.empty());
  }
}

TEST(MovieKindTest, WhatNoMovieIsIsRefusedInWords) {
  const struct {
    const char* path;
    const char* format;
    bool lossless;
    const char* said;
  } cases[] = {
      {"a.txt", "", false, "a.txt: export makes mp4, mkv, webm, mov, gif, webp or apng (or frames as PNG into a folder)"},
      {"folder", "", false, "folder: export makes mp4, mkv, webm, mov, gif, webp or apng"},
      {"a.mkv", "bmp", false, "--format bmp: export makes mp4, mkv, webm, mov, gif, webp or apng"},
      {"a.gif", "", true, "a.gif: a GIF holds 256 colours, never every colour a frame shows: --lossless takes mkv"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    MovieKind kind;
    const Status chosen = movieKindFor(c.path, c.format, c.lossless, kind);
    ASSERT_FALSE(chosen.ok());
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test. A row may therefore stop early, as "folder" does before the part in brackets that
    // "a.txt" spells out.
    EXPECT_EQ(chosen.words().rfind(c.said, 0), 0u) << chosen.words();
  }
}

// The extension counts, not the word: "mp4" without a dot is no movie name, though a bare "mkv" is
// accepted as a format above.
TEST(MovieKindTest, OnlyAMovieNameIsTakenForOne) {
  const struct {
    const char* path;
    bool movie;
  } cases[] = {{"a.mp4", true}, {"x/y.webm", true}, {"a.gif", true},     {"a.apng", true}, {"frames", false},
               {"a.png", false}, {"a.wav", false},   {"a.tessra", false}, {"mp4", false}};
  for (const auto& c : cases) EXPECT_EQ(namesMovie(c.path), c.movie) << c.path;
}

}  // namespace
